/*
 * Writes a table image to a coefficient file through the platform's atomic write, and maps the
 * step that failed to -1, -2 or -3. coefficientFileError turns that result and the system code
 * into the user's message.
 */
#include "table_file.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace device {

int writeCoefficientFile(const std::string &path, const TableImage &image, int *error) {
  int ignored = 0;
  // A null error pointer sends the code into a local instead, so nothing below needs a null check.
  int &err = error ? *error : ignored;
  platform::AtomicWriteStep step{};
  const uint32_t code = platform::writeFileAtomically(path, &image, sizeof image, &step);
  err = static_cast<int>(code);
  if (code == 0) return 0;
  switch (step) {
    case platform::AtomicWriteStep::Create:
      return -1;
    case platform::AtomicWriteStep::Write:
      return -2;
    default:
      return -3;
  }
}

std::string coefficientFileError(const std::string &path, int result, int error) {
  if (result == 0) return {};
  std::string why = platform::systemErrorText(static_cast<uint32_t>(error));
  if (why.empty()) why = "код ошибки " + std::to_string(error);
  switch (result) {
    case -1:
      return "Не удалось создать файл коэффициентов " + path + ": " + why;
    case -2:
      return "Файл коэффициентов " + path + " записан не полностью: " + why;
    default:
      return "Не удалось закрыть файл коэффициентов " + path + ": " + why;
  }
}

}  // namespace device

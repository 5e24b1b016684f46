/*
 * Turns Windows error state into the library's numeric codes and into readable text: lastErrorCode
 * reads the thread's last error, and systemErrorText asks the system for a message and returns it
 * as one line of UTF-8.
 */
#include "platform/errors.h"

#include <windows.h>

namespace platform {

uint32_t lastErrorCode() {
  const DWORD code = ::GetLastError();
  // A failed call that left no error code still reports a failure, never 0 (success).
  return code != 0 ? code : kErrIoDevice;
}

std::string systemErrorText(uint32_t code) {
  wchar_t *text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t *>(&text),
      0, nullptr);
  if (n == 0 || text == nullptr) return {};
  // Messages end with a line break; the text is shown on one line.
  DWORD length = n;
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  std::string utf8;
  // The first call only measures the UTF-8 length and the second fills the string sized to it; a
  // zero length leaves the result empty.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
  if (bytes > 0) {
    utf8.resize(static_cast<size_t>(bytes));
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr,
                          nullptr);
  }
  ::LocalFree(text);
  return utf8;
}

}  // namespace platform

/*
 * Maps rk link results to qvzctl exit codes and converts the library's error text into UTF-8.
 */
#include "cli/exit_code.h"

#include <algorithm>

#include "link/rk.h"
#include "platform/cp1251.h"

namespace cli {

namespace {
constexpr uint32_t kExceptionMask = 0xFFFF0000u;
constexpr uint32_t kTextCapacity = 2000;
}  // namespace

int exitFor(uint32_t result) {
  if (result == RK_OK) return kDone;
  if (result == RK_ERR_NO_REPLY) return kNoSensor;
  // Any result whose upper 16 bits equal the exception base counts as a Modbus exception.
  if ((result & kExceptionMask) == RK_ERR_EXCEPTION_BASE) return kRefused;
  return kFailed;
}

std::string resultText(uint32_t result) {
  char text[kTextCapacity];
  const uint32_t n = RK_GetErrorText(result, text, sizeof text);
  // The returned length is clamped to one less than the buffer, so the view never runs past it.
  return platform::cp1251ToUtf8(std::string_view(text, std::min(n, kTextCapacity - 1)));
}

}  // namespace cli

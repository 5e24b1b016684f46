// Checks of the fuzz harnesses. A failed check is a finding like a sanitizer
// report: it prints what was expected and aborts, and libFuzzer keeps the
// input that did it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzzing {

[[noreturn]] void checkFailed(const char *condition, const char *file, int line,
                              const std::string &detail);

// "0x1f 0x03 ..." for a message.
std::string hexBytes(std::span<const uint8_t> bytes, size_t limit = 48);
std::string hex32(uint32_t value);

}  // namespace fuzzing

#define FUZZ_CHECK(condition, detail)                                   \
  do {                                                                  \
    if (!(condition)) {                                                 \
      ::fuzzing::checkFailed(#condition, __FILE__, __LINE__, (detail)); \
    }                                                                   \
  } while (0)

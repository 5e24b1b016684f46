/*
 * Backs the FUZZ_CHECK macro: checkFailed prints the failed condition, its place and a detail to
 * stderr, flushes, then aborts; hexBytes and hex32 format bytes and words for such details.
 */
#include "check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

void checkFailed(const char *condition, const char *file, int line, const std::string &detail) {
  std::fprintf(stderr, "\n== fuzz check failed: %s\n== at %s:%d\n== %s\n", condition, file, line,
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string hexBytes(std::span<const uint8_t> bytes, size_t limit) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i > 0) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  // Past the limit only the first limit bytes appear, then the full size; 50 bytes with limit 48
  // end in " ... (50 bytes)".
  if (bytes.size() > limit) s += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return s;
}

std::string hex32(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", value);
  return buf;
}

}  // namespace fuzzing

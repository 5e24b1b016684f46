// Whole-buffer file reads and writes (files are replaced whole through
// platform/atomic_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Reads exactly size bytes: 0, kErrHandleEof when the file ends first, or the
// system error.
uint32_t readAll(int fd, void *data, size_t size);

// Writes all bytes: 0 or the system error (kErrDiskFull when the system takes
// no more bytes without saying why).
uint32_t writeAll(int fd, const void *data, size_t size);

}  // namespace platform

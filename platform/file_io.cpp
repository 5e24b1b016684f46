/*
 * Both loops repeat read or write until size bytes have moved, because one call may move fewer; an
 * interrupted call is retried.
 */
#include "platform/file_io.h"

#include <unistd.h>
#include <cerrno>

#include "platform/errors.h"

namespace platform {

uint32_t readAll(int fd, void *data, size_t size) {
  auto *p = static_cast<char *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastErrorCode();
    // Asking 100 bytes with 60 left gives 60, then 0, so kErrHandleEof.
    if (n == 0) return kErrHandleEof;
    done += static_cast<size_t>(n);
  }
  return 0;
}

uint32_t writeAll(int fd, const void *data, size_t size) {
  const auto *p = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastErrorCode();
    // A write of 0 sets no errno, so it is reported as a full disk instead of looping.
    if (n == 0) return kErrDiskFull;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace platform

/*
 * POSIX form of File: fd_ holds a descriptor opened read-only and close-on-exec, or -1 when
 * closed. The size comes from fstat, exact reads go through platform::readAll, and readSome gives
 * back a single read.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/errors.h"
#include "platform/file_io.h"

namespace platform {

uint32_t File::openForReading(const std::string &path) {
  // Closing first keeps a reopened File from leaking its earlier descriptor.
  close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastErrorCode();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A directory opens for reading here, but it is no file to read.
    const uint32_t rc = S_ISDIR(st.st_mode) ? codeFromErrno(EISDIR) : lastErrorCode();
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  return 0;
}

void File::close() {
  // Resetting fd_ to -1 keeps a later close or the destructor from closing a descriptor twice.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint32_t File::size(uint64_t &bytes) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return lastErrorCode();
  bytes = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint32_t File::readAll(void *data, size_t size) {
  return platform::readAll(fd_, data, size);
}

uint32_t File::readSome(void *data, size_t size, size_t &got) {
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastErrorCode();
    got = static_cast<size_t>(n);
    return 0;
  }
}

}  // namespace platform

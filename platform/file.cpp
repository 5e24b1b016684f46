#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/errors.h"

namespace platform {

uint32_t File::openForReading(const std::string &path) {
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
  native_ = fd;
  return 0;
}

bool File::isOpen() const {
  return native_ >= 0;
}

uint32_t File::close() {
  if (native_ < 0) return 0;
  const int rc = ::close(native_);
  native_ = -1;
  return rc == 0 ? 0 : lastErrorCode();
}

uint32_t File::size(uint64_t &bytes) const {
  struct stat st {};
  if (::fstat(native_, &st) != 0) return lastErrorCode();
  bytes = static_cast<uint64_t>(st.st_size);
  return 0;
}

uint32_t File::readAll(void *data, size_t size) {
  auto *p = static_cast<char *>(data);
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (const uint32_t rc = readSome(p + done, size - done, got); rc != 0) return rc;
    if (got == 0) return kErrHandleEof;
    done += got;
  }
  return 0;
}

uint32_t File::readSome(void *data, size_t size, size_t &got) {
  for (;;) {
    const ssize_t n = ::read(native_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastErrorCode();
    got = static_cast<size_t>(n);
    return 0;
  }
}

uint32_t File::writeAll(const void *data, size_t size) {
  const auto *p = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(native_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastErrorCode();
    done += static_cast<size_t>(n);
  }
  return 0;
}

uint32_t File::sync() {
  return ::fsync(native_) == 0 ? 0 : lastErrorCode();
}

}  // namespace platform

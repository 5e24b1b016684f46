#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

#include "platform/errors.h"
#include "platform/file_io.h"

namespace platform {
namespace {

std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that path names once symbolic links are followed; a link that
// points at nothing names the file it would point at. 0 or the system's code.
uint32_t resolveLinks(const std::string &path, std::string &target) {
  target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : lastErrorCode();
    if (!S_ISLNK(st.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return lastErrorCode();
    const std::string to(link, static_cast<size_t>(n));
    target = !to.empty() && to.front() == '/' ? to : directoryOf(target) + "/" + to;
  }
  return codeFromErrno(ELOOP);
}

// The new content is in place; a directory that cannot be flushed only
// leaves the rename to the system's own time.
void syncDirectory(const std::string &dir) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

struct AtomicFile::Impl {
  std::string target;
  std::string temp;
  int fd = -1;

  // Removes the temporary file; 0 passes code through.
  uint32_t discard(uint32_t code) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    return code;
  }
  // Syncs and closes the temporary file; on failure discards it.
  uint32_t finishTemp() {
    if (fd < 0) return kErrInvalidHandle;
    if (::fsync(fd) != 0) return discard(lastErrorCode());
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return discard(lastErrorCode());
    return 0;
  }
};

AtomicFile::AtomicFile() : impl_(std::make_unique<Impl>()) {}

AtomicFile::~AtomicFile() {
  impl_->discard(0);
}

uint32_t AtomicFile::create(const std::string &path) {
  Impl &f = *impl_;
  f.discard(0);
  if (path.empty()) return kErrFileNotFound;
  if (path.back() == '/') return codeFromErrno(EISDIR);
  if (uint32_t rc = resolveLinks(path, f.target); rc != 0) return rc;
  struct stat old {};
  const bool existed = ::stat(f.target.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) return lastErrorCode();
  if (existed && S_ISDIR(old.st_mode)) return codeFromErrno(EISDIR);
  if (existed && !S_ISREG(old.st_mode)) return kErrInvalidParameter;

  // A hidden name beside the target, short enough for any file system.
  const std::string dir = directoryOf(f.target);
  const std::string base = f.target.substr(f.target.rfind('/') + 1).substr(0, 200);
  static std::atomic<unsigned> counter{0};
  // Never more open than the file it replaces will be; a new one as any new
  // file of the user (0666 less the umask).
  const mode_t mode = existed ? (old.st_mode & 0666) : 0666;
  for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
    f.temp = dir + "/." + base + "." + std::to_string(::getpid()) + "-" +
             std::to_string(counter.fetch_add(1)) + ".tmp";
    f.fd = ::open(f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (f.fd < 0 && errno != EEXIST) {
      const uint32_t rc = lastErrorCode();
      f.temp.clear();
      return rc;
    }
  }
  if (f.fd < 0) {
    f.temp.clear();
    return kErrFileExists;
  }
  if (existed) {
    // Only a privileged writer may keep another user's ownership; anyone
    // else becomes the owner, which a refused chown leaves as it is. The
    // mode comes after, as a change of owner clears set-id bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const int kept = ::fchown(f.fd, old.st_uid, old.st_gid);
      static_cast<void>(kept);
    }
    if (::fchmod(f.fd, old.st_mode & 07777) != 0) return f.discard(lastErrorCode());
  }
  return 0;
}

uint32_t AtomicFile::write(const void *data, size_t size) {
  Impl &f = *impl_;
  if (f.fd < 0) return kErrInvalidHandle;
  const uint32_t rc = writeAll(f.fd, data, size);
  return rc == 0 ? 0 : f.discard(rc);
}

uint32_t AtomicFile::commit() {
  Impl &f = *impl_;
  if (const uint32_t rc = f.finishTemp(); rc != 0) return rc;
  if (::rename(f.temp.c_str(), f.target.c_str()) != 0) return f.discard(lastErrorCode());
  f.temp.clear();
  syncDirectory(directoryOf(f.target));
  return 0;
}

uint32_t AtomicFile::commitNew() {
  Impl &f = *impl_;
  if (const uint32_t rc = f.finishTemp(); rc != 0) return rc;
  // A hard link is made only where no name is: the whole file appears
  // under its name at once, or not at all.
  if (::link(f.temp.c_str(), f.target.c_str()) != 0) return f.discard(lastErrorCode());
  f.discard(0);
  syncDirectory(directoryOf(f.target));
  return 0;
}

}  // namespace platform

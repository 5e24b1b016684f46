#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"

namespace platform {
namespace {

mode_t newFileMode() {
  // The umask read without changing it (umask() would race other threads).
  std::ifstream status("/proc/self/status");
  std::string line;
  mode_t mask = 022;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies from into a new temporary file beside to; its path in out.
uint32_t copyBeside(const std::string &from, const std::string &to, std::string &out) {
  File src;
  if (const uint32_t rc = src.openForReading(from); rc != 0) return rc;
  std::string templ = directoryOf(to) + "/.RKXXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return lastErrorCode();
  File dst(fd);
  out.assign(name.data());
  uint32_t rc = 0;
  char buf[65536];
  for (;;) {
    size_t n = 0;
    if ((rc = src.readSome(buf, sizeof buf, n)) != 0 || n == 0) break;
    if ((rc = dst.writeAll(buf, n)) != 0) break;
  }
  if (rc == 0) rc = dst.sync();
  if (const uint32_t closed = dst.close(); rc == 0) rc = closed;
  if (rc != 0) ::unlink(out.c_str());
  return rc;
}

}  // namespace

uint32_t removeFile(const std::string &path) {
  return ::unlink(path.c_str()) == 0 ? 0 : lastErrorCode();
}

uint32_t replaceFile(const std::string &from, const std::string &to) {
  ::chmod(from.c_str(), newFileMode());
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) {
    const uint32_t rc = lastErrorCode();
    ::unlink(from.c_str());
    return rc;
  }
  std::string beside;
  uint32_t rc = copyBeside(from, to, beside);
  ::unlink(from.c_str());
  if (rc != 0) return rc;
  ::chmod(beside.c_str(), newFileMode());
  if (::rename(beside.c_str(), to.c_str()) != 0) {
    rc = lastErrorCode();
    ::unlink(beside.c_str());
  }
  return rc;
}

}  // namespace platform

/*
 * Creates the harness's private scratch directory on first use and registers an exit handler that
 * removes it with its content, then offers small file helpers built on POSIX calls. The base is
 * tried in order: $FUZZ_SCRATCH or /dev/shm, then $TMPDIR or /tmp; mkdtemp makes the unique name.
 */
#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzing {
namespace {

bool writableDirectory(const std::string &path) {
  struct stat st {};
  // A usable base exists, is a directory and is writable by this process.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

std::string makeDirectory() {
  const char *chosen = std::getenv("FUZZ_SCRATCH");
  std::string base = chosen != nullptr && *chosen != '\0' ? chosen : "/dev/shm";
  // Only the first choice is tested; the fallback is used as is, and a failing mkdtemp there
  // aborts the run.
  if (!writableDirectory(base)) {
    const char *tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = base + "/sentune-fuzz." + std::to_string(::getpid()) + ".XXXXXX";
  // mkdtemp rewrites the six X characters in place, so pattern becomes the created path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz scratch directory");
    std::abort();
  }
  return pattern;
}

// Never destroyed: the exit handler that removes the directory needs its name.
const std::string *made = nullptr;

void removeAll() {
  std::error_code ignored;
  std::filesystem::remove_all(*made, ignored);
}

}  // namespace

const std::string &scratchDirectory() {
  if (made == nullptr) {
    // The first call makes the directory and registers its removal; later calls return the same
    // name.
    made = new std::string(makeDirectory());
    std::atexit(removeAll);
  }
  return *made;
}

std::string scratchPath(std::string_view name) {
  return scratchDirectory() + "/" + std::string(name);
}

bool writeFileBytes(const std::string &path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write error or a write of zero bytes stops the loop, and the short count makes the result
    // false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The descriptor is closed even after a short write; a failing close also makes the result
  // false.
  return ::close(fd) == 0 && done == bytes.size();
}

bool writeFileText(const std::string &path, std::string_view text) {
  return writeFileBytes(path, {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Directories and other files that are not regular read as nothing.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  uint8_t buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read error ends the loop like end of file, so the bytes read so far are returned.
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

void removePath(const std::string &path) {
  // unlink fails on a directory, so rmdir is tried next; if both fail, nothing is reported.
  if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
}

std::vector<std::string> directoryEntries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (const dirent *e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace fuzzing

#include "platform/atomic_file.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {
namespace {

constexpr DWORD kErrDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

std::string directoryOf(const std::string &path) {
  const auto sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  return path.substr(0, sep + 1);
}

// Attributes that a replaced file passes on to the new one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file that path names once links are followed, and its attributes,
// when it exists; a directory or a device is refused.
uint32_t resolveTarget(const std::string &path, std::string &target, bool &exists,
                       DWORD &attributes) {
  target = path;
  exists = false;
  HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    return e == ERROR_FILE_NOT_FOUND ? 0 : lastErrorCode();
  }
  exists = true;
  uint32_t rc = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    rc = kErrInvalidParameter;
  } else if (!::GetFileInformationByHandle(h, &info)) {
    rc = lastErrorCode();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    rc = kErrDirectoryNotSupported;
  } else {
    attributes = info.dwFileAttributes & kKeptAttributes;
    char final[MAX_PATH + 8];
    const DWORD n = ::GetFinalPathNameByHandleA(h, final, sizeof final, VOLUME_NAME_DOS);
    if (n > 0 && n < sizeof final) {
      target.assign(final, n);
      // "\\?\C:\..." names a drive path as it is.
      if (target.rfind("\\\\?\\", 0) == 0 && target.size() > 5 && target[5] == ':') {
        target.erase(0, 4);
      }
    }
  }
  ::CloseHandle(h);
  return rc;
}

}  // namespace

struct AtomicFile::Impl {
  std::string target;
  std::string temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool targetExists = false;
  DWORD attributes = 0;  // those of the file replaced

  // Removes the temporary file; 0 passes code through.
  uint32_t discard(uint32_t code) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    if (!temp.empty()) ::DeleteFileA(temp.c_str());
    temp.clear();
    return code;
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
  if (uint32_t rc = resolveTarget(path, f.target, f.targetExists, f.attributes); rc != 0) {
    return rc;
  }
  // A name no file had, in the target's directory, so that the new file can
  // take the old one's place in one step.
  char name[MAX_PATH];
  if (::GetTempFileNameA(directoryOf(f.target).c_str(), "RK", 0, name) == 0) {
    return lastErrorCode();
  }
  f.temp = name;
  f.handle =
      ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f.handle == INVALID_HANDLE_VALUE) return f.discard(lastErrorCode());
  return 0;
}

uint32_t AtomicFile::write(const void *data, size_t size) {
  Impl &f = *impl_;
  if (f.handle == INVALID_HANDLE_VALUE) return kErrInvalidHandle;
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
    DWORD n = 0;
    if (!::WriteFile(f.handle, p, chunk, &n, nullptr)) return f.discard(lastErrorCode());
    p += n;
    size -= n;
  }
  return 0;
}

// An old file is replaced with ReplaceFile, which keeps its owner and its
// security; without one (or when the two cannot be swapped, say on a volume
// that cannot) the new file is moved into place. Either way the new file
// takes the old one's attributes.
uint32_t AtomicFile::commit() {
  Impl &f = *impl_;
  if (f.handle == INVALID_HANDLE_VALUE) return kErrInvalidHandle;
  if (!::FlushFileBuffers(f.handle)) return f.discard(lastErrorCode());
  const BOOL closed = ::CloseHandle(f.handle);
  f.handle = INVALID_HANDLE_VALUE;
  if (!closed) return f.discard(lastErrorCode());
  const bool replaced =
      f.targetExists && ::ReplaceFileA(f.target.c_str(), f.temp.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (!replaced && !::MoveFileExA(f.temp.c_str(), f.target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return f.discard(lastErrorCode());
  }
  f.temp.clear();
  if (f.targetExists) ::SetFileAttributesA(f.target.c_str(), f.attributes | FILE_ATTRIBUTE_ARCHIVE);
  return 0;
}

uint32_t AtomicFile::commitNew() {
  Impl &f = *impl_;
  if (f.handle == INVALID_HANDLE_VALUE) return kErrInvalidHandle;
  if (!::FlushFileBuffers(f.handle)) return f.discard(lastErrorCode());
  const BOOL closed = ::CloseHandle(f.handle);
  f.handle = INVALID_HANDLE_VALUE;
  if (!closed) return f.discard(lastErrorCode());
  // Without MOVEFILE_REPLACE_EXISTING the move fails where a file is.
  if (!::MoveFileExA(f.temp.c_str(), f.target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = ::GetLastError();
    return f.discard(e == ERROR_ALREADY_EXISTS ? kErrFileExists : lastErrorCode());
  }
  f.temp.clear();
  return 0;
}

}  // namespace platform

#include "platform/file.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {
namespace {

// ReadFile and WriteFile move at most this much in one call.
constexpr size_t kMaxChunk = 1u << 30;

}  // namespace

uint32_t File::openForReading(const std::string &path) {
  close();
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrorCode();
  native_ = h;
  return 0;
}

bool File::isOpen() const {
  return native_ != INVALID_HANDLE_VALUE;
}

uint32_t File::close() {
  if (native_ == INVALID_HANDLE_VALUE) return 0;
  const BOOL ok = ::CloseHandle(native_);
  native_ = INVALID_HANDLE_VALUE;
  return ok ? 0 : lastErrorCode();
}

uint32_t File::size(uint64_t &bytes) const {
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(native_, &n)) return lastErrorCode();
  bytes = static_cast<uint64_t>(n.QuadPart);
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
  DWORD n = 0;
  if (!::ReadFile(native_, data, static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk), &n,
                  nullptr)) {
    return lastErrorCode();
  }
  got = n;
  return 0;
}

uint32_t File::writeAll(const void *data, size_t size) {
  const auto *p = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done < kMaxChunk ? size - done : kMaxChunk;
    DWORD n = 0;
    if (!::WriteFile(native_, p + done, static_cast<DWORD>(chunk), &n, nullptr)) {
      return lastErrorCode();
    }
    done += n;
  }
  return 0;
}

uint32_t File::sync() {
  return ::FlushFileBuffers(native_) ? 0 : lastErrorCode();
}

}  // namespace platform

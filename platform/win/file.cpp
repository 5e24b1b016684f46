/*
 * Reads a file through a Windows handle: openForReading replaces any handle already open, size
 * reports the length, and readAll repeats readSome until the buffer is full, treating an early end
 * of file as an error.
 */
#include "platform/file.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {

uint32_t File::openForReading(const std::string &path) {
  // Reopening releases the previous handle first, so a File holds at most one.
  close();
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrorCode();
  handle_ = h;
  return 0;
}

void File::close() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

uint32_t File::size(uint64_t &bytes) const {
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(handle_, &n)) return lastErrorCode();
  bytes = static_cast<uint64_t>(n.QuadPart);
  return 0;
}

uint32_t File::readAll(void *data, size_t size) {
  auto *p = static_cast<char *>(data);
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (const uint32_t rc = readSome(p + done, size - done, got); rc != 0) return rc;
    // A successful read of zero bytes is end of file, meaning fewer bytes exist than were asked
    // for.
    if (got == 0) return kErrHandleEof;
    done += got;
  }
  return 0;
}

uint32_t File::readSome(void *data, size_t size, size_t &got) {
  // ReadFile moves at most a DWORD's worth in one call.
  const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
  DWORD n = 0;
  // A 3 GiB request is read here as 1 GiB; readAll's loop then asks again for the rest.
  if (!::ReadFile(handle_, data, chunk, &n, nullptr)) return lastErrorCode();
  got = n;
  return 0;
}

}  // namespace platform

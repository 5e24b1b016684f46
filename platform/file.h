// Files read through: what a transfer sends, and what a checksum is counted
// over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file open for reading, closed with its object. Names are the file
// system's bytes (on Windows the ANSI code page, as the link library's C
// interface passes them).
class File {
 public:
  File() = default;
  ~File() { close(); }
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Opens an existing file; others may read it meanwhile. A directory is no
  // file to read. 0 or the system error.
  uint32_t openForReading(const std::string &path);
  void close();

  uint32_t size(uint64_t &bytes) const;
  // Reads exactly size bytes: 0, kErrHandleEof when the file ends first, or
  // the system error.
  uint32_t readAll(void *data, size_t size);
  // Reads what is there, at most size bytes; got is 0 at the end.
  uint32_t readSome(void *data, size_t size, size_t &got);

 private:
#if defined(_WIN32)
  void *handle_ = reinterpret_cast<void *>(-1);  // INVALID_HANDLE_VALUE
#else
  int fd_ = -1;
#endif
};

}  // namespace platform

// Open files: what the link library reads a file to send through, and
// writes a received file into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

#if defined(_WIN32)
using NativeFile = void *;  // a file HANDLE
#else
using NativeFile = int;  // a descriptor
#endif

// An open file, closed with its object. Names are the file system's bytes
// (on Windows the ANSI code page, as the link library's C interface passes them).
class File {
 public:
  File() = default;
  explicit File(NativeFile native) : native_(native) {}
  ~File() { close(); }
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // Opens an existing file for reading; others may read it meanwhile. A
  // directory is no file to read. 0 or the system error.
  uint32_t openForReading(const std::string &path);
  bool isOpen() const;
  NativeFile native() const { return native_; }
  // Takes over native, closing the file held before.
  void reset(NativeFile native) {
    close();
    native_ = native;
  }
  // Closes the file (harmless when closed): 0 or the system error, through
  // which a write that failed late may show.
  uint32_t close();

  uint32_t size(uint64_t &bytes) const;
  // Reads exactly size bytes: 0, kErrHandleEof when the file ends first, or
  // the system error.
  uint32_t readAll(void *data, size_t size);
  // Reads what is there, at most size bytes; got is 0 at the end.
  uint32_t readSome(void *data, size_t size, size_t &got);
  // Writes all bytes: 0 or the system error.
  uint32_t writeAll(const void *data, size_t size);
  // Makes what was written durable.
  uint32_t sync();

 private:
#if defined(_WIN32)
  NativeFile native_ = reinterpret_cast<NativeFile>(-1);  // INVALID_HANDLE_VALUE
#else
  NativeFile native_ = -1;
#endif
};

}  // namespace platform

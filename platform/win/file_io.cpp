#include "platform/file_io.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {

uint32_t removeFile(const std::string &path) {
  return ::DeleteFileA(path.c_str()) ? 0 : lastErrorCode();
}

// An existing file is replaced with ReplaceFile, which keeps the old file's
// attributes and security; when that cannot be done (no old file, or the two
// on different volumes) the new file is moved over it, copied if it must be.
uint32_t replaceFile(const std::string &from, const std::string &to) {
  if (::ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
    return 0;
  }
  if (::MoveFileExA(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const uint32_t rc = lastErrorCode();
  ::DeleteFileA(from.c_str());
  return rc;
}

}  // namespace platform

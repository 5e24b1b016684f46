#include "platform/temp_file.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {

std::string tempDirectory() {
  char buf[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof buf, buf);
  std::string dir = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':')
    dir.pop_back();
  return dir;
}

uint32_t createTempFile(std::string_view prefix, std::string &path, File &file) {
  const std::string dir = tempDirectory();
  const std::string pre(prefix);
  char name[MAX_PATH];
  // Makes the file under a name no other file had (its first three letters
  // of prefix, as the system takes them), then opens it afresh, not shared.
  if (::GetTempFileNameA(dir.c_str(), pre.c_str(), 0, name) == 0) return lastErrorCode();
  HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const uint32_t rc = lastErrorCode();
    ::DeleteFileA(name);
    return rc;
  }
  path = name;
  file.reset(h);
  return 0;
}

}  // namespace platform

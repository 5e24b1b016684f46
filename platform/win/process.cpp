#include "platform/process.h"

#include <windows.h>

namespace platform {

uint32_t currentProcessId() {
  return ::GetCurrentProcessId();
}

bool processAlive(uint32_t pid) {
  if (pid == 0) return false;
  HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (h == nullptr) {
    // A process of another user exists, though we may not look at it.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  // An ended process stays while handles to it are open; it holds nothing.
  const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return running;
}

std::string executablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform

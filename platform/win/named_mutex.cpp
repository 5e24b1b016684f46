#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {

// A mutex object hands itself to a waiting thread when it is released, so
// that the releasing thread cannot take it straight back: users of a port
// take turns without help.

uint32_t NamedMutex::open(const std::string &name) {
  close();
  HANDLE h = ::CreateMutexA(nullptr, FALSE, name.c_str());
  if (h == nullptr) return lastErrorCode();
  handle_ = h;
  return 0;
}

void NamedMutex::close() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
  handle_ = nullptr;
}

bool NamedMutex::isOpen() const {
  return handle_ != nullptr;
}

LockResult NamedMutex::lock(int timeoutMs) {
  if (handle_ == nullptr) return LockResult::Failed;
  const DWORD wait = timeoutMs == kInfinite ? INFINITE : static_cast<DWORD>(timeoutMs);
  switch (::WaitForSingleObject(handle_, wait)) {
    case WAIT_OBJECT_0:
      return LockResult::Acquired;
    case WAIT_ABANDONED:
      return LockResult::Abandoned;
    case WAIT_TIMEOUT:
      return LockResult::TimedOut;
    default:
      return LockResult::Failed;
  }
}

void NamedMutex::unlock() {
  if (handle_ != nullptr) ::ReleaseMutex(handle_);
}

}  // namespace platform

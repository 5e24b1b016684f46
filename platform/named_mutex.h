// Named mutexes shared by every process of the machine.
//
// A mutex is owned by a thread and admits its owner again. When the owning
// thread or its process ends without releasing it, the next locker obtains
// it with the abandonment notice. Threads and processes sharing a port take
// turns request by request: a mutex that is released while others wait goes
// to one of them, not back to the thread that released it.
//
// POSIX: a robust, recursive, process-shared pthread mutex in a
// shared-memory object of its own, made consistent again after abandonment;
// a thread that locks it while others wait lets one of them go first (for at
// most 2 ms). Windows: a named mutex object of the system.
#pragma once

#include <cstdint>
#include <string>

#if !defined(_WIN32)
#include "platform/shared_memory.h"
#endif

namespace platform {

enum class LockResult {
  Acquired,
  Abandoned,  // acquired; the previous owner ended while holding it
  TimedOut,   // another thread holds it
  Failed,
};

inline bool obtained(LockResult r) {
  return r == LockResult::Acquired || r == LockResult::Abandoned;
}

class NamedMutex {
 public:
  static constexpr int kInfinite = -1;

  NamedMutex() = default;
  ~NamedMutex() { close(); }
  NamedMutex(const NamedMutex &) = delete;
  NamedMutex &operator=(const NamedMutex &) = delete;

  // Opens, or creates race-free, the mutex called name (such as
  // ipcName("RK_MUTEX_COM0")) without taking it. 0 or the system error.
  uint32_t open(const std::string &name);
  void close();
  bool isOpen() const;

  // Waits at most timeoutMs (kInfinite: without limit; 0: does not wait).
  LockResult lock(int timeoutMs);
  void unlock();

#if !defined(_WIN32)
  // How many threads of any process are waiting for it now (tests use it to
  // know that a process has reached its wait).
  uint32_t waiting() const;
#endif

 private:
#if defined(_WIN32)
  void *handle_ = nullptr;  // the mutex HANDLE
#else
  SharedMemory memory_;
#endif
};

}  // namespace platform

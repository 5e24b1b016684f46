/*
 * Blocks SIGINT, SIGTERM and SIGHUP on construction and keeps the old mask for the destructor.
 * wait takes a pending signal synchronously with sigtimedwait and keeps it in signal_, so every
 * later wait returns true at once.
 */
#include "cli/interrupts.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace cli {

Interrupts::Interrupts() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

Interrupts::~Interrupts() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool Interrupts::wait(std::chrono::milliseconds timeout) {
  if (signal_ != 0) return true;
  // A negative timeout is treated as zero: a poll.
  if (timeout.count() < 0) timeout = std::chrono::milliseconds(0);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  ts.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1000000L;
  for (;;) {
    const int s = sigtimedwait(&set_, nullptr, &ts);
    if (s > 0) {
      signal_ = s;
      return true;
    }
    // Interrupted by some other signal, the wait starts again with the full timeout.
    if (errno != EINTR) return false;  // EAGAIN: the time passed
  }
}

}  // namespace cli

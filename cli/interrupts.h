// Ctrl-C and the other signals that end a long command (watch, scan) in good
// order: SIGINT, SIGTERM and SIGHUP are blocked in the thread that makes this
// object and in every thread it starts afterwards, and taken only where the
// command waits. So no request is cut off halfway, and a run ends with its
// summary.
#pragma once

#include <signal.h>

#include <chrono>

namespace cli {

class Interrupts {
 public:
  Interrupts();
  ~Interrupts();  // the old signal mask again; a signal taken stays taken
  Interrupts(const Interrupts &) = delete;
  Interrupts &operator=(const Interrupts &) = delete;

  // Waits up to `timeout` for one of the signals: true when one came (now or
  // earlier), false when the time passed.
  bool wait(std::chrono::milliseconds timeout);
  bool arrived() { return wait(std::chrono::milliseconds(0)); }
  // The signal that came, 0 before any.
  int signal() const { return signal_; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  int signal_ = 0;
};

}  // namespace cli

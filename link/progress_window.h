// The transfer progress window (dialog 101) of a send or receive.
#pragma once

#include <cstdint>

namespace rk {

class Connection;

// Shows the window for the connection's current transfer while it lives,
// owned by owner (a QWidget *), and lets the transactions of the creating
// thread update it on every poll; closing it (its button, Esc or the close
// box) makes the running transaction end as cancelled. The window is drawn
// by the progress module, loaded the first time an owner is given: a null
// owner loads nothing and shows nothing, and without the module (or on a
// thread other than the application's user-interface thread) the transfer
// runs without a window.
class ProgressSession {
 public:
  ProgressSession(void *owner, Connection &conn, uint32_t address);
  ~ProgressSession();
  ProgressSession(const ProgressSession &) = delete;
  ProgressSession &operator=(const ProgressSession &) = delete;

 private:
  bool shown_ = false;
};

}  // namespace rk

/*
 * Turns terminal echo off for an object's lifetime. The saved settings live in file-level globals
 * so a signal handler can restore them, and only one instance is active at a time.
 */
#include "cli/echo_off.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// One terminal at a time: the state the signal handler puts back.
int gFd = -1;
termios gSaved{};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOld[3];

// Restores the saved settings, then resets and re-raises the signal, so the process still ends as
// that signal would.
void restoreAndEnd(int sig) {
  ::tcsetattr(gFd, TCSANOW, &gSaved);  // async-signal-safe
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

EchoOff::EchoOff(int fd) {
  // A second object while one is active, or a descriptor that is not a terminal, leaves echo alone
  // and its destructor does nothing.
  if (gFd >= 0 || ::tcgetattr(fd, &gSaved) != 0) return;
  gFd = fd;
  struct sigaction sa {};
  sa.sa_handler = restoreAndEnd;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i)
    ::sigaction(kSignals[i], &sa, &gOld[i]);
  termios quiet = gSaved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(fd, TCSANOW, &quiet);
  active_ = true;
}

EchoOff::~EchoOff() {
  if (!active_) return;
  ::tcsetattr(gFd, TCSANOW, &gSaved);
  for (int i = 0; i < 3; ++i)
    ::sigaction(kSignals[i], &gOld[i], nullptr);
  gFd = -1;
}

}  // namespace cli

// qvzctl: QVZ sensors from a terminal and from scripts.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"

int main(int argc, char **argv) {
  // A reader that goes away (qvzctl watch | head) ends the output, not the
  // program: the command sees the failed write and finishes in order.
  ::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  cli::Console console{std::cout, std::cerr, std::cin};
  console.errTerminal = ::isatty(STDERR_FILENO) == 1;
  console.inTerminal = ::isatty(STDIN_FILENO) == 1;
  console.inFd = STDIN_FILENO;
  winsize ws{};
  if (console.errTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    console.columns = ws.ws_col;
  return cli::run(argc, argv, console);
}

/*
 * Reads one line from standard input after a prompt on standard error. With a live callback and
 * both ends terminals, it turns echo off and redraws the prompt with live()'s text every 300 ms
 * until input is ready. It then rewrites the line with the last reading and what was typed.
 */
#include "cli/prompt.h"

#include <poll.h>

#include <cerrno>
#include <istream>
#include <ostream>

#include "cli/echo_off.h"

namespace cli {

std::optional<std::string> promptLine(const Console &console, const std::string &prompt,
                                      const std::function<std::string()> &live) {
  const bool redraw = live && console.inTerminal && console.errTerminal && console.inFd >= 0;
  if (!redraw) {
    console.err << prompt << std::flush;
  } else {
    EchoOff quiet(console.inFd);
    constexpr int kRedrawMs = 300;
    std::string shown;
    for (;;) {
      shown = live();
      console.err << "\r\033[K" << prompt << shown << std::flush;
      pollfd p{console.inFd, POLLIN, 0};
      const int n = ::poll(&p, 1, kRedrawMs);
      // An interruption by a signal keeps redrawing; any other poll error stops and falls through
      // to getline.
      if (n > 0 || (n < 0 && errno != EINTR)) break;
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(console.in, line));
    console.err << "\r\033[K" << prompt << shown << "  " << line << "\n" << std::flush;
    // End of input returns nothing, after the line has already been closed with a newline.
    if (!got) return std::nullopt;
    return line;
  }
  std::string line;
  if (!std::getline(console.in, line)) {
    console.err << "\n";
    return std::nullopt;
  }
  return line;
}

}  // namespace cli

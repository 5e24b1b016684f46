// Where a command reads and writes: standard output for results, standard
// error for messages and progress, standard input for prompts. Tests hand in
// string streams; the program its own streams and what the terminal is.
#pragma once

#include <iosfwd>
#include <string>

namespace cli {

struct Console {
  std::ostream &out;
  std::ostream &err;
  std::istream &in;
  bool errTerminal = false;  // progress lines and bars only on a terminal
  int inFd = -1;             // standard input as a descriptor, for prompts that wait for Enter
  bool inTerminal = false;
  int columns = 80;  // width of the terminal behind err

  // "qvzctl: " and text on standard error, one line.
  void message(const std::string &text) const;
};

}  // namespace cli

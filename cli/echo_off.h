// A terminal that does not echo what is typed, for as long as the object
// lives: a prompt that redraws its line with live values is not broken up by
// the user's keys. SIGINT, SIGTERM and SIGHUP put the echo back before they
// end the program, so that the shell is not left without it.
#pragma once

namespace cli {

class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff &) = delete;
  EchoOff &operator=(const EchoOff &) = delete;

 private:
  bool active_ = false;
};

}  // namespace cli

// The serial line of the link library's fuzz targets.
//
// While the process runs, every port the library opens is a scripted port
// (through platform/serial_testing.h): each request the library writes goes
// to the harness's device, which answers with bytes chosen from the fuzz
// input, and the port lets them arrive over the library's polls, in pieces,
// late (into the next attempt), with now and then a line error, a poll that
// comes late or a port operation that fails, all chosen from the input too.
// The library's clock is virtual (platform/clock_testing.h): a poll interval
// passes at once, so a run makes thousands of exchanges a second.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_input.h"

namespace fuzzing {

// One attempt of a transaction as the port saw it: from its purge to the
// next purge.
struct Attempt {
  std::vector<uint8_t> request;                   // what the library wrote (CRC included)
  std::optional<std::vector<uint8_t>> delivered;  // what read() handed over
  uint32_t lastQueued = 0;                        // the queue count of the last status query
  uint32_t failure = 0;                           // the code a port operation failed with
};

// The device at the other end: the reply bytes to a request, CRC included;
// empty for silence. It reads its choices from the input.
using Device = std::function<std::vector<uint8_t>(std::span<const uint8_t> request, FuzzInput &)>;

class FuzzLine {
 public:
  // The line of this process; the first call installs the seams.
  static FuzzLine &instance();

  // Starts one fuzz input: the ports read their choices from in and ask
  // device for replies until end().
  void begin(FuzzInput &in, Device device);
  void end();

  // The attempts since the last clearAttempts().
  const std::vector<Attempt> &attempts() const { return attempts_; }
  void clearAttempts() { attempts_.clear(); }

 private:
  friend class FuzzPort;
  FuzzLine();

  FuzzInput *in_ = nullptr;
  Device device_;
  std::vector<Attempt> attempts_;
};

}  // namespace fuzzing

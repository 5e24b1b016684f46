// For tests only: replaces the monotonic clock and the sleeps of
// platform/sleep.h, so that a harness can run the link library's poll
// schedule on a clock of its own (a fuzzer answers a poll at once instead of
// waiting real milliseconds for it). The link library's exports never reach
// this; a harness links the static libraries to use it.
#pragma once

#include <cstdint>

namespace platform {

class ClockForTests {
 public:
  virtual ~ClockForTests() = default;
  virtual int64_t monotonicNs() = 0;
  // Returns when the clock has reached deadlineNs (at once if it has).
  virtual void sleepUntilNs(int64_t deadlineNs) = 0;
};

// Installs clock for every later monotonicNs, sleepUntilNs and sleepMs of
// every thread; null restores the real clock. The clock must outlive its use.
void setClockForTests(ClockForTests *clock);

}  // namespace platform

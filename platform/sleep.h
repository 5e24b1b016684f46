// Sleeping on the monotonic clock.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on the monotonic clock. The clock is the system's, the same in
// every process (times stored in shared memory compare across processes),
// and it never jumps with the date and time.
int64_t monotonicNs();

// Sleeps until the monotonic clock reaches deadlineNs (returns at once if it
// has passed). Sleeping to absolute deadlines keeps a series of polls on
// schedule: the time spent between two sleeps does not add up.
void sleepUntilNs(int64_t deadlineNs);

void sleepMs(uint32_t ms);

}  // namespace platform

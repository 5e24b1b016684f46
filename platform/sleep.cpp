/*
 * Reads and sleeps on CLOCK_MONOTONIC unless a test clock is installed, which then takes both
 * calls. The release store and acquire loads let threads that see the pointer also see the clock's
 * prior state.
 */
#include "platform/sleep.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/clock_testing.h"

namespace platform {
namespace {

std::atomic<ClockForTests *> testClock{nullptr};

}  // namespace

void setClockForTests(ClockForTests *clock) {
  testClock.store(clock, std::memory_order_release);
}

int64_t monotonicNs() {
  if (ClockForTests *clock = testClock.load(std::memory_order_acquire)) return clock->monotonicNs();
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepUntilNs(int64_t deadlineNs) {
  if (ClockForTests *clock = testClock.load(std::memory_order_acquire)) {
    clock->sleepUntilNs(deadlineNs);
    return;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
  // A deadline interrupted by a signal is resumed with the same absolute time, so it does not
  // drift. A deadline already passed returns at once.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void sleepMs(uint32_t ms) {
  sleepUntilNs(monotonicNs() + static_cast<int64_t>(ms) * 1000000);
}

}  // namespace platform

#include "platform/sleep.h"

#include <windows.h>

namespace platform {

int64_t monotonicNs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const int64_t ticks = now.QuadPart;
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

// Sleep() counts whole milliseconds of the system's timer; the last part of
// a wait is rounded up, so that a deadline is never woken before.
void sleepUntilNs(int64_t deadlineNs) {
  for (;;) {
    const int64_t left = deadlineNs - monotonicNs();
    if (left <= 0) return;
    ::Sleep(static_cast<DWORD>((left + 999999) / 1000000));
  }
}

void sleepMs(uint32_t ms) {
  sleepUntilNs(monotonicNs() + static_cast<int64_t>(ms) * 1000000);
}

}  // namespace platform

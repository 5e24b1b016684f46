// Timing of the Modbus transaction over a pseudo-terminal with an immediate
// responder, beside the schedule the poll intervals fix:
//   read of 32 registers: the whole reply is queued at the first poll, so
//     1 poll interval; back to back, each request first waits out the
//     silence between frames after the reply before it was read (1.75 ms
//     at 57600 bit/s), after an idle line it goes out at once;
//   silent device: attempts x (ReplyTimeout / PollInterval + 1) intervals.
// Also the CPU time the calling thread used, which shows that it sleeps
// between polls.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sleep.h"
#include "rk.h"
#include "tests/support/pty_device.h"
#include "tests/support/rk_blocks.h"
#include "tests/support/rk_test_env.h"

namespace {

double threadCpuMs() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

struct Sample {
  double wallMs;  // median
  double minMs;
  double cpuMs;  // mean
};

// Runs f `runs` times, each after idleMs of doing nothing (not measured).
template <typename F>
Sample measure(int runs, F f, uint32_t idleMs = 0) {
  std::vector<double> wall;
  double cpu = 0;
  for (int i = 0; i < runs; ++i) {
    if (idleMs > 0) platform::sleepMs(idleMs);
    const double c0 = threadCpuMs();
    const int64_t t0 = platform::monotonicNs();
    f();
    wall.push_back((platform::monotonicNs() - t0) / 1e6);
    cpu += threadCpuMs() - c0;
  }
  std::sort(wall.begin(), wall.end());
  return {wall[wall.size() / 2], wall.front(), cpu / runs};
}

// The silence between frames at 57600 bit/s, the default block's speed.
constexpr double kSilenceMs = 1.75;

void row(const char *what, uint32_t poll, double scheduleMs, Sample s) {
  const double diff = s.wallMs - scheduleMs;
  std::printf("%-22s %6u %12.2f %12.2f %+9.2f %+8.2f%% %12.2f %10.3f\n", what, poll, scheduleMs,
              s.wallMs, diff, 100.0 * diff / scheduleMs, s.minMs, s.cpuMs);
}

}  // namespace

int main() {
  rktest::RegisterDevice registers(1);
  rktest::PtyDevice dev;
  dev.setHandler(std::ref(registers));
  rktest::mapComPort(1, dev.path());

  std::printf("%-22s %6s %12s %12s %9s %9s %12s %10s\n", "exchange", "poll", "schedule ms",
              "median ms", "diff ms", "diff", "fastest ms", "cpu ms");
  for (const uint32_t poll : {50u, 1u}) {
    RkParamBlock b = rktest::defaultBlock();
    b.PollInterval = poll;
    if (RK_Open(0, &b) != RK_OK) {
      std::fprintf(stderr, "cannot open %s\n", dev.path().c_str());
      return 1;
    }
    uint16_t regs[32];
    const auto readOnce = [&] {
      if (RK_Exchange(0, 1, 3, 0, 32, regs) != RK_OK) std::fprintf(stderr, "read failed\n");
    };
    const int runs = poll == 50 ? 20 : 200;
    row("read, back to back", poll, poll + kSilenceMs, measure(runs, readOnce));
    row("read after 5 ms idle", poll, poll, measure(runs, readOnce, 5));

    const uint32_t polls = b.Attempts * (b.ReplyTimeout / poll + 1);
    const Sample silent = measure(3, [&] {
      if (RK_Exchange(0, 2, 3, 0, 32, regs) != RK_ERR_NO_REPLY)
        std::fprintf(stderr, "not silent\n");
    });
    row("silent, 3 attempts", poll, static_cast<double>(polls) * poll, silent);
    RK_Close(0);
  }
  std::printf(
      "targets: within 5 %% of the schedule at poll 50, within 1 ms at poll 1\n"
      "(a loaded machine wakes sleepers late: compare the fastest run too)\n");
  return 0;
}

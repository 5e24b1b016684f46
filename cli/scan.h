// qvzctl scan: every listed port searched at the same time, one worker
// thread a port; inside a port the speeds and addresses in the order of the
// search dialog (addresses innermost, speeds in the order of speedTable).
// The first sensor found ends its port's search unless --all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"

namespace cli {

struct ScanPlan {
  std::vector<int> coms;       // COM numbers, ascending
  std::vector<int> speedRows;  // rows of speedTable, ascending
  int from = 0;                // first and last address
  int to = 6;
  bool all = false;                   // go on after a find
  std::optional<uint32_t> timeoutMs;  // one attempt, this long for the first byte
};

// The plan of a command line: --ports, --speeds, --addresses, --all,
// --timeout. Without --ports, every COM number whose device exists.
std::optional<ScanPlan> scanPlanOf(const Args &args, std::string &error);

// What one probe at a row costs when nothing answers: attempts x
// (time-out div poll interval + 1) x poll interval, in ms.
uint32_t silentProbeMs(const ScanPlan &plan, int row);

// The line timing of a probe at a row: poll interval, reply time-out,
// attempts. Without --timeout the search dialog's (the row's own, three
// attempts); with it one attempt, the time-out given, and a poll interval of
// a tenth of it (1-10 ms), so that a silent address costs little more than
// the time-out.
struct ProbeTiming {
  uint32_t pollMs;
  uint32_t timeoutMs;
  uint16_t attempts;
};
ProbeTiming probeTiming(const ScanPlan &plan, int row);

}  // namespace cli

// The commands of qvzctl. Each takes the parsed command line and the console
// and returns the exit code (exit_code.h); messages go to standard error,
// results to standard output.
#pragma once

#include "cli/args.h"
#include "cli/console.h"

namespace cli {

int runPorts(const Args &args, Console &console);
int runScan(const Args &args, Console &console);
int runInfo(const Args &args, Console &console);
int runGet(const Args &args, Console &console);
int runSet(const Args &args, Console &console);
int runWatch(const Args &args, Console &console);
int runSend(const Args &args, Console &console);
int runReceive(const Args &args, Console &console);
int runRestart(const Args &args, Console &console);
int runCalibrate(const Args &args, Console &console);
int runVerify(const Args &args, Console &console);
int runRecords(const Args &args, Console &console);

// The whole program: qvzctl's main() without the process around it.
int run(int argc, const char *const *argv, Console &console);

}  // namespace cli

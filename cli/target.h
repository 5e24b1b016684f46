// Which sensor a command talks to: --port COM<n> (or a device path that the
// port map gives a COM number) with --baud and --address, or --id with
// --address, or else the IdStr and DeviceId of sentune's INI file, the file
// sentune itself would use.
#pragma once

#include <optional>
#include <string>

#include "cli/args.h"
#include "device/qvz2.h"

namespace cli {

struct Target {
  device::TQVZ2::Link link;
  // The INI file that keeps a changed speed and address: sentune's when the
  // target came from it (so that sentune follows the sensor), else none.
  std::string iniPath;
  int com = 0;         // COM number of the identification string
  uint32_t baud = 0;   // its speed
  std::string device;  // the device path the port map gives the COM number

  // "COM1 (/dev/ttyUSB0), 57600 бит/с, адрес 1" for messages.
  std::string describe() const;
};

// The target of the command line; nothing and a message when it is unusable.
std::optional<Target> resolveTarget(const Args &args, std::string &error);

// The identification string sentune stores for a sensor at `baud` on
// COM<com>: the poll interval and reply time-out of the speed's row (100 and
// 300 ms for a speed outside the table).
std::string idStringFor(int com, uint32_t baud);

// The COM number of "COM<n>", "<n>" or a device path (through the port map);
// nothing when there is none.
std::optional<int> comNumberOf(const std::string &port);

// Where sentune keeps its INI file and Data directory: sentune is installed
// (or built) beside qvzctl, and finds them from its own path.
struct SentunePaths {
  std::string iniPath;
  std::string dataDir;  // ends with '/'
};
SentunePaths sentunePaths();

}  // namespace cli

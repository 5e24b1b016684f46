// The exit codes of qvzctl, the same for every command, and the Russian text
// of a link result as the program shows it.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

enum Exit : int {
  kDone = 0,         // the command did what it was asked
  kUsage = 1,        // the command line (or a file it names) cannot be used
  kNoSensor = 2,     // no sensor found, or no reply
  kRefused = 3,      // the sensor refused a request (Modbus exception)
  kOutOfBounds = 4,  // a value outside the bounds the program accepts
  kFailed = 5,       // any other link or system error
};

// The exit code for a result code of rk: 0 for success, 2 when the sensor did
// not answer, 3 for a Modbus exception, 5 for anything else.
int exitFor(uint32_t result);

// The library's text of a result code (RK_GetErrorText), in UTF-8.
std::string resultText(uint32_t result);

}  // namespace cli

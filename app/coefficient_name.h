// Where a new coefficient file of a sensor goes and what it is called.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace app {

struct CoefficientFileName {
  std::string dir;   // <dataDir><sensor number>
  std::string path;  // <dir>/DDMMYYYY_HHMM.cf
};

// dataDir ends with '/'. A sensor numbered 1234 on 9 December 2026 at 14:05
// gives <dataDir>1234 and <dataDir>1234/09122026_1405.cf.
CoefficientFileName coefficientFileName(std::string_view dataDir, int32_t sensorNumber,
                                        const std::tm &local);

}  // namespace app

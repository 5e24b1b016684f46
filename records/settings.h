// What the records take from the INI file (section RECORDS): who calibrates,
// at which workstation, and the tolerance of each channel. Every key has a
// default, and none is written back.
//
//   [RECORDS]
//   Operator=Иванов И. И.      ; default: the login name
//   Workstation=стенд 1        ; default: the computer's host name
//   ToleranceS=2               ; gap S: per cent of the reference gap ...
//   ToleranceSAbs=0.02         ; ... or mm, whichever is larger
//   ToleranceW=5               ; displacement W: per cent ...
//   ToleranceWAbs=0.5          ; ... or um
//   ToleranceV=5               ; velocity of an axis: per cent ...
//   ToleranceVAbs=0.1          ; ... or mm/s
//   ToleranceI=0.5             ; current output: per cent of the mode's span
#pragma once

#include <string>

#include "records/record.h"

namespace records {

// Channel families: gap S, displacement W, velocity of an axis (Z, X, Y),
// current output.
enum class Family { Gap, Displacement, Velocity, Current };

struct RecordSettings {
  std::string operatorName;
  std::string workstation;
  Tolerance gap{2.0, 0.02};
  Tolerance displacement{5.0, 0.5};
  Tolerance velocity{5.0, 0.1};
  Tolerance current{0.5, 0.0};

  const Tolerance &tolerance(Family f) const;
};

// Reads section RECORDS; a missing key, or one that is not a positive
// number (0 for the absolute parts), keeps its default.
RecordSettings readRecordSettings(const std::string &iniPath);

// "<program> <version of this build>", e.g. "sentune 0.1.0": who wrote a record.
std::string programText(const std::string &program);

// The login name of the user running the program, and the host name.
std::string loginName();
std::string hostName();

}  // namespace records

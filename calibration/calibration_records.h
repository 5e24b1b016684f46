// What the calibration dialogs put into calibration records: the reference
// module as the record names it, the moment of a reading, and the settings of
// the journal the dialogs were given (none: they record nothing).
#pragma once

#include <ctime>
#include <string>

#include "records/journal.h"
#include "records/record.h"

class TE140;

namespace calibration {

// The E-140 module in use: its name, serial number, rate and points per
// value; an "e140" reference without them when no module is acquiring.
records::Reference e140Reference(const TE140 *adc);

// "sentune <version>".
std::string sentuneProgram();

// A reading as left of `channel`, taken now.
records::Verification reading(const std::string &channel, double reference,
                              const std::string &source, double value);

}  // namespace calibration

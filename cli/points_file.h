// The points file of qvzctl calibrate: one calibration point a line, the
// numbers separated by a comma, a semicolon, a tab or blanks, with a decimal
// point. Channel S: reference gap (mm), gap voltage Us (V). Channel W:
// reference displacement (um), gap voltage Us (V), the sensor's displacement
// reading W (um) at that moment. Empty lines and text after '#' are skipped,
// and so is a first line that does not start with a number (a header).
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct PointRow {
  int line = 0;  // in the file, for messages
  float reference = 0;
  float voltage = 0;  // Us
  float reading = 0;  // W (channel W only)
};

// A number as the file holds it: a decimal point, no unit, nothing after it;
// nothing for any other text and for a value no float can hold.
std::optional<float> parseNumber(std::string_view text);

// The rows of a points file; on failure nothing, and `error` names the line.
// `columns` is 2 (S) or 3 (W). `names` names the columns in messages (by
// default those of a calibration's points: "эталон, Us" or "эталон, Us, W").
// A file of readings (verify) has two columns: reference and reading, read
// into `reference` and `voltage`.
std::optional<std::vector<PointRow>> readPoints(std::istream &in, int columns, std::string &error,
                                                std::string_view names = {});

}  // namespace cli

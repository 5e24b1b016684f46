/*
 * Reads calibration or verification points line by line: readPoints cuts comments and a trailing
 * CR, fieldsOf splits the line, and a first non-empty line whose first field is not a number is
 * skipped as a header. Each remaining line must hold exactly `columns` numbers, parsed by
 * parseNumber into reference, voltage and reading in that order. The first bad line ends the
 * reading, and its 1-based number goes into `error`.
 */
#include "cli/points_file.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cli {

namespace {

// The fields of a line: separated by commas, semicolons or tabs (blanks
// around a field dropped), or, in a line without any of them, by blanks.
std::vector<std::string> fieldsOf(const std::string &line) {
  // With marked separators, empty fields are kept, so "1,,2" has three fields and fails a
  // two-column count. In a blank-separated line, runs of blanks collapse.
  const bool marked = line.find_first_of(",;\t") != std::string::npos;
  const std::string_view separators = marked ? ",;\t" : " ";
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t to = line.find_first_of(separators, from);
    std::string field = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // Only spaces are trimmed; a tab is always a separator, since it makes the line marked.
    const size_t b = field.find_first_not_of(' ');
    field = b == std::string::npos ? std::string()
                                   : field.substr(b, field.find_last_not_of(' ') - b + 1);
    if (marked || !field.empty()) fields.push_back(field);
    if (to == std::string::npos) break;
    from = to + 1;
  }
  if (fields.size() == 1 && fields[0].empty()) fields.clear();
  return fields;
}

}  // namespace

std::optional<float> parseNumber(std::string_view text) {
  double v = 0;
  // from_chars takes no leading '+', so one is skipped; the text is read as a double, then
  // narrowed to float.
  const char *first = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated <= so that NaN fails too; infinities and values beyond the float range,
  // such as 1e40, give nothing.
  if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(v);
}

std::optional<std::vector<PointRow>> readPoints(std::istream &in, int columns, std::string &error,
                                                std::string_view names) {
  if (names.empty()) names = columns == 2 ? "эталон, Us" : "эталон, Us, W";
  std::vector<PointRow> rows;
  std::string line;
  bool first = true;
  for (int n = 1; std::getline(in, line); ++n) {
    // A '#' anywhere cuts the rest of the line, even in the middle of a field.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.empty()) continue;
    // Only the first non-empty line can be a header, and only its first field decides; a later
    // non-numeric line is an error.
    const bool header = first && !parseNumber(fields[0]);
    first = false;
    if (header) continue;
    if (static_cast<int>(fields.size()) != columns) {
      error = "строка " + std::to_string(n) + ": ожидается " + std::to_string(columns) +
              " числа (" + std::string(names) + "), а их " + std::to_string(fields.size());
      return std::nullopt;
    }
    PointRow row;
    row.line = n;
    // With two columns only reference and voltage are filled, and `reading` stays 0.
    float *targets[] = {&row.reference, &row.voltage, &row.reading};
    for (int i = 0; i < columns; ++i) {
      const auto v = parseNumber(fields[static_cast<size_t>(i)]);
      if (!v) {
        error = "строка " + std::to_string(n) + ": \"" + fields[static_cast<size_t>(i)] +
                "\" не число (десятичная точка, без единиц)";
        return std::nullopt;
      }
      *targets[i] = *v;
    }
    rows.push_back(row);
  }
  // Also reached when the file holds only a header, comments or empty lines.
  if (rows.empty()) error = "в файле нет ни одной точки";
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace cli

// A calibration record: what was calibrated on which sensor, by whom, against
// which reference, the points with what the sensor read before (as found),
// the tables as sent, and the readings taken once the new calibration was in
// force (as left), each judged against the channel's tolerance. The record is
// written once, complete but for the as-left readings, which are added later;
// the verdict follows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/json.h"

namespace records {

inline constexpr const char *kFormat = "sentune-calibration-record/1";

// What a record is of.
enum class Kind {
  Tables,         // S and/or W tables of a gap and vibration sensor, sent as "table.bin"
  CurrentOutput,  // the correction of current output 2
  Axis,           // one axis of a three-component sensor
};
const char *kindCode(Kind k);  // "tables", "current-output", "axis"
std::optional<Kind> kindFromCode(const std::string &code);

struct SensorInfo {
  int type = 0;  // sensor kind: 1 gap and vibration, 2 three-component
  int32_t number = 0;
  std::string firmware;  // "2.05"
  std::string port;      // "COM1"
  int baud = 0;
  int address = 0;
};

// A reference the calibration was made against. Kinds: "bench" (reference
// values set on the calibration stand, as given in the points), "e140" (the
// reference signal measured by an E-140 module), "operator" (values typed by
// the operator), "ammeter" (currents read on an ammeter and typed).
struct Reference {
  std::string kind;
  std::string module;  // e140: the module's name
  std::string serial;  // e140: its serial number
  double rateHz = 0;   // e140: sampling rate
  int points = 0;      // e140: samples a value is averaged over
};

// A point's or a reading's deviation is within tolerance when it is at most
// percent of the base (the reference, or the span where one is given) or
// `absolute` in the channel's unit, whichever is larger.
struct Tolerance {
  double percent = 0;
  double absolute = 0;
  double span = 0;  // > 0: per cent of this span (a current output's), else of the reference
};

struct Assessment {
  double deviation = 0;           // reading - reference, in the channel's unit
  std::optional<double> percent;  // deviation in per cent of the base; none for a base of 0
  double limit = 0;               // the largest deviation allowed
  bool within = false;
};
Assessment assess(const Tolerance &t, double reference, double reading);

struct Point {
  int n = 0;  // point number, from 1
  double reference = 0;
  std::string source;                    // a Reference kind
  std::optional<double> voltage;         // gap voltage Us, V
  bool voltageTyped = false;             // Us typed by the operator, not measured
  std::optional<double> referenceVolts;  // reference signal, V (RMS)
  std::optional<double> frequency;       // Hz
  std::optional<double> gap;             // the gap, mm, when the point was taken (W)
  std::optional<double> value;           // the point's ordinate where it is not the reference (Kw)
  std::optional<double> asFound;         // the sensor's reading then, with its old calibration
};

struct Coefficient {
  std::string name;
  double before = 0;
  std::optional<double> after;
};

// A table over a voltage range, as the graph draws it.
struct Curve {
  float minUs = 0;
  float maxUs = 0;
  std::vector<float> samples;
};

struct Graph {
  float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  Curve stored;                   // the table the sensor held before
  std::optional<Curve> computed;  // the new table
};

struct Channel {
  std::string name;  // "S", "W", "Z", "X", "Y", "I2"
  std::string unit;  // "mm", "um", "mm/s", "mA"
  Tolerance tolerance;
  std::vector<Point> points;
  std::vector<Coefficient> coefficients;
  std::optional<Graph> graph;
};

struct TableFile {
  std::string path;        // the coefficient file written
  std::string remoteName;  // "table.bin"
  uint64_t size = 0;
  uint16_t checksum = 0;   // of the file as sent (the link library's file checksum)
};

// Everything a record holds from the moment it is written.
struct Calibration {
  std::string number;
  std::string localTime;  // "2026-12-09T14:05:33+03:00"
  std::string utcTime;    // "2026-12-09T11:05:33Z"
  std::string operatorName;
  std::string workstation;
  std::string program;  // "sentune 0.1.0"
  SensorInfo sensor;
  Kind kind = Kind::Tables;
  std::vector<Reference> references;
  std::optional<TableFile> table;
  std::vector<Channel> channels;

  const Channel *channel(const std::string &name) const;
};

// A reading taken after the calibration was in force, against a reference.
struct Verification {
  std::string channel;
  std::string localTime;
  double reference = 0;
  std::string source;  // a Reference kind
  double reading = 0;
  std::optional<double> referenceVolts;
  std::optional<double> frequency;
};

struct Record {
  Calibration calibration;
  std::vector<Verification> asLeft;
};

enum class Verdict { Pending, Pass, Fail };
// "не определен" (no reading after the calibration yet), "годен", "не годен".
const char *verdictText(Verdict v);
const char *verdictCode(Verdict v);  // "pending", "pass", "fail"
// A channel passes when it has as-left readings and all of them are within
// its tolerance, and fails when one is not.
Verdict channelVerdict(const Record &r, const Channel &c);
// Fail when a channel fails, pass when every channel passes, else pending.
Verdict overallVerdict(const Record &r);

// The JSON document. The calibration's members come first and "asLeft" and
// "verdict" last, so that adding a reading rewrites only the end.
Json calibrationJson(const Calibration &c);
Json verificationJson(const Verification &v, const Calibration &c);
Json verdictJson(const Record &r);
std::string recordText(const Record &r);

// A record from its document; nothing (and `error`) for one that is not a
// record of this format.
std::optional<Record> recordFromJson(const Json &doc, std::string *error = nullptr);

}  // namespace records

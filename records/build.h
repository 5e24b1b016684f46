// Records made from what the device model holds: the sensor of a snapshot,
// and the channels of each kind of calibration with their points, what the
// sensor read at each point before (as found) and the graph of the tables.
#pragma once

#include <ctime>
#include <string>

#include "device/calibration_data.h"
#include "device/record.h"
#include "records/record.h"
#include "records/settings.h"

namespace records {

// The sensor as a snapshot shows it.
SensorInfo sensorInfo(const device::MeasurementRecord &rec);

// The head of a new record: kind, time, who and where, the program, the
// sensor; no number yet (RecordStore::create gives it).
Calibration startCalibration(Kind kind, const device::MeasurementRecord &rec,
                             const RecordSettings &settings, std::time_t now,
                             const std::string &program);

// Channel S of a tables record: the valid points of the S set with what the
// sensor read at each (cal.gapFound), the gain Ks2 before and after, and the
// graph of the table the sensor held (`before`) and the computed one.
Channel gapChannel(const device::CalibrationData &cal, const device::TableImage &before,
                   float ks2After, const Tolerance &t);
// Channel W likewise: reference displacements, the gap and Kw of each point,
// Kw2 before and after, the Kw tables.
Channel kwChannel(const device::CalibrationData &cal, const device::TableImage &before,
                  float kw2After, const Tolerance &t);

// The references of a tables record's points: the stand's gaps for S, and
// for W the module (when a point took its reference from it, described by
// `e140`) and/or the operator.
void addPointReferences(Calibration &c, const Reference &e140);

// Channel I2 of a current-output record: the nominal currents of the mode
// against the ammeter's readings (as found), gain and offset before and after.
struct CurrentCalibration {
  int mode = 0;  // 0 "4-20 мА", 1 "0-20 мА", 2 "0-24 мА"
  float low = 4, high = 20;             // nominal currents of the mode, mA
  float readingLow = 0, readingHigh = 0;  // the ammeter at the minimum and maximum, mA
  float gainBefore = 1, offsetBefore = 0;
  float gainAfter = 1, offsetAfter = 0;
};
Channel currentChannel(const CurrentCalibration &c, const Tolerance &t);

// Channel Z, X or Y of an axis record: the reference velocity (from a
// reference voltage at a frequency) against the axis's reading before the
// calibration, and its tare coefficient before and after.
struct AxisCalibration {
  std::string axis;  // "Z", "X", "Y"
  float referenceVelocity = 0;  // mm/s, as stored in the sensor
  float referenceVolts = 0;     // V
  float frequency = 0;          // Hz
  std::string source;           // "e140" or "operator"
  float readingBefore = 0;      // mm/s
  float tareBefore = 0, tareAfter = 0;
};
Channel axisChannel(const AxisCalibration &a, const Tolerance &t);

}  // namespace records

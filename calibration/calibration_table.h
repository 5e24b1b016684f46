// The calibration arithmetic over the device's calibration data: taking and
// clearing points, the computed tables sampled from the natural spline
// through them, and the look-up in the sensor's stored Kw table. Plain
// functions on memory, without widgets or the link: the device object holds
// the data (TQVZ2::calibration()), the caller passes what the sensor
// reported (a snapshot's gap and stored tables).
//
//   device::CalibrationData &cal = dev.calibration();
//   calibration::setCalPoint(cal, 2, 1.25, false, 1.0, rec.inputs.valueSZ);  // S point 2
//   calibration::setCalPoint(cal, 2, -1.0, false, 1.0, rec.inputs.valueSZ);  // cleared
//   const float kw = calibration::lookupKw(rec.tables, rec.inputs.voltageUs);
#pragma once

#include "device/calibration_data.h"
#include "device/register_map.h"

namespace calibration {

// Takes point `index` of the S set (kw false, 0-9) or the Kw set (kw true,
// 0-7) at voltage u, or clears it with u = -1.0, then rebuilds that set's
// computed table. An S point's ordinate is its own reference gap (y and gap
// are not used); a Kw point gets y as its coefficient and `gap` (the present
// valueSZ) as its ref, -1.0 when cleared. Refused (false; points and table
// unchanged) for an index outside the set, and for a point that would take
// part in the fit with a voltage or ordinate that is not a finite float, or
// with the voltage of another valid point of its set (two knots at one
// abscissa have no spline through them).
bool setCalPoint(device::CalibrationData &cal, int index, double u, bool kw, double y, float gap);

// Refits the natural spline through the valid points of the S set (kw false)
// or the Kw set and samples it into gapComputed or kwComputed: 750 samples
// between the lowest and the highest voltage, clamped to 0..6 (S) or 0..1000
// (Kw). One valid point: a flat table over 0..2.5 V. None: the no-curve
// marker in entry 0, the rest left as it was.
void buildTable(device::CalibrationData &cal, bool kw);

// Kw of the stored kwTable of `tables` at gap voltage u: the nearest sample
// inside kwTableMinUs..kwTableMaxUs, the first below it, the last from its
// top on; 1.0 where the sample is not positive.
float lookupKw(const device::TableImage &tables, float u);

}  // namespace calibration

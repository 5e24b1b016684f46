// The drawing of a calibration graph, without widgets: on a black field with a
// white grid of 5 x 6 cells, the table computed from the calibration points
// (red, while there is one), the table the sensor stores (green) and the
// valid points (white circles with a red rim). CGraph paints it on screen,
// the calibration certificate into its PDF page, with the same code.
#pragma once

#include <QPoint>
#include <QString>
#include <vector>

#include "device/calibration_data.h"

class QPainter;

namespace calibration {

// A table over a voltage range, as the graph reads it.
struct GraphTable {
  const float *minUs = nullptr;    // voltage of the first sample
  const float *maxUs = nullptr;    // voltage of the last sample
  const float *samples = nullptr;  // GraphSetup::sampleCount values
};

struct GraphSetup {
  float xMin = 0.0f;  // abscissa range of the field, V
  float xMax = 1.0f;
  float yMin = 0.0f;  // ordinate range of the field
  float yMax = 1.0f;
  GraphTable stored;    // green, always drawn
  GraphTable computed;  // red, drawn while samples[0] is not the no-curve marker
  int sampleCount = 0;
  const device::CalPoint *points = nullptr;  // the set's points
  bool eightPoints = false;                  // 8 points (Kw set), else 10 (S set)
};

// Room for the axis values: between the field and the abscissa values below
// it, and from the field's left edge to the right edge of the ordinate values.
inline constexpr int kLabelGap = 5;
inline constexpr int kOrdinateOffset = 10;

// A value on an axis, in device pixels from the top-left corner of a field of
// w x h device pixels.
struct AxisLabel {
  QString text;
  QPoint anchor;
  bool abscissa;  // true: centred below the anchor; false: right-aligned, baseline at it
};

// The six abscissa values (from xMin on, one per fifth) and the six ordinate
// values (from yMin on, one per sixth; yMax has none), "%.2g" each.
std::vector<AxisLabel> axisLabels(const GraphSetup &setup, int w, int h);

// Paints the field of w x h device pixels with its top-left corner at the
// painter's origin, in the painter's units: grid, tables and points, clipped
// to the field. The axis values are the caller's (axisLabels).
void paintGraphField(QPainter &p, const GraphSetup &setup, int w, int h);

}  // namespace calibration

/*
 * Paints the field of a calibration graph and places its axis values without any widget, so the
 * dialog and the certificate share the code. paintGraphField fills the field, then draws a dotted
 * inner grid with thick ends, the computed table, the stored table and the valid points. Values
 * map linearly from the setup's ranges onto w x h pixels, with y upward. axisLabels uses the same
 * ranges and field size for its anchors, so its caller must pass the w and h the field was painted
 * with.
 */
#include "calibration/graph_paint.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRect>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace calibration {

namespace {

constexpr int kColumns = 5;          // grid cells across
constexpr int kRows = 6;             // grid cells down
constexpr int kTick = 5;             // length of the thick grid ends, device pixels
constexpr int kPointRadius = 4;
// Pixel coordinates far beyond any screen; keeps wild samples drawable.
constexpr double kPixelLimit = 1.0e6;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// Conversion to a pixel coordinate by truncation toward zero.
int toPixel(double v) {
  // NaN goes to the far negative limit, where the clip hides it. The clamp keeps infinities and
  // huge values from overflowing the int conversion.
  if (std::isnan(v)) return static_cast<int>(-kPixelLimit);
  return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

QString format2g(float v) {
  char buf[32];
  // General format with two significant digits, as "%.2g": 2.5 gives "2.5", 6.0 gives "6", 0.1
  // gives "0.1".
  const auto r =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 2);
  return QString::fromLatin1(buf, r.ptr - buf);
}

// Every pointer and a positive count are required. A setup with null tables draws only its grid
// and points.
bool drawable(const GraphTable &t, int count) {
  return t.minUs && t.maxUs && t.samples && count > 0;
}

// The table's first and last samples sit at minUs and maxUs. For example, w = 480 over 0..2.5 V
// with minUs = 0.5 gives x0 = 96.
void drawTable(QPainter &p, const GraphSetup &s, const GraphTable &t, int w, int h) {
  const float xSpan = s.xMax - s.xMin;
  const double x0 = static_cast<float>(w * (*t.minUs - s.xMin) / xSpan);
  const double x1 = static_cast<float>(w * (*t.maxUs - s.xMin) / xSpan);
  const double step = (x1 - x0) / s.sampleCount;
  // Pixels per ordinate unit: h = 300 over 0..6 gives 50.
  const double scale = static_cast<float>(h / (s.yMax - s.yMin));
  QPolygon line(s.sampleCount);
  for (int m = 0; m < s.sampleCount; ++m) {
    // Adding 0.5 before truncation rounds non-negative values to the nearest pixel. The ordinate
    // is taken from h because pixel y grows downward.
    line.setPoint(m, toPixel(m * step + x0 + 0.5),
                  h - toPixel((t.samples[m] - s.yMin) * scale + 0.5));
  }
  p.drawPolyline(line);
}

}  // namespace

std::vector<AxisLabel> axisLabels(const GraphSetup &s, int w, int h) {
  std::vector<AxisLabel> labels;
  // Six abscissa and six ordinate values, twelve in all.
  labels.reserve(kColumns + 1 + kRows);
  for (int k = 0; k <= kColumns; ++k) {
    const float v = s.xMin + k * (s.xMax - s.xMin) / kColumns;
    // The abscissa anchors lie kLabelGap below the field, one at each fifth of w.
    labels.push_back({format2g(v), QPoint(toPixel(k * w / double(kColumns)), h + kLabelGap), true});
  }
  for (int l = 0; l < kRows; ++l) {
    const float v = s.yMin + l * (s.yMax - s.yMin) / kRows;
    // The ordinate anchors lie kOrdinateOffset left of the field, counted up from the bottom edge.
    labels.push_back(
        {format2g(v), QPoint(-kOrdinateOffset, h - toPixel(l * h / double(kRows))), false});
  }
  return labels;
}

void paintGraphField(QPainter &p, const GraphSetup &setup, int w, int h) {
  const GraphSetup &s = setup;
  p.save();
  // The clip keeps tables and points that run past the ranges inside the field.
  p.setClipRect(0, 0, w, h);
  p.fillRect(0, 0, w, h, kBlack);

  const QPen dotted(kWhite, 1, Qt::DotLine);
  const QPen thick(kWhite, 3, Qt::SolidLine, Qt::RoundCap);
  // Cell sizes are truncated to whole pixels: 480 / 5 gives 96, and 300 / 6 gives 50.
  const int sx = w / kColumns;
  const int sy = h / kRows;
  // Only the inner lines are drawn; the field's border has none.
  for (int i = 1; i < kColumns; ++i) {
    const int x = i * sx;
    p.setPen(dotted);
    p.drawLine(x, kTick, x, h - kTick);
    p.setPen(thick);
    p.drawLine(x, 0, x, kTick);
    p.drawLine(x, h - kTick, x, h);
  }
  for (int j = 1; j < kRows; ++j) {
    const int y = j * sy;
    p.setPen(dotted);
    p.drawLine(kTick, y, w - kTick, y);
    p.setPen(thick);
    p.drawLine(0, y, kTick, y);
    p.drawLine(w - kTick, y, w, y);
  }

  // Red first, green over it, the points over both.
  if (drawable(s.computed, s.sampleCount) && device::isComputed(s.computed.samples[0])) {
    // The computed table is drawn only while its first sample is not the no-curve marker, so an
    // uncomputed table never reaches drawTable.
    p.setPen(QPen(kRed, 2));
    drawTable(p, s, s.computed, w, h);
  }
  if (drawable(s.stored, s.sampleCount)) {
    p.setPen(QPen(kGreen, 2));
    drawTable(p, s, s.stored, w, h);
  }
  if (s.points) {
    p.setPen(QPen(kRed, 1));
    p.setBrush(kWhite);
    // The number of points read follows eightPoints, so the array behind points must hold at least
    // that many.
    const int count = s.eightPoints ? device::kKwPoints : device::kGapPoints;
    for (int i = 0; i < count; ++i) {
      const device::CalPoint &pt = s.points[i];
      // Unset or cleared points, with a negative ref or u, are skipped.
      if (pt.ref < 0.0f || pt.u < 0.0) continue;
      const int ex = toPixel(w * (pt.u - s.xMin) / (s.xMax - s.xMin) + 0.5);
      const int ey = h - toPixel(h * (pt.y - s.yMin) / (s.yMax - s.yMin) + 0.5);
      // The corners are inclusive, so each circle spans from ex - 4 to ex + 3: 8 pixels across.
      p.drawEllipse(QRect(QPoint(ex - kPointRadius, ey - kPointRadius),
                          QPoint(ex + kPointRadius - 1, ey + kPointRadius - 1)));
    }
  }
  p.restore();
}

}  // namespace calibration

/*
 * Builds the GraphSetup for the S and W dialogs and implements CGraph. The setups point into the
 * caller's calibration data and record, so setup() copies only the pointers and asks for a
 * repaint. CGraph reserves room around the field for the axis values and paints the field in
 * device pixels through paintGraphField. It then draws the values in widget coordinates at the
 * anchors axisLabels gives for the same field size.
 */
#include "calibration/graph.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/custom_widget.h"

namespace calibration {

GraphSetup gapGraph(const device::CalibrationData &cal, const device::MeasurementRecord &record) {
  const device::TableTail &tail = record.tables.tableTail;
  // The fields in order are: the abscissa range, the ordinate range, the stored table, the
  // computed table, the sample count, the points, and false for the 10-point S set.
  return {0.0f,
          2.5f,
          0.0f,
          6.0f,
          {&tail.gapTableMinUs, &tail.gapTableMaxUs, record.tables.gapTable.data()},
          {&cal.gapComputedMinUs, &cal.gapComputedMaxUs, cal.gapComputed.data()},
          device::kTableSize,
          cal.gapPoints.data(),
          false};
}

GraphSetup kwGraph(const device::CalibrationData &cal, const device::MeasurementRecord &record) {
  const device::TableTail &tail = record.tables.tableTail;
  // true selects the 8-point Kw set.
  return {0.5f,
          2.0f,
          0.1f,
          5.1f,
          {&tail.kwTableMinUs, &tail.kwTableMaxUs, record.tables.kwTable.data()},
          {&cal.kwComputedMinUs, &cal.kwComputedMaxUs, cal.kwComputed.data()},
          device::kTableSize,
          cal.kwPoints.data(),
          true};
}

CGraph::CGraph(QWidget *parent) : QWidget(parent) {}

void CGraph::setup(const GraphSetup &setup) {
  setup_ = setup;
  update();
}

QRect CGraph::plotRect() const {
  const QFontMetrics fm(font());
  int labelWidth = 0;
  QString last;
  // A 1 x 1 field is asked for only to get the texts; their anchors are ignored here.
  for (const AxisLabel &l : axisLabels(setup_, 1, 1)) {
    if (l.abscissa) {
      last = l.text;
    } else {
      // The widest ordinate value sets the room on the left.
      labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.text));
    }
  }
  const int left = kOrdinateOffset + labelWidth + 2;
  // The last abscissa value is centred on the field's right edge, so half its width is kept free
  // to the right.
  const int right = (fm.horizontalAdvance(last) + 1) / 2 + 1;
  const int bottom = kLabelGap + fm.height() + 1;
  // The extent never drops below 1 pixel, even in a widget smaller than the margins.
  return QRect(left, 0, std::max(1, width() - left - right), std::max(1, height() - bottom));
}

void CGraph::paintEvent(QPaintEvent *) {
  const QRect plot = plotRect();
  const qreal dpr = devicePixelRatioF();
  // The field's size in device pixels: a 400 x 300 field at a ratio of 1.5 gives 600 x 450.
  const int w = qRound(plot.width() * dpr);
  const int h = qRound(plot.height() * dpr);
  const GraphSetup &s = setup_;

  QPainter p(this);
  p.save();
  p.translate(plot.topLeft());
  p.scale(1.0 / dpr, 1.0 / dpr);  // from here on, device pixels of the field
  paintGraphField(p, s, w, h);
  p.restore();

  // The values around the field, in the widget's own coordinates and font.
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(font());
  for (const AxisLabel &l : axisLabels(s, w, h)) {
    // The anchors are in device pixels and are divided back into widget units.
    const QPoint at =
        plot.topLeft() + QPoint(qRound(l.anchor.x() / dpr), qRound(l.anchor.y() / dpr));
    const int width = fm.horizontalAdvance(l.text);
    if (l.abscissa) {
      // An abscissa value is centred, with its top at the anchor. An ordinate value is
      // right-aligned, with its baseline at the anchor.
      p.drawText(at.x() - width / 2, at.y() + fm.ascent(), l.text);
    } else {
      p.drawText(at.x() - width, at.y(), l.text);
    }
  }
}

void registerGraph() {
  // The factory creates each CGraph with the parent it is given.
  ui::registerWidget("CGraph", [](QWidget *parent) -> QWidget * { return new CGraph(parent); });
}

}  // namespace calibration

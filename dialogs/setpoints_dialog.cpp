/*
 * CChUst edits a device's setpoints. Its members hold the values: setFrom fills them from a
 * configuration block, setpoints() packs them back, and exchangeFields moves them to and from the
 * controls within their bounds. onInit fills the two current-mode lists and then runs
 * FieldDialog::onInit. It then attaches a tooltip to the full-scale field, with text from
 * setpointTip for the device's live sensor kind and current range. Every mouse event in the
 * dialog's widget tree is relayed to that tooltip. Typing in the full-scale field reads the fields
 * back and refreshes the tip.
 */
#include "dialogs/setpoints_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include "dialogs/field_bounds.h"
#include "dialogs/setpoint_tip.h"
#include "resources/settings_dialogs.h"
#include "resources/strings.h"

namespace dialogs {

using namespace resources;

namespace {

// Items of both mode lists in row order; fx.list exchanges the selected row with dacMode1 and
// dacMode2, from 0 to kLastDacMode.
constexpr const char *kModes[] = {"4-20 мА", "0-20 мА", "0-24 мА"};

// Only these event types are relayed to the tooltip; all others pass straight on.
bool isMouseEvent(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove || t == QEvent::Wheel;
}

}  // namespace

CChUst::CChUst(QWidget *parent, const device::TQVZ2 &device)
    : FieldDialog(kSetpointsDialog, parent), device_(device) {}

void CChUst::setFrom(const device::ConfigBlock &c) {
  warn1 = c.warn1;
  alarm1 = c.alarm1;
  warn2 = c.warn2;
  alarm2 = c.alarm2;
  warn3 = c.warn3;
  alarm3 = c.alarm3;
  alarmSamples = c.alarmSamples;
  minValue = c.minValue;
  maxValue = c.maxValue;
  fullScaleValue = c.fullScaleValue;
  dacMode1 = dacModeRow(c.dacMode1);
  dacMode2 = dacModeRow(c.dacMode2);
  averagingSamples = c.averagingSamples;
}

device::Setpoints CChUst::setpoints() const {
  // Same field order as setFrom; the two mode rows go out as their row numbers cast to float.
  return {warn1,
          alarm1,
          warn2,
          alarm2,
          warn3,
          alarm3,
          alarmSamples,
          minValue,
          maxValue,
          fullScaleValue,
          static_cast<float>(dacMode1),
          static_cast<float>(dacMode2),
          averagingSamples};
}

void CChUst::exchangeFields(FieldExchange &fx) {
  using namespace bounds;
  fx.field(kWarn1Edit, warn1, kSetpoint.lo, kSetpoint.hi);
  fx.field(kAlarm1Edit, alarm1, kSetpoint.lo, kSetpoint.hi);
  fx.field(kWarn3Edit, warn3, kSetpoint.lo, kSetpoint.hi);
  fx.field(kWarn2Edit, warn2, kSetpoint.lo, kSetpoint.hi);
  fx.field(kAlarm2Edit, alarm2, kSetpoint.lo, kSetpoint.hi);
  fx.field(kAlarm3Edit, alarm3, kSetpoint.lo, kSetpoint.hi);
  fx.field(kAlarmSamplesEdit, alarmSamples, kAlarmSamples.lo, kAlarmSamples.hi);
  // Minimum and maximum value take no bounds.
  fx.field(kMinValueEdit, minValue);
  fx.field(kMaxValueEdit, maxValue);
  fx.field(kFullScaleEdit, fullScaleValue, kFullScale.lo, kFullScale.hi);
  fx.list(kDacMode1List, dacMode1, 0, kLastDacMode);
  fx.list(kDacMode2List, dacMode2, 0, kLastDacMode);
  fx.field(kAveragingEdit, averagingSamples, kAveragingSamples.lo, kAveragingSamples.hi);
  // The labels follow the device's live sensor kind on every exchange, not only at opening.
  loadLabels(device_.snapshot().sensorKind());
}

void CChUst::loadLabels(int kind) {
  int first = 0;
  // Kind 1 takes one set of six names, kinds 2 and 3 another; each set is six consecutive string
  // ids starting at first.
  if (kind == 1) {
    first = kStrSetpointName1;
  } else if (kind == 2 || kind == 3) {
    first = kStrSetpointName2;
  } else {
    return;  // no sensor: the labels stay as they are
  }
  for (int i = 0; i < 6; ++i)
    setItemText(kSetpointLabelFirst + i, loadString(first + i));
}

QString CChUst::tipFor(float v) const {
  const device::MeasurementRecord snap = device_.snapshot();
  // The range comes from dacMode2 in the device snapshot's configuration, not from the dialog's
  // member, so a mode chosen but not yet applied does not change the tip.
  const CurrentRange range = currentRange(dacModeRow(snap.config.dacMode2));
  return QString::fromStdString(setpointTip(snap.sensorKind(), range, v));
}

void CChUst::onInit() {
  // The lists get their items before FieldDialog::onInit runs.
  for (int id : {kDacMode1List, kDacMode2List}) {
    if (auto *list = control<QComboBox>(id)) {
      for (const char *mode : kModes)
        list->addItem(QString::fromUtf8(mode));
    }
  }
  FieldDialog::onInit();

  tip_ = new ToolTip(this);
  // The tip's maximum width is the pixel width of the reference text in the tip window's own font.
  const QFontMetrics metrics(tip_->tipWindow()->font());
  tip_->setMaxTipWidth(metrics.horizontalAdvance(QString::fromUtf8(
      kTipWidthReference.data(), static_cast<qsizetype>(kTipWidthReference.size()))));
  QWidget *tool = item(kFullScaleEdit);
  const QString text = tipFor(fullScaleValue);
  tip_->addTool(tool, text);
  tip_->activate(true);
  tip_->updateTipText(tool, text);
  relayMouseFrom(this);
}

// Every mouse event of the dialog and its controls reaches the tooltip
// first, as it would through the dialog's message loop.
void CChUst::relayMouseFrom(QWidget *w) {
  // Mouse tracking makes moves without a pressed button reach the filter as well.
  w->setMouseTracking(true);
  w->installEventFilter(this);
  for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    // Child widgets that are windows of their own are left out.
    if (!child->isWindow()) relayMouseFrom(child);
  }
}

bool CChUst::eventFilter(QObject *watched, QEvent *event) {
  // tip_ is null until onInit has made it, so earlier events are not relayed.
  if (tip_ && watched->isWidgetType() && isMouseEvent(event->type())) {
    tip_->relayEvent(static_cast<QWidget *>(watched), event);
  }
  // Relaying never consumes an event; the base filter still decides.
  return FieldDialog::eventFilter(watched, event);
}

void CChUst::onCommand(int id, ui::Notification n) {
  // Only the user's typing counts: the exchange below rewrites the field
  // itself, and so does the opening.
  if (id == kFullScaleEdit && n == ui::Notification::Changed && !exchanging() && tip_) {
    // A failing field shows its message here too; the write-back then puts
    // back what the members hold, undoing this keystroke if an earlier field
    // failed.
    updateData(Direction::FromControls);
    // The value just read from the field, kept before the write-back.
    const float v = fullScaleValue;
    updateData(Direction::ToControls);
    tip_->updateTipText(item(kFullScaleEdit), tipFor(v));
    return;
  }
  FieldDialog::onCommand(id, n);
}

}  // namespace dialogs

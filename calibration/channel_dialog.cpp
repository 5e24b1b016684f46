/*
 * Runs a channel calibration dialog against a device snapshot: a timer refreshes the snapshot
 * while the worker is free, redraws the graph when the sensor's stored tables change and then
 * calls tick(). Helpers write gain coefficients from typed entries and record one verification per
 * pending flag to the journal. Other helpers show typed marks, unavailable values and refusal
 * texts for rejected points.
 */
#include "calibration/channel_dialog.h"

#include "calibration/calibration_records.h"
#include "calibration/channel_rules.h"
#include "dialogs/numeric_edit.h"
#include "resources/calibration_points.h"

namespace calibration {

ChannelDialog::ChannelDialog(const ui::DialogTemplate &tmpl, device::TQVZ2 &dev, int graphId,
                             GraphOf graphOf, QWidget *parent)
    : ui::Dialog(tmpl, parent),
      dev_(dev),
      record_(dev.snapshot()),
      graph_(control<CGraph>(graphId)),
      storedTables_(record_.tables) {
  // The graph is set up once from the calibration data and the first snapshot; later refreshes in
  // onTimer only call update().
  graph_->setup(graphOf(dev_.calibration(), record_));
}

void ChannelDialog::onInit() {
  setTimer(kTimer, kTimerPeriodMs);
}

void ChannelDialog::onTimer(int id) {
  if (id != kTimer || dev_.workerState() != device::TQVZ2::Free) return;
  dev_.snapshot(record_);
  // With a negative port the fresh snapshot is left unused: no redraw and no tick().
  if (record_.port < 0) return;
  if (storedTables_.changed(record_.tables)) graph_->update();
  tick();
}

void ChannelDialog::showUnavailable(std::initializer_list<dialogs::CEdit1 *> edits) {
  for (dialogs::CEdit1 *e : edits) {
    e->setText(QStringLiteral("*****"));
    e->setState(dialogs::EntryState::Idle);
  }
}

void ChannelDialog::takeGain(dialogs::CEdit1 *gainEdit, dialogs::CEdit1 *valueEdit, float gain,
                             float reading, uint32_t (device::TQVZ2::*write)(float)) {
  // A typed coefficient is written as is; a typed true value instead derives one from the current
  // gain and reading. When both were entered, both are written in that order.
  if (const std::optional<float> k = gainEdit->takeEntered()) {
    (dev_.*write)(*k);
    coefficientWritten_ = true;
  }
  if (const std::optional<float> truth = valueEdit->takeEntered()) {
    if (const std::optional<float> k = correctedGain(gain, *truth, reading)) {
      (dev_.*write)(*k);
      coefficientWritten_ = true;
    }
  }
}

void ChannelDialog::recordVerification(bool &pending, const std::string &channel,
                                       double reference, const std::string &source,
                                       double value) {
  if (!pending || !record_.online) return;
  // The flag is cleared even without a journal, so a verification is recorded at most once per
  // pending request; while offline it stays pending.
  pending = false;
  if (journal_) {
    journal_->verify(record_.config.sensorNumber, reading(channel, reference, source, value));
  }
}

void ChannelDialog::markTyped(dialogs::CEdit1 *edit, int markId) {
  connect(edit, &dialogs::CEdit1::entryStateChanged, this,
          [this, edit, markId](dialogs::EntryState state) {
            // Any state other than Entered clears the mark.
            const QString mark = state == dialogs::EntryState::Entered
                                     ? QString::fromUtf8(resources::kTypedMark)
                                     : QString();
            setItemText(markId, mark);
            edit->setAccessibleDescription(mark);
          });
}

void ChannelDialog::showRefusal(const QString &why) {
  setItemText(resources::kPointRefusal, why);
}

void ChannelDialog::showRefusal(std::span<const device::CalPoint> points, int index, double u) {
  showRefusal(
      voltageTaken(points, index, u)
          ? QString::fromUtf8(resources::kRefusedSameVoltage).arg(dialogs::formatValue("%.3f", u))
          : QString::fromUtf8(resources::kRefusedNotFinite));
}

}  // namespace calibration

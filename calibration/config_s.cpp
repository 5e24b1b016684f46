/*
 * Runs the calibration dialog for the gap channel S. onInit sets the edit ranges, hooks the
 * reference edit and labels the stored points. onCommand sends clicks on a point's take or clear
 * button to pointCommand before the base dialog sees them. tick runs repeatedly: it refreshes the
 * live Us, ks2 and S from record_, lets takeGain act on a typed gain or gap, records a
 * verification after a reference was entered, and shows the percent error. The points live in
 * dev_.calibration().gapPoints, which the graph also reads, so the graph is repainted after each
 * point change.
 */
#include "calibration/config_s.h"

#include "calibration/calibration_table.h"
#include "calibration/channel_rules.h"
#include "dialogs/numeric_edit.h"
#include "resources/calibration_points.h"
#include "resources/gap_calibration_dialog.h"

namespace calibration {

namespace {

using namespace resources;

}  // namespace

CConfigS::CConfigS(device::TQVZ2 &dev, QWidget *parent)
    : ChannelDialog(kGapCalibrationDialog, dev, kGapGraph, gapGraph, parent),
      us_(control<dialogs::CEdit1>(kGapUs)),
      ks2_(control<dialogs::CEdit1>(kGapKs2)),
      gap_(control<dialogs::CEdit1>(kGapValue)),
      reference_(control<dialogs::CEdit1>(kGapReference)) {}

void CConfigS::onInit() {
  ChannelDialog::onInit();
  // The reference and gap ranges match the graph's ordinate (0..6), and the Us range matches its
  // abscissa (0..2.5 V), as gapGraph sets them.
  reference_->setRange(0.0f, 6.0f);
  us_->setRange(0.0f, 2.5f);
  gap_->setRange(0.0f, 6.0f);
  // The range starts just above zero, so a gain of 0 lies outside it.
  ks2_->setRange(0.000001f, 1000000.0f);
  markTyped(us_, kUsTyped);
  // A reference gap confirmed with Enter is a verification of the sensor's
  // present calibration against the stand.
  connect(reference_, &dialogs::CEdit1::entryStateChanged, this, [this](dialogs::EntryState s) {
    // Only Entered sets the flag, and other states leave it as it is. tick clears it whenever the
    // reference is not positive.
    if (s == dialogs::EntryState::Entered) verifyPending_ = true;
  });
  const auto &points = dev_.calibration().gapPoints;
  for (int i = 0; i < kGapPointCount; ++i) {
    // A point with a negative ref is unset, and its label keeps whatever text the template gave
    // it.
    if (points[i].ref >= 0.0f)
      setItemText(kGapPointRef0 + i, dialogs::formatValue("S=%.3f", points[i].ref));
  }
  showPointVoltages();
}

void CConfigS::onCommand(int id, ui::Notification n) {
  // Only clicks reach pointCommand. Other notifications, and clicks on ids outside both point
  // ranges, go to ui::Dialog::onCommand.
  if (n == ui::Notification::Clicked && pointCommand(id)) return;
  ui::Dialog::onCommand(id, n);
}

bool CConfigS::pointCommand(int id) {
  // Take buttons are consecutive ids from kGapTake0, so with kGapTake0 = T, the id T + 3 gives i =
  // 3. Clear buttons are laid out the same way from kGapClear0.
  int i = id - kGapTake0;
  double u = us_->value();  // the live voltage, or one the user typed and entered
  if (i < 0 || i >= kGapPointCount) {
    i = id - kGapClear0;
    // A clear is passed on as a take with voltage -1.
    u = -1.0;
    if (i < 0 || i >= kGapPointCount) return false;
  }
  // false and 1.0 are the arguments the S set uses; the W dialog passes true and a computed
  // coefficient here. valueSZ is the S reading at the moment of the press.
  if (setCalPoint(dev_.calibration(), i, u, false, 1.0, record_.inputs.valueSZ)) {
    // What the sensor read at this gap with its present table: as found.
    device::PointFound &found = dev_.calibration().gapFound[static_cast<size_t>(i)];
    // Resetting the record stops fields from an earlier take of this point from surviving into the
    // new one.
    found = {};
    found.reading = record_.inputs.valueSZ;
    found.reference = dev_.calibration().gapPoints[static_cast<size_t>(i)].ref;
    // The voltage counts as typed when the Us edit is in the Entered state, that is, when the
    // entered value rather than the live one was used.
    found.voltageTyped = us_->state() == dialogs::EntryState::Entered;
    showRefusal(QString());
  } else {  // at another point's voltage, or not a number
    // This overload explains the refusal from the points, the index and the voltage. The empty
    // text in the other branch clears any earlier message.
    showRefusal(dev_.calibration().gapPoints, i, u);
  }
  showPointVoltages();
  graph_->update();
  // A take or clear id always returns true, even when refused, so onCommand does not pass it on.
  return true;
}

void CConfigS::tick() {
  const device::InputBlock &in = record_.inputs;
  const float ks2 = record_.tables.tableTail.ks2;
  if (record_.online) {
    us_->SetValue(in.voltageUs, true, false, "%.3f");
    ks2_->SetValue(ks2, true, false);
    gap_->SetValue(in.valueSZ, true, false, "%.3f");
    // takeGain gets the gain edit, the gap edit, the present ks2 and S, and the method that writes
    // ks2 to the sensor.
    takeGain(ks2_, gap_, ks2, in.valueSZ, &device::TQVZ2::writeKs2);
  } else {
    // Offline, the three edits are marked unavailable rather than left showing stale values.
    showUnavailable({us_, ks2_, gap_});
  }
  showPointVoltages();
  // A verification is recorded only against a positive reference.
  if (reference_->value() > 0.0f) {
    recordVerification(verifyPending_, "S", reference_->value(), "bench", in.valueSZ);
  } else {
    verifyPending_ = false;  // a gap of 0 has no error to show
  }
  // The error is computed only while online; offline its label is emptied.
  const std::optional<float> error =
      record_.online ? gapErrorPercent(in.valueSZ, reference_->value()) : std::nullopt;
  setItemText(kGapError, error ? dialogs::formatValue("%.2f", *error) : QString());
}

void CConfigS::showPointVoltages() {
  const auto &points = dev_.calibration().gapPoints;
  for (int i = 0; i < kGapPointCount; ++i) {
    // A point is valid only when both ref and u are non-negative. A cleared point gets an empty
    // label.
    const bool valid = points[i].ref >= 0.0f && points[i].u >= 0.0;
    setItemText(kGapPointU0 + i, valid ? dialogs::formatValue("U=%.3f", points[i].u) : QString());
  }
}

}  // namespace calibration

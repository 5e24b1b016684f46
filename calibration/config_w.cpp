/*
 * Runs the calibration dialog for the vibration channel W. On each tick, followReference derives
 * the reference displacement D from the reference voltage and the chosen frequency. The voltage
 * comes from the TE140 module, or is the one entered, and adc_ may be null. tick then shows live
 * values, records verifications, shows the percent error, and enables recompute only while
 * kw2FromReference yields a gain. A take click turns the present Us, the stored Kw there, D and
 * the W reading into the point's coefficient through kwPointCoefficient, and stores it with
 * setCalPoint. A clear click stores the voltage -1. The points in dev_.calibration().kwPoints are
 * shared with the graph, which is repainted after each change.
 */
#include "calibration/config_w.h"

#include <cmath>

#include "adc/te140.h"
#include "calibration/calibration_table.h"
#include "calibration/channel_rules.h"
#include "dialogs/numeric_combo.h"
#include "dialogs/numeric_edit.h"
#include "resources/calibration_points.h"
#include "resources/kw_calibration_dialog.h"

namespace calibration {

namespace {

using namespace resources;
using dialogs::EntryState;

}  // namespace

CConfigW::CConfigW(device::TQVZ2 &dev, const TE140 *adc, QWidget *parent)
    : ChannelDialog(kKwCalibrationDialog, dev, kKwGraph, kwGraph, parent),
      adc_(adc),
      referenceVolts_(control<dialogs::CEdit1>(kKwReferenceVolts)),
      frequency_(control<dialogs::CComboF>(kKwFrequency)),
      w_(control<dialogs::CEdit1>(kKwValue)),
      us_(control<dialogs::CEdit1>(kKwUs)),
      kw2_(control<dialogs::CEdit1>(kKwKw2)) {}

void CConfigW::onInit() {
  ChannelDialog::onInit();
  referenceVolts_->setRange(0.1f, 10.0f);
  kw2_->setRange(0.1f, 10.0f);
  us_->setRange(0.0f, 2.5f);
  w_->setRange(0.0f, 1000.0f);
  // The list offers 40, 160 and 700 Hz. The range lets other values through, up to 10 kHz.
  frequency_->setRange(1.0f, 10000.0f);
  frequency_->addItems({QStringLiteral("40"), QStringLiteral("160"), QStringLiteral("700")});
  // 160 Hz is preselected, so D can be computed before the user touches the frequency.
  frequency_->SetValue(160.0f);
  markTyped(us_, kUsTyped);
  markTyped(referenceVolts_, kKwReferenceTyped);
  // A reference voltage confirmed with Enter (the module's value as shown,
  // or one typed) is a verification of the sensor's present calibration.
  connect(referenceVolts_, &dialogs::CEdit1::entryStateChanged, this,
          [this](dialogs::EntryState s) {
            if (s == dialogs::EntryState::Entered) verifyPending_ = true;
          });
  const auto &points = dev_.calibration().kwPoints;
  for (int i = 0; i < kKwPointCount; ++i) {
    // A point with a non-negative ref shows that ref, to two decimals, in its gap label. Unset
    // points keep the template text.
    if (points[i].ref >= 0.0f)
      setItemText(kKwPointGap0 + i, dialogs::formatValue("%.2f", points[i].ref));
  }
  showPoints();
}

void CConfigW::onCommand(int id, ui::Notification n) {
  if (n == ui::Notification::Clicked) {
    // Point buttons are tried first, then recompute. Any other click falls through to the base
    // dialog.
    if (pointCommand(id)) return;
    if (id == kKwRecompute) {
      recompute();
      return;
    }
  }
  ui::Dialog::onCommand(id, n);
}

bool CConfigW::pointCommand(int id) {
  // i exists only inside this branch. The clear branch uses its own j, offset from kKwClear0.
  if (const int i = id - kKwTake0; i >= 0 && i < kKwPointCount) {
    const float u = us_->value();  // the live voltage, or one the user typed and entered
    // lookupKw gives the stored table's Kw at the point's voltage. Together with D and the W
    // reading it yields the coefficient that would make W read D. An empty result refuses the take
    // and leaves the points untouched.
    const std::optional<double> k = kwPointCoefficient(
        lookupKw(record_.tables, u), referenceDisplacement_, record_.inputs.valueWX);
    if (!k) {
      showRefusal(QString::fromUtf8(kRefusedNoReference));
      return true;
    }
    // Refused at another point's voltage, or for a value that is no number.
    if (!setCalPoint(dev_.calibration(), i, u, true, *k, record_.inputs.valueSZ)) {
      // setCalPoint was called with true (a Kw point) and the coefficient *k. A false return means
      // nothing was stored.
      showRefusal(dev_.calibration().kwPoints, i, u);
      return true;
    }
    // What the sensor read at this gap against the reference: as found.
    device::PointFound &found = dev_.calibration().kwFound[static_cast<size_t>(i)];
    // The record is reset so that values from an earlier take of this point do not survive.
    found = {};
    found.reading = record_.inputs.valueWX;
    // D is held as a double and stored narrowed to float.
    found.reference = static_cast<float>(referenceDisplacement_);
    found.referenceVolts = referenceVolts_->value();
    found.frequency = frequency_->value();
    found.voltageTyped = us_->state() == EntryState::Entered;
    // Each of the two voltages counts as typed when its edit is in the Entered state.
    found.referenceTyped = referenceVolts_->state() == EntryState::Entered;
    showRefusal(QString());
    // The gap label is rewritten from the ref the point now holds after setCalPoint.
    setItemText(kKwPointGap0 + i, dialogs::formatValue("%.2f", dev_.calibration().kwPoints[i].ref));
  } else if (const int j = id - kKwClear0; j >= 0 && j < kKwPointCount) {
    showRefusal(QString());
    // The return value is not checked, and the label is emptied in any case.
    setCalPoint(dev_.calibration(), j, -1.0, true, 1.0, record_.inputs.valueSZ);
    setItemText(kKwPointGap0 + j, QString());
  } else {
    // Ids outside both ranges are left to onCommand.
    return false;
  }
  showPoints();
  graph_->update();
  return true;
}

void CConfigW::recompute() {
  // The gain is derived from the stored kw2, D and W, and is written only when the helper yields
  // one. tick enables the button with the same test, so a click that writes nothing can only come
  // from a tick that saw different values.
  const std::optional<float> kw2 = kw2FromReference(record_.tables.tableTail.kw2,
                                                    referenceDisplacement_, record_.inputs.valueWX);
  if (kw2) dev_.writeKw2(*kw2);
}

void CConfigW::tick() {
  if (record_.online) {
    showLive();
    takeGain(kw2_, w_, record_.tables.tableTail.kw2, record_.inputs.valueWX,
             &device::TQVZ2::writeKw2);
  } else {
    showUnavailable({us_, kw2_, w_});
    // Offline, the two plain labels show asterisks and the edits are marked unavailable.
    setItemText(kKwGap, QStringLiteral("*****"));
    setItemText(kKwUw, QStringLiteral("*****"));
  }
  // followReference runs before D is read, so d belongs to this tick.
  followReference();
  const double d = referenceDisplacement_;
  if (d > 0.0) {
    // The module's value confirmed as it stood counts as the module's.
    const bool fromModule = lastAdcVolts_ > 0.0 &&
                            std::abs(referenceVolts_->value() - lastAdcVolts_) < 0.00005;
    // The entered reference counts as the module's when lastAdcVolts_ is positive and the edit
    // lies within 0.00005 V of it. For example, 1.2000 against 1.20003 differs by 0.00003 and
    // counts; 1.2001 does not. A missing module leaves lastAdcVolts_ at -1, so the reference
    // counts as the operator's.
    recordVerification(verifyPending_, "W", d, fromModule ? "e140" : "operator",
                       record_.inputs.valueWX);
  } else {
    verifyPending_ = false;
  }
  // The D label is empty while D is negative. A D of 0 is shown as "0.0".
  setItemText(kKwReferenceUm, d >= 0.0 ? dialogs::formatValue("%.1f", d) : QString());
  // The error is computed only while online.
  const std::optional<double> error =
      record_.online ? displacementErrorPercent(record_.inputs.valueWX, d) : std::nullopt;
  setItemText(kKwError, error ? dialogs::formatValue("%.2f", *error) : QString());
  showPoints();
  // The button is enabled only online and only while kw2FromReference yields a value for this
  // tick's D.
  enableItem(kKwRecompute, record_.online && kw2FromReference(record_.tables.tableTail.kw2, d,
                                                              record_.inputs.valueWX));
}

void CConfigW::showLive() {
  const device::InputBlock &in = record_.inputs;
  us_->SetValue(in.voltageUs, true, false, "%.3f");
  kw2_->SetValue(record_.tables.tableTail.kw2, true, false);
  w_->SetValue(in.valueWX, true, false, "%.1f");
  setItemText(kKwGap, dialogs::formatValue("%.3f", in.valueSZ));
  // Uw is shown scaled by 1000, so 0.01234 appears as "12.34".
  setItemText(kKwUw, dialogs::formatValue("%.2f", 1000.0f * in.voltageUw));
}

void CConfigW::followReference() {
  double adcVolts = 0.0;
  // A null adc_ counts as unavailable without calling the module. Otherwise GetReference's result
  // decides, and it fills adcVolts.
  const bool available = adc_ && adc_->GetReference(adcVolts);
  // An unsuccessful call may have written into adcVolts, so it is forced back to 0.
  if (!available) adcVolts = 0.0;
  // -1 marks "no module value", and tick then sees fromModule as false.
  lastAdcVolts_ = available ? adcVolts : -1.0;
  if (available || referenceVolts_->state() == EntryState::Entered) {
    // A voltage the user typed and entered stays in force over the module's.
    referenceVolts_->SetValue(static_cast<float>(adcVolts), true, false, "%.4f");
    // D is recomputed from the edit's value and the frequency on every tick, so changing the
    // frequency alone changes D.
    referenceDisplacement_ =
        calibration::referenceDisplacement(referenceVolts_->value(), frequency_->value());
  } else if (referenceVolts_->state() == EntryState::Idle) {
    // Idle with no module value clears the edit and D. In any other state, the text and D stay as
    // the last tick left them.
    referenceVolts_->setText(QString());
    referenceDisplacement_ = -1.0;
  }
}

void CConfigW::showPoints() {
  const auto &points = dev_.calibration().kwPoints;
  for (int i = 0; i < kKwPointCount; ++i) {
    const bool valid = points[i].ref >= 0.0f && points[i].u >= 0.0;
    setItemText(kKwPointU0 + i, valid ? dialogs::formatValue("U=%.3f", points[i].u) : QString());
    // The K label shows the point's stored coefficient y.
    setItemText(kKwPointK0 + i, valid ? dialogs::formatValue("K=%.3f", points[i].y) : QString());
  }
}

}  // namespace calibration

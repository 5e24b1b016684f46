/*
 * Runs the three-axis calibration dialog on a 100 ms tick. While the device is free and its port
 * open, each tick takes a snapshot and writes the voltage and tare entries committed in the edits.
 * It then shows what the sensor holds, or "*****" when it is offline, and enables the buttons. A
 * click on "Калибровка" stores the axis's state before the calibration in pending_. Later online
 * ticks turn that into a journal record and schedule readings as left. adcTaken_ and fromModule_
 * carry whether a voltage came from the ADC through to the recorded source.
 */
#include "calibration/config3k.h"

#include <chrono>
#include <ctime>

#include "adc/te140.h"
#include "calibration/calibration_records.h"
#include "calibration/config_dac.h"
#include "dialogs/numeric_combo.h"
#include "dialogs/numeric_edit.h"
#include "resources/config3k_dialog.h"

namespace calibration {

using namespace resources;

namespace {

// Control ids of one axis's row.
struct AxisControls {
  Axis axis;
  int measured, voltage, velocity, tare, adc, calibrate;
};

constexpr const char *kUnavailable = "*****";
// How long a reading is given to follow a new reference (or calibration)
// before it goes into the record: an RMS value takes its time.
constexpr auto kSettleTime = std::chrono::seconds(1);
constexpr float kMinimumFrequency = 1.0f, kMaximumFrequency = 10000.0f;
constexpr float kStartFrequency = 160.0f;
constexpr float kMinimumEntry = 0.1f, kMaximumEntry = 10.0f;  // volts and tare coefficients

// In the order the pending entries are written.
constexpr AxisControls kAxes[] = {
    {Axis::Y, k3KMeasuredY, k3KVoltageY, k3KVelocityY, k3KTareY, k3KAdcY, k3KCalibrateY},
    {Axis::X, k3KMeasuredX, k3KVoltageX, k3KVelocityX, k3KTareX, k3KAdcX, k3KCalibrateX},
    {Axis::Z, k3KMeasuredZ, k3KVoltageZ, k3KVelocityZ, k3KTareZ, k3KAdcZ, k3KCalibrateZ},
};
// The loops over kAxes write pending entries in this order, so kAxes must follow kWriteOrder; a
// reordering of either alone fails to compile.
static_assert(kAxes[0].axis == kWriteOrder[0] && kAxes[1].axis == kWriteOrder[1] &&
              kAxes[2].axis == kWriteOrder[2]);

}  // namespace

CConfig3K::CConfig3K(device::TQVZ2 &dev, const TE140 *adc, QWidget *parent)
    : ui::Dialog(kConfig3KDialog, parent), dev_(dev), adc_(adc) {}

dialogs::CEdit1 *CConfig3K::edit(int id) const {
  return control<dialogs::CEdit1>(id);
}

void CConfig3K::onInit() {
  setTimer(kTimer, kTimerPeriodMs);
  timerEnabled_ = true;
  frequency_ = control<dialogs::CComboF>(k3KFrequency);
  frequency_->setRange(kMinimumFrequency, kMaximumFrequency);
  frequency_->addItems({QStringLiteral("40"), QStringLiteral("160"), QStringLiteral("700")});
  frequency_->SetValue(kStartFrequency);
  for (const AxisControls &a : kAxes) {
    edit(a.voltage)->setRange(kMinimumEntry, kMaximumEntry);
    edit(a.tare)->setRange(kMinimumEntry, kMaximumEntry);
  }
}

void CConfig3K::onTimer(int id) {
  if (id == kTimer && timerEnabled_) tick();
}

void CConfig3K::tick() {
  // With the device busy or the port closed (negative), the whole tick is skipped and every
  // control keeps its last state.
  if (dev_.workerState() != device::TQVZ2::Free) return;
  dev_.snapshot(rec_);
  if (rec_.port < 0) return;

  // The factor between volts in the edits and the reference velocity in the sensor, for the
  // frequency chosen now: volts * k is written, and reference / k is shown.
  const float k = velocityFactor(frequency_->value());
  // Entries are written before anything is shown, so this tick shows the configuration read back
  // after the writes.
  writePendingEntries(k);
  if (rec_.online) {
    showSensor(k);
    if (journal_) recordAxes();
  } else {
    showUnavailable();
  }

  double volts = 0;
  const bool adcValue = adcVolts(volts);
  setItemText(k3KAdcValue, adcValue ? QString::asprintf("%.4f", volts) : QString());
  for (const AxisControls &a : kAxes) {
    enableItem(a.calibrate, rec_.online);
    enableItem(a.adc, adcValue);
  }
  enableItem(k3KRestart, rec_.online);
}

void CConfig3K::writePendingEntries(float k) {
  bool written = false;
  for (const AxisControls &a : kAxes) {
    // Each committed voltage moves the axis's ADC mark from adcTaken_ to fromModule_, so a later
    // calibration or reading names the source of the voltage written last.
    if (const std::optional<float> volts = edit(a.voltage)->takeEntered()) {
      dev_.writeAxisValue(k * *volts, referenceIndex(a.axis));
      fromModule_[static_cast<int>(a.axis)] = adcTaken_[static_cast<int>(a.axis)];
      adcTaken_[static_cast<int>(a.axis)] = false;
      written = true;
    }
    if (const std::optional<float> tare = edit(a.tare)->takeEntered()) {
      dev_.writeAxisValue(*tare, tareIndex(a.axis));
      written = true;
    }
  }
  // The writes read the configuration back.
  if (written) dev_.snapshot(rec_);
}

void CConfig3K::showSensor(float k) {
  // The errors against the references of the previous tick, then the new ones.
  for (const AxisControls &a : kAxes) {
    const AxisState s = axisState(rec_.config, rec_.inputs, a.axis);
    setItemText(a.measured, QString::fromStdString(
                                measuredText(s.measured, references_[static_cast<int>(a.axis)])));
  }
  for (const AxisControls &a : kAxes) {
    const AxisState s = axisState(rec_.config, rec_.inputs, a.axis);
    // Example: a stored reference of 10 with k 2 shows 5 in the voltage edit.
    edit(a.voltage)->SetValue(s.reference / k, true);
    edit(a.tare)->SetValue(s.tare, true);
    references_[static_cast<int>(a.axis)] = s.reference;
    setItemText(a.velocity, QString::asprintf("%g", static_cast<double>(s.reference)));
  }
}

void CConfig3K::recordAxes() {
  const std::time_t now = std::time(nullptr);
  const auto clock = std::chrono::steady_clock::now();
  const int32_t sensor = rec_.config.sensorNumber;
  for (const AxisControls &a : kAxes) {
    const int i = static_cast<int>(a.axis);
    const AxisState s = axisState(rec_.config, rec_.inputs, a.axis);
    const std::string name = axisName(a.axis);
    // Set in onCommand only when calibrateAxis returned RK_OK; the first online tick after that
    // writes the record with the tare read now as the tare after.
    if (pending_[i].waiting) {
      // The sensor is back with the axis's new tare: the record.
      pending_[i].waiting = false;
      records::AxisCalibration c = pending_[i].calibration;
      c.tareAfter = s.tare;
      records::Record r;
      r.calibration = records::startCalibration(records::Kind::Axis, rec_, journal_->settings(),
                                                now, sentuneProgram());
      r.calibration.channels = {records::axisChannel(c, journal_->settings().velocity)};
      r.calibration.references = {c.source == "e140" ? e140Reference(adc_)
                                                     : records::Reference{"operator", {}, {}, 0, 0}};
      // The reading as left is scheduled only when the record was written. Storing the reference
      // keeps the next ticks from treating it as a new one.
      if (journal_->write(std::move(r), now)) readingDue_[i] = clock + kSettleTime;
      recorded_[i] = s.reference;
    } else if (!recorded_[i]) {
      recorded_[i] = s.reference;  // what the sensor held when the dialog opened
    } else if (s.reference != *recorded_[i]) {
      // A new reference: for a calibrated axis, its reading against it
      // once the reading has settled.
      recorded_[i] = s.reference;
      // Example: a reference changed at t schedules the reading for t + 1 s, and another change
      // before then moves it to the later time.
      if (journal_->isOpen(sensor, name)) readingDue_[i] = clock + kSettleTime;
    }
    // The reading goes in with this tick's measured value and reference, and with the source of
    // the last voltage written.
    if (readingDue_[i] && clock >= *readingDue_[i]) {
      readingDue_[i].reset();
      journal_->verify(sensor,
                       reading(name, s.reference, fromModule_[i] ? "e140" : "operator", s.measured));
    }
  }
}

void CConfig3K::showUnavailable() {
  for (const AxisControls &a : kAxes) {
    setItemText(a.measured, kUnavailable);
    setItemText(a.velocity, kUnavailable);
    // Besides showing the mark, both edits are reset to Idle.
    for (int id : {a.voltage, a.tare}) {
      setItemText(id, kUnavailable);
      edit(id)->setState(dialogs::EntryState::Idle);
    }
  }
}

bool CConfig3K::adcVolts(double &volts) const {
  // -32768 is the ADC's "no measurement yet", no voltage to take.
  return adc_ && adc_->GetReference(volts) && volts != TE140::kNoValue;
}

void CConfig3K::takeAdcValue(int voltageEdit) {
  double volts = 0;
  if (!adcVolts(volts)) return;
  for (const AxisControls &a : kAxes) {
    // The mark is moved to fromModule_ only when writePendingEntries writes this entry.
    if (a.voltage == voltageEdit) adcTaken_[static_cast<int>(a.axis)] = true;
  }
  dialogs::CEdit1 *e = edit(voltageEdit);
  e->SetValue(static_cast<float>(volts), false, false, "%g");  // clamped into the range
  // Committed, the value is written by the next tick's writePendingEntries in the same way as a
  // typed entry.
  e->Commit();
}

void CConfig3K::calibrateDac() {
  // The timer keeps firing under the DAC dialog's loop; its ticks do nothing.
  timerEnabled_ = false;
  {
    CConfigDAC dac(dev_, this);
    dac.setJournal(journal_);
    dac.setWindowIcon(windowIcon());
    dac.runModal();
  }
  // The inner block has already destroyed the DAC dialog, so the output returns to normal however
  // that dialog was closed. Only then do the ticks resume.
  dev_.dacOutputNormal();
  timerEnabled_ = true;
}

void CConfig3K::onCommand(int id, ui::Notification n) {
  if (n == ui::Notification::Clicked) {
    for (const AxisControls &a : kAxes) {
      if (id == a.adc) {
        takeAdcValue(a.voltage);
        return;
      }
      if (id == a.calibrate) {
        // What the axis read, against which reference, before.
        const AxisState before = axisState(rec_.config, rec_.inputs, a.axis);
        const float k = velocityFactor(frequency_->value());
        // before comes from the last tick's snapshot, not from a fresh read. A failed
        // calibrateAxis leaves pending_ as it was, so nothing is recorded.
        if (dev_.calibrateAxis(static_cast<int>(a.axis)) == RK_OK) {
          const int i = static_cast<int>(a.axis);
          pending_[i] = {true,
                         {axisName(a.axis), before.reference, before.reference / k,
                          frequency_->value(), fromModule_[i] ? "e140" : "operator",
                          before.measured, before.tare, before.tare}};
        }
        return;
      }
    }
    if (id == k3KRestart) {
      dev_.restartSensor();
      return;
    }
    if (id == k3KDacCalibration) {
      calibrateDac();
      return;
    }
  }
  // Other clicks and all other notifications go to the base dialog.
  ui::Dialog::onCommand(id, n);
}

}  // namespace calibration

// CConfig3K: the calibration of a three-component sensor (dialog 150).
//
// For each axis the technician gives a reference voltage (typed, or taken from
// the reference ADC), which the dialog stores in the sensor as a reference
// velocity for the frequency chosen; "Калибровка" then makes the sensor set
// the axis's tare coefficient so that its reading matches the reference. Tare
// coefficients can also be typed. Every change goes to the sensor while the
// dialog is open; OK and Cancel only close it.
//
//   CConfig3K dialog(*theDevice, theAdc.get(), mainWindow);
//   dialog.runModal();
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "calibration/three_axis.h"
#include "device/qvz2.h"
#include "device/record.h"
#include "records/build.h"
#include "records/journal.h"
#include "ui/dialog.h"

class TE140;

namespace dialogs {
class CEdit1;
class CComboF;
}  // namespace dialogs

namespace calibration {

class CConfig3K : public ui::Dialog {
 public:
  static constexpr int kTimer = 1;
  static constexpr int kTimerPeriodMs = 100;

  // `adc` may be null: no reference ADC, no "Uэт с АЦП".
  CConfig3K(device::TQVZ2 &dev, const TE140 *adc, QWidget *parent = nullptr);

  // Each axis calibrated goes into a new record of the journal once the
  // sensor reports its new tare coefficient, and its reading a second later
  // as the first reading as left; each new reference written for that axis
  // afterwards adds the reading a second after it. None: nothing is recorded.
  void setJournal(records::Journal *journal) { journal_ = journal; }

 protected:
  // Frequency 160 Hz in 1 .. 10000, edits in 0.1 .. 10, the timer started.
  void onInit() override;
  void onCommand(int id, ui::Notification n) override;
  void onTimer(int id) override;

 private:
  void tick();
  void writePendingEntries(float k);
  void showSensor(float k);
  void showUnavailable();
  // The ADC's value in volts, when it has a measurement.
  bool adcVolts(double &volts) const;
  // Puts the ADC's value into a reference voltage edit and commits it there.
  void takeAdcValue(int voltageEdit);
  // "Калибровка ЦАП": CConfigDAC with this dialog's ticks paused, then the
  // current output back to normal operation.
  void calibrateDac();
  dialogs::CEdit1 *edit(int id) const;
  // The records of the calibrations and readings of this tick (online).
  void recordAxes();

  // An axis calibrated, waiting for the sensor to report the result.
  struct PendingAxis {
    bool waiting = false;
    records::AxisCalibration calibration;
  };

  device::TQVZ2 &dev_;
  const TE140 *adc_;
  dialogs::CComboF *frequency_ = nullptr;
  bool timerEnabled_ = false;
  // The reference velocities of the previous tick, by Axis; the measured
  // values are shown against them.
  std::array<float, 3> references_{1.0f, 1.0f, 1.0f};
  device::MeasurementRecord rec_;  // the copy a tick works on
  records::Journal *journal_ = nullptr;
  std::array<PendingAxis, 3> pending_;
  // By Axis: the reference whose reading went into the record last, and
  // whether the axis's reference voltage came from the module.
  std::array<std::optional<float>, 3> recorded_;
  // When the reading of an axis goes into its record as a reading as left.
  std::array<std::optional<std::chrono::steady_clock::time_point>, 3> readingDue_;
  std::array<bool, 3> fromModule_{};
  std::array<bool, 3> adcTaken_{};  // the entry waiting in the voltage edit is the module's
};

}  // namespace calibration

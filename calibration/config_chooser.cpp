/*
 * Polls the device every 100 ms and enables the three calibration buttons only while the sensor is
 * online. A click opens the chosen calibration modally and passes the journal on. After the S or W
 * dialog closes, channelChanged folds its outcome into that channel's change flag, which stays set
 * once set.
 */
#include "calibration/config_chooser.h"

#include "calibration/channel_rules.h"
#include "calibration/config_dac.h"
#include "calibration/config_s.h"
#include "calibration/config_w.h"
#include "resources/config_dialog.h"

namespace calibration {

namespace {

using namespace resources;

// The buttons the tick enables and disables.
constexpr int kChoices[] = {kConfigCalibrateS, kConfigCalibrateW, kConfigCalibrateDac};

}  // namespace

CConfig::CConfig(device::TQVZ2 &dev, const TE140 *adc, QWidget *parent)
    : ui::Dialog(kConfigDialog, parent), dev_(dev), adc_(adc) {}

void CConfig::onInit() {
  setTimer(kTimer, kTimerPeriodMs);
}

void CConfig::onTimer(int id) {
  // While a command holds the device or the link is closed, the buttons keep
  // their last state.
  if (id != kTimer || dev_.workerState() != device::TQVZ2::Free) return;
  dev_.snapshot(record_);
  // A closed port (negative) also leaves the buttons as they were.
  if (record_.port < 0) return;
  for (int choice : kChoices)
    enableItem(choice, record_.online);
}

void CConfig::onCommand(int id, ui::Notification n) {
  if (n == ui::Notification::Clicked) {
    switch (id) {
      case kConfigCalibrateS:
        calibrateS();
        return;
      case kConfigCalibrateW:
        calibrateW();
        return;
      case kConfigCalibrateDac:
        calibrateDac();
        return;
      default:
        break;
    }
  }
  ui::Dialog::onCommand(id, n);
}

void CConfig::calibrateS() {
  CConfigS dialog(dev_, this);
  dialog.setJournal(journal_);
  // A result of 1 counts as OK. The computed flag is read from the device after the dialog has
  // closed, so a table computed inside the dialog counts.
  const bool accepted = dialog.runModal() == 1;
  tablesChangedS_ = channelChanged(tablesChangedS_, accepted,
                                   device::isComputed(dev_.calibration().gapComputed[0]),
                                   dialog.coefficientWritten());
}

void CConfig::calibrateW() {
  CConfigW dialog(dev_, adc_, this);
  dialog.setJournal(journal_);
  const bool accepted = dialog.runModal() == 1;
  tablesChangedW_ = channelChanged(tablesChangedW_, accepted,
                                   device::isComputed(dev_.calibration().kwComputed[0]),
                                   dialog.coefficientWritten());
}

void CConfig::calibrateDac() {
  CConfigDAC dialog(dev_, this);
  dialog.setJournal(journal_);
  dialog.runModal();
  // The chooser resets the output here, because CConfigDAC leaves that to its caller.
  dev_.dacOutputNormal();  // the output back from its test to normal operation
}

}  // namespace calibration

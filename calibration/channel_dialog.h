// What the calibration dialogs of channels S and W share: the device, the
// snapshot the graph draws from, the 100 ms tick that follows the sensor,
// and the gain that is typed or corrected from a typed true value.
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "calibration/graph.h"
#include "calibration/table_watch.h"
#include "device/qvz2.h"
#include "device/record.h"
#include "records/journal.h"
#include "ui/dialog.h"

namespace dialogs {
class CEdit1;
}

namespace calibration {

class ChannelDialog : public ui::Dialog {
 public:
  static constexpr int kTimer = 1;
  static constexpr int kTimerPeriodMs = 100;

  // True once the dialog has written its gain from the gain edit or from a
  // typed true value (whether or not the write succeeded).
  bool coefficientWritten() const { return coefficientWritten_; }

  // The journal that takes the readings of a verification (a reference
  // given and confirmed with Enter, against the live reading) for the record
  // of this channel's last calibration; none: nothing is recorded.
  void setJournal(records::Journal *journal) { journal_ = journal; }

 protected:
  using GraphOf = GraphSetup (*)(const device::CalibrationData &,
                                 const device::MeasurementRecord &);
  ChannelDialog(const ui::DialogTemplate &tmpl, device::TQVZ2 &dev, int graphId, GraphOf graphOf,
                QWidget *parent);

  // Starts the tick.
  void onInit() override;
  // While a command holds the device or the link is closed, the tick does
  // nothing and everything keeps its last state. Otherwise it takes a
  // snapshot, repaints the graph when the stored tables changed, and calls
  // tick().
  void onTimer(int id) override;
  virtual void tick() = 0;

  // The edits show "*****", and what the user typed or entered is dropped.
  static void showUnavailable(std::initializer_list<dialogs::CEdit1 *> edits);
  // A gain entered in `gainEdit` is written as it is; a true value entered
  // in `valueEdit` corrects the present gain so that `reading` would have
  // been it (nothing for a reading of 0, or a gain that is not positive).
  void takeGain(dialogs::CEdit1 *gainEdit, dialogs::CEdit1 *valueEdit, float gain, float reading,
                uint32_t (device::TQVZ2::*write)(float));

  // Shows "вручную" in the static `markId` beside `edit`, and tells assistive
  // technology so, while a value the user typed and entered there is in
  // force instead of the measured one.
  void markTyped(dialogs::CEdit1 *edit, int markId);
  // The line under the points: why the last press of "S" took no point;
  // empty clears it.
  void showRefusal(const QString &why);
  // setCalPoint refused point `index` of `points` at voltage u: say why.
  void showRefusal(std::span<const device::CalPoint> points, int index, double u);

  // Once the sensor is online, records a reading as left of `channel`
  // when `pending` is set (and clears it).
  void recordVerification(bool &pending, const std::string &channel, double reference,
                          const std::string &source, double value);

  device::TQVZ2 &dev_;
  device::MeasurementRecord record_;  // the snapshot of the last tick; the graph reads it
  CGraph *graph_;
  records::Journal *journal_ = nullptr;

 private:
  TableWatch storedTables_;  // the tables the graph last drew
  bool coefficientWritten_ = false;
};

}  // namespace calibration

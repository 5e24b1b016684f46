// Which computed tables leaving would lose: those in neither the last
// coefficient file written nor the sensor.
#include <gtest/gtest.h>

#include <functional>

#include "app/pending_tables.h"

namespace {

using device::CalibrationData;

// Fills every entry of the computed S table with one value and gives it the range 0.2 to 2.2; the
// steps below treat a table as computed while its first entry is not kNoCurveMarker.
void computeGap(CalibrationData &cal, float value) {
  cal.gapComputed.fill(value);
  cal.gapComputedMinUs = 0.2f;
  cal.gapComputedMaxUs = 2.2f;
}

// The W counterpart of computeGap, with its own range of 0.5 to 2.0, so that a step can make one
// table pending without touching the other.
void computeKw(CalibrationData &cal, float value) {
  cal.kwComputed.fill(value);
  cal.kwComputedMinUs = 0.5f;
  cal.kwComputedMaxUs = 2.0f;
}

TEST(PendingTables, OnlyTablesNeitherWrittenNorSentCount) {
  struct Step {
    const char *what;
    // The action gets both the calibration and the tracker, so a step can change the tables,
    // record a write, or both in a fixed order.
    std::function<void(CalibrationData &, app::PendingTables &)> act;
    bool unsaved;
  };
  // One calibration session, step by step.
  const Step steps[] = {
      {"nothing computed", [](auto &, auto &) {}, false},
      {"an S table computed", [](auto &cal, auto &) { computeGap(cal, 1.0f); }, true},
      {"written to a file", [](auto &cal, auto &p) { p.written(cal); }, false},
      {"written again, unchanged", [](auto &cal, auto &p) { p.written(cal); }, false},
      {"a point more: another S table", [](auto &cal, auto &) { computeGap(cal, 1.5f); }, true},
      {"the same samples over another range",
       [](auto &cal, auto &p) {
         // The write is recorded before only the upper end of the range moves, so pending must
         // depend on the range as well as on the table's values.
         p.written(cal);
         cal.gapComputedMaxUs = 2.3f;
       },
       true},
      {"written", [](auto &cal, auto &p) { p.written(cal); }, false},
      {"a W table computed as well", [](auto &cal, auto &) { computeKw(cal, 3.0f); }, true},
      {"both written", [](auto &cal, auto &p) { p.written(cal); }, false},
      {"both sent: no longer computed",
       [](auto &cal, auto &) {
         // Putting the marker in entry 0 makes each table count as not computed, so nothing is
         // left to lose.
         cal.gapComputed[0] = device::kNoCurveMarker;
         cal.kwComputed[0] = device::kNoCurveMarker;
       },
       false},
      {"the S points taken again give the table last written",
       [](auto &cal, auto &) {
         // This gives values of 1.5 and a range of 0.2 to 2.3, the same content that was last
         // written, so the table counts as saved again.
         computeGap(cal, 1.5f);
         cal.gapComputedMaxUs = 2.3f;
       },
       false},
      {"every point cleared",
       [](auto &cal, auto &) { cal.gapComputed[0] = device::kNoCurveMarker; }, false},
  };
  CalibrationData cal;
  device::resetCalibration(cal);
  app::PendingTables pending;
  // All steps share one calibration and one tracker, in order, so each expectation depends on
  // every step before it.
  for (const Step &s : steps) {
    s.act(cal, pending);
    EXPECT_EQ(pending.unsaved(cal), s.unsaved) << s.what;
  }
}

}  // namespace

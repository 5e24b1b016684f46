// Whether leaving would lose a calibration: the tables computed from the
// points of channels S and W live only in the program until they reach the
// sensor in a coefficient file, or at least a coefficient file on disk.
//
//   PendingTables pending;
//   if (dev.writeTableFile(path) == 0) pending.written(dev.calibration());
//   if (pending.unsaved(dev.calibration())) ask before leaving;
//
// A table the sensor took is no longer computed (the main window marks it
// so), so only tables never sent count. User-interface thread only.
#pragma once

#include <array>
#include <optional>

#include "device/calibration_data.h"

namespace app {

class PendingTables {
 public:
  // The computed tables as they are now went into a coefficient file.
  void written(const device::CalibrationData &cal);
  // True while a computed table exists that is neither the one last written
  // to a coefficient file nor sent to the sensor.
  bool unsaved(const device::CalibrationData &cal) const;

 private:
  struct Table {
    std::array<float, device::kTableSize> samples;
    float minUs, maxUs;
    bool operator==(const Table &) const = default;
  };
  static std::optional<Table> computed(const std::array<float, device::kTableSize> &samples,
                                       float minUs, float maxUs);

  std::optional<Table> gap_, kw_;  // as last written; none: never written, or nothing computed
};

}  // namespace app

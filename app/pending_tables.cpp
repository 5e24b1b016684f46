/*
 * Snapshots the gap and kw computed tables when written is called, and unsaved compares the
 * current tables against that snapshot; both go through computed, which drops a table whose first
 * sample is not marked computed.
 */
#include "app/pending_tables.h"

namespace app {

std::optional<PendingTables::Table> PendingTables::computed(
    const std::array<float, device::kTableSize> &samples, float minUs, float maxUs) {
  // Only the first sample is checked for the computed mark.
  if (!device::isComputed(samples[0])) return std::nullopt;
  return Table{samples, minUs, maxUs};
}

void PendingTables::written(const device::CalibrationData &cal) {
  gap_ = computed(cal.gapComputed, cal.gapComputedMinUs, cal.gapComputedMaxUs);
  kw_ = computed(cal.kwComputed, cal.kwComputedMinUs, cal.kwComputedMaxUs);
}

bool PendingTables::unsaved(const device::CalibrationData &cal) const {
  const std::optional<Table> gap =
      computed(cal.gapComputed, cal.gapComputedMinUs, cal.gapComputedMaxUs);
  const std::optional<Table> kw =
      computed(cal.kwComputed, cal.kwComputedMinUs, cal.kwComputedMaxUs);
  // A table that is not computed never counts; otherwise the defaulted == compares every sample
  // and both range bounds.
  return (gap && gap != gap_) || (kw && kw != kw_);
}

}  // namespace app

/*
 * Builds what the calibration dialogs put into records: a reference that falls back to default
 * E-140 fields when no module info can be read, the program text, and a verification stamped with
 * the present local time.
 */
#include "calibration/calibration_records.h"

#include "adc/te140.h"
#include "records/settings.h"
#include "records/store.h"

namespace calibration {

records::Reference e140Reference(const TE140 *adc) {
  records::Reference r{"e140", "E-140", {}, 0, 0};
  TE140::ModuleInfo info;
  if (adc && adc->GetModuleInfo(info)) {
    // An empty module name keeps the default, while serial, rate and points are always taken as
    // reported.
    if (!info.name.empty()) r.module = info.name;
    r.serial = info.serial;
    r.rateHz = info.rate;
    r.points = static_cast<int>(info.points);
  }
  return r;
}

std::string sentuneProgram() {
  return records::programText("sentune");
}

records::Verification reading(const std::string &channel, double reference,
                              const std::string &source, double value) {
  records::Verification v;
  v.channel = channel;
  v.localTime = records::localTimeText(std::time(nullptr));
  v.reference = reference;
  v.source = source;
  v.reading = value;
  return v;
}

}  // namespace calibration

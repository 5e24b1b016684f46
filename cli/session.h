// A command's connection to its sensor: the device model without a polling
// worker, opened on the target, and the messages of its failures.
#pragma once

#include <memory>
#include <string>

#include "cli/console.h"
#include "cli/target.h"
#include "device/qvz2.h"

namespace cli {

class Session {
 public:
  Session(const Target &target, const Console &console);

  device::TQVZ2 &device() { return *device_; }
  const Target &target() const { return target_; }
  device::MeasurementRecord record() const { return device_->snapshot(); }

  // Reads the sensor (what: as TQVZ2::read) and checks that it is a QVZ
  // sensor of a known kind. 0, or the exit code after the message.
  int read(device::TQVZ2::Read what);

  // Reports a failed request of `what` with the library's text; the exit
  // code that goes with it.
  int fail(const std::string &what, uint32_t result) const;

 private:
  Target target_;
  const Console &console_;
  std::unique_ptr<device::TQVZ2> device_;
};

// "2.05" from the identification block.
std::string firmwareText(const device::IdentBlock &ident);

}  // namespace cli

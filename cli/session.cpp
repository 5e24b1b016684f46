/*
 * Session builds a TQVZ2 from the target's INI path and link, so the device model opens its port
 * on construction. read first checks that this open succeeded, then makes the request and checks
 * that the reply came from a known QVZ sensor kind. fail turns a library result into a console
 * message and the exit code that goes with it.
 */
#include "cli/session.h"

#include <cstdio>

#include "cli/exit_code.h"
#include "cli/json.h"
#include "link/rk.h"

namespace cli {

Session::Session(const Target &target, const Console &console)
    : target_(target),
      console_(console),
      device_(std::make_unique<device::TQVZ2>(target.iniPath, target.link)) {}

int Session::read(device::TQVZ2::Read what) {
  // A snapshot taken before any request shows whether the constructor's open worked; a negative
  // port means it did not.
  const device::MeasurementRecord before = record();
  if (before.port < 0) {
    // The link did not open: the open's own result says why.
    const uint32_t r = before.lastResult != RK_OK ? before.lastResult : RK_ERR_NOT_OPEN;
    return fail("порт не открыт", r);
  }
  const uint32_t r = device_->read(what);
  if (r != RK_OK) return fail("", r);
  const device::MeasurementRecord rec = record();
  // Kind 0 is taken as a reply from something other than a QVZ sensor; the raw sensor type goes
  // into the message.
  if (rec.sensorKind() == 0) {
    console_.message(target_.describe() + ": ответ не от датчика QVZ (тип " +
                     shortestText(rec.inputs.sensorType) + ")");
    return kNoSensor;
  }
  return kDone;
}

int Session::fail(const std::string &what, uint32_t result) const {
  console_.message(target_.describe() + ": " + (what.empty() ? "" : what + ": ") +
                   resultText(result));
  return exitFor(result);
}

std::string firmwareText(const device::IdentBlock &ident) {
  char text[16];
  // The minor number is zero-padded to two digits, so major 2 and minor 5 give "2.05".
  std::snprintf(text, sizeof text, "%u.%02u", unsigned{ident.firmwareMajor},
                unsigned{ident.firmwareMinor});
  return text;
}

}  // namespace cli

// Fuzz target sim_state_file: qvzsim's state file (state=FILE of a sensor)
// with any content, as a user may hand it over or an editor may leave it:
// read when the sensor is made, then the sensor used as a master would use
// it: identified, read, measured, its configuration committed (which puts a
// stored speed and address into effect) and restarted.
//
// Besides the sanitizers it checks that a sensor made from a state file
// answers at a speed and address a sensor can have, before and after its
// configuration is committed, and that the state it writes back reads again
// as the same sensor.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/scratch.h"

using namespace fuzzing;

namespace {

using qvzsim::Device;

void checkLine(const Device &dev, const std::string &when) {
  const bool knownSpeed = std::find(qvzsim::kSpeeds.begin(), qvzsim::kSpeeds.end(), dev.baud()) !=
                          qvzsim::kSpeeds.end();
  FUZZ_CHECK(knownSpeed && dev.address() >= 1 && dev.address() <= 247,
             when + ": address " + std::to_string(dev.address()) + " at " +
                 std::to_string(dev.baud()) + " bit/s");
}

void use(Device &dev, FuzzInput &in) {
  const uint8_t a = dev.address();
  const std::vector<std::vector<uint8_t>> requests = {
      {a, 96},                    // identification
      {a, 3, 0, 0, 0, 80},        // the configuration
      {a, 4, 0, 0, 0, 32},        // the input block
      {a, 1, 0, 0, 0, 18},        // the coils
      {a, 5, 0, 0, 0xFF, 0},      // commit: the stored speed and address take effect
      {a, 5, 0, 5, 0xFF, 0},      // restart
      {a, 3, 0x0F, 0xC8, 0, 18},  // the table's tail
      {a, 101, 9, 0, 'f', 'i', 'l', 'e', '.', 'b', 'i', 'n', 0},
  };
  for (const auto &rq : requests) {
    if (!in.flag()) continue;
    dev.bench.gapMm = in.below(1300) / 100.0;
    const Device::Outcome out = dev.handle(rq);
    if (out.lineChange) dev.applyLineChange();
    if (out.restart) dev.beginRestart(qvzsim::Clock::now());
    checkLine(dev, "after request " + hexBytes(rq));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = scratchPath("sensor.state");
  FuzzInput in(data, size);
  const uint8_t options = in.byte();
  writeFileBytes(path, in.bytes(in.u16()));

  qvzsim::SensorOptions o;
  o.type = options & 1 ? qvzsim::kThreeAxis : qvzsim::kGapVibration;
  o.stateFile = path;
  std::string error;
  std::optional<Device> dev = Device::create(o, error);
  if (!dev) return 0;  // refused with a reason: what a bad file should get
  FUZZ_CHECK(error.empty(), "a sensor was made, but with the error " + error);
  dev->bench.noise = 0;
  checkLine(*dev, "made from the state file");
  use(*dev, in);

  // What it wrote back (at a commit, or now) is a state file of the same sensor.
  std::optional<Device> again = Device::create(o, error);
  FUZZ_CHECK(again.has_value(), "the state written back is refused: " + error);
  checkLine(*again, "made again");
  FUZZ_CHECK(again->tableImage() == dev->tableImage(), "the table image changed on the way");
  return 0;
}

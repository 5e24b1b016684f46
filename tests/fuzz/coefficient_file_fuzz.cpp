// Fuzz target coefficient_file: a coefficient file as its reader, the
// sensor, takes it: uploaded as "table.bin" over the file requests (an
// announcement, blocks of 512 bytes), checked for its length, taken as the
// table image and measured with; then read back as a file, as registers, by
// its checksum, and from the sensor's state file; and its tables as sentune
// uses them once it has read them from the sensor (the Kw look-up of the W
// calibration). The reader is the simulated sensor (qvzsim): sentune writes
// coefficient files and sends them unread.
//
// Besides the sanitizers it checks:
// - a file of another length than 6144 bytes is refused at its announcement
//   (exception 0x56) and the sensor's tables stay as they were;
// - a complete file is taken whole: downloaded again, read as holding
//   registers 1024-4095 and by its checksum, it is byte for byte the file;
// - the sensor's state file keeps it: a sensor made from that file holds it;
// - the sensor measures with any tables (NaN, infinities, reversed or empty
//   voltage ranges) without fault;
// - sentune's Kw look-up gives a positive sample of the stored Kw table, or
//   1.0, at any voltage.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_table.h"
#include "device.h"
#include "register_map.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/modbus.h"
#include "support/scratch.h"

using namespace fuzzing;

namespace {

using qvzsim::Device;
namespace regs = qvzsim::regs;

constexpr uint8_t kAddress = 1;
constexpr size_t kTableBytes = regs::kTableBytes;
const std::string kName = "table.bin";

std::vector<uint8_t> nameField() {
  std::vector<uint8_t> f{static_cast<uint8_t>(kName.size() + 1), 0};  // its length, LE
  for (const char c : kName)
    f.push_back(static_cast<uint8_t>(c));
  f.push_back(0);
  return f;
}

std::vector<uint8_t> request(uint8_t function, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> rq{kAddress, function};
  rq.insert(rq.end(), body.begin(), body.end());
  return rq;
}

// The reply's bytes after address and function; fails on an exception.
std::vector<uint8_t> ask(Device &dev, const std::vector<uint8_t> &rq, const std::string &what) {
  const Device::Outcome out = dev.handle(rq);
  FUZZ_CHECK(out.reply.size() >= 2 && out.reply[1] == rq[1],
             what + ": request " + hexBytes(rq) + " answered " + hexBytes(out.reply));
  return {out.reply.begin() + 2, out.reply.end()};
}

// Announces the file and sends its blocks; the exception code of the
// announcement, 0 when the upload went through.
uint8_t upload(Device &dev, const std::vector<uint8_t> &file) {
  std::vector<uint8_t> body;
  putLe32(body, static_cast<uint32_t>(file.size()));
  const std::vector<uint8_t> name = nameField();
  body.insert(body.end(), name.begin(), name.end());
  const Device::Outcome announced = dev.handle(request(99, body));
  if (announced.reply.size() == 3 && announced.reply[1] == (99 | 0x80)) return announced.reply[2];
  FUZZ_CHECK(announced.reply.size() == 2, "announcement answered " + hexBytes(announced.reply));
  for (size_t at = 0; at < file.size(); at += regs::kFileBlock) {
    const size_t n = std::min<size_t>(regs::kFileBlock, file.size() - at);
    std::vector<uint8_t> block;
    putLe32(block, static_cast<uint32_t>(at));
    putLe16(block, static_cast<uint32_t>(n));
    block.insert(block.end(), file.begin() + static_cast<long>(at),
                 file.begin() + static_cast<long>(at + n));
    ask(dev, request(100, block), "block at " + std::to_string(at));
  }
  return 0;
}

std::vector<uint8_t> download(Device &dev) {
  const std::vector<uint8_t> length = ask(dev, request(101, nameField()), "asking for the file");
  FUZZ_CHECK(length.size() == 4, "length reply " + hexBytes(length));
  const size_t total = le32(length, 0);
  std::vector<uint8_t> file;
  while (file.size() < total) {
    std::vector<uint8_t> offset;
    putLe32(offset, static_cast<uint32_t>(file.size()));
    const std::vector<uint8_t> block = ask(dev, request(102, offset), "downloading");
    FUZZ_CHECK(block.size() >= 6 && le32(block, 0) == file.size() && le16(block, 4) > 0 &&
                   block.size() == 6 + le16(block, 4),
               "download block " + hexBytes(block));
    file.insert(file.end(), block.begin() + 6, block.end());
  }
  return file;
}

// The table image as holding registers 1024-4095: floats low word first,
// each register high byte first.
std::vector<uint8_t> readRegisters(Device &dev) {
  std::vector<uint8_t> image;
  for (unsigned reg = regs::kTableFirst; reg < regs::kTableFirst + regs::kTableRegisters;
       reg += 120) {
    const unsigned count = std::min(120u, regs::kTableFirst + regs::kTableRegisters - reg);
    const std::vector<uint8_t> reply =
        ask(dev, request(3, {uint8_t(reg >> 8), uint8_t(reg), 0, uint8_t(count)}), "reading");
    FUZZ_CHECK(reply.size() == 1 + 2 * count, "register reply of " + std::to_string(reply.size()));
    for (unsigned i = 0; i < count; ++i) {  // each register little-endian, as in the file
      image.push_back(reply[1 + 2 * i + 1]);
      image.push_back(reply[1 + 2 * i]);
    }
  }
  return image;
}

// The look-up of the W calibration in the tables sentune read from the sensor.
void lookUpKw(const std::vector<uint8_t> &file, FuzzInput &in) {
  device::TableImage tables;
  static_assert(sizeof tables == kTableBytes);
  std::memcpy(&tables, file.data(), sizeof tables);
  const float lo = tables.tableTail.kwTableMinUs, hi = tables.tableTail.kwTableMaxUs;
  const auto &kw = tables.kwTable;
  for (const float u :
       {lo, hi, std::nextafter(hi, lo), lo + (hi - lo) / 2, std::bit_cast<float>(in.u32())}) {
    const float k = calibration::lookupKw(tables, u);
    FUZZ_CHECK(k == 1.0f || (k > 0 && std::find(kw.begin(), kw.end(), k) != kw.end()),
               "Kw " + std::to_string(k) + " at " + std::to_string(u) + " V over " +
                   std::to_string(lo) + ".." + std::to_string(hi) + " V");
  }
}

std::optional<Device> makeSensor(const std::string &stateFile) {
  qvzsim::SensorOptions o;
  o.address = kAddress;
  o.stateFile = stateFile;
  std::string error;
  std::optional<Device> d = Device::create(o, error);
  FUZZ_CHECK(d.has_value(), "sensor from " + stateFile + ": " + error);
  d->bench.noise = 0;
  return d;
}

void measure(Device &dev, FuzzInput &in) {
  for (int i = 0; i < 3; ++i) {
    dev.bench.gapMm = in.below(1300) / 100.0;
    dev.bench.vibrationUm = in.below(5000) / 10.0;
    dev.measure();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string stateFile = scratchPath("sensor.state");
  removePath(stateFile);
  FuzzInput in(data, size);
  std::optional<Device> dev = makeSensor(stateFile);
  const std::vector<uint8_t> factory = dev->tableImage();

  // The file: mostly the factory tables with floats changed where the input
  // says, else raw bytes of any length.
  std::vector<uint8_t> file = factory;
  if (in.oneIn(8)) {
    file = in.byteVector(in.oneIn(2) ? kTableBytes : in.below(7000));
    if (in.flag()) file.resize(kTableBytes, 0);
  } else {
    while (!in.empty()) {
      const size_t at = 4 * in.below(regs::kTableFloats);
      const auto bytes = in.bytes(4);
      std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
      if (in.oneIn(4)) break;
    }
  }

  const uint8_t refused = upload(*dev, file);
  if (file.size() != kTableBytes) {
    FUZZ_CHECK(refused == regs::kRemoteLength, "a file of " + std::to_string(file.size()) +
                                                   " bytes was answered " +
                                                   std::to_string(refused));
    FUZZ_CHECK(dev->tableImage() == factory, "a refused file changed the tables");
    measure(*dev, in);
    return 0;
  }
  FUZZ_CHECK(refused == 0, "a file of 6144 bytes was refused with " + std::to_string(refused));
  FUZZ_CHECK(download(*dev) == file, "the file downloaded is not the file uploaded");
  FUZZ_CHECK(readRegisters(*dev) == file, "the registers do not hold the file uploaded");
  const std::vector<uint8_t> sum = ask(*dev, request(103, nameField()), "checksum");
  FUZZ_CHECK(sum.size() == 6 && le32(sum, 0) == kTableBytes && le16(sum, 4) == crc16(file),
             "checksum reply " + hexBytes(sum));
  measure(*dev, in);
  lookUpKw(file, in);

  std::optional<Device> again = makeSensor(stateFile);
  FUZZ_CHECK(again->tableImage() == file, "the state file does not keep the file uploaded");
  measure(*again, in);
  return 0;
}

// Fuzz target sim_request: the request side of qvzsim as any master drives
// it: the bytes of a line cut into frames (by the length a function implies
// and by silences, at the gaps the input chooses) and the answers of two
// sensors on that line (type 1 at address 1, type 2 at address 2, and
// broadcasts), with the sensors' state carried from request to request.
//
// The frames go to the sensors as the line thread does it: the CRC taken off,
// address and function read, broadcasts obeyed without a reply, a committed
// speed or address and a restart taking effect after the reply. Besides the
// sanitizers it checks:
// - every frame has a valid CRC and at least address, function and CRC;
// - every reply carries the request's address, and its function with the
//   data that function answers with, or the function with bit 7 and an
//   exception code.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device.h"
#include "framing.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/modbus.h"

using namespace fuzzing;

namespace {

using qvzsim::Clock;
using qvzsim::Device;

constexpr uint32_t kBaud = 57600;
constexpr size_t kMaxChunks = 64;

bool broadcastable(uint8_t function) {
  return function == 5 || function == 6 || function == 16 || function == 81;
}

// The length a normal reply to the request has, when its function fixes one.
std::optional<size_t> replyLength(std::span<const uint8_t> rq, std::span<const uint8_t> reply) {
  switch (rq[1]) {
    case 1:
    case 3:
    case 4:
      return reply.size() >= 3 ? std::optional<size_t>(3 + reply[2]) : std::nullopt;
    case 5:
    case 6:
    case 16:
      return 6;
    case 81:
    case 98:
    case 99:
    case 100:
      return 2;
    case 82:
      return 9;
    case 96:
      return 11;
    case 101:
      return 6;
    case 102:
      return reply.size() >= 8 ? std::optional<size_t>(8 + le16(reply, 6)) : std::nullopt;
    case 103:
      return 8;
    default:
      return std::nullopt;
  }
}

void checkReply(std::span<const uint8_t> rq, const std::vector<uint8_t> &reply) {
  const std::string what = "request " + hexBytes(rq) + ", reply " + hexBytes(reply);
  FUZZ_CHECK(reply.size() >= 2 && reply[0] == rq[0], what);
  if (reply.size() == 3 && reply[1] == (rq[1] | 0x80) && reply[2] != 0) return;  // an exception
  FUZZ_CHECK(reply[1] == rq[1], what + ": function");
  const std::optional<size_t> n = replyLength(rq, reply);
  FUZZ_CHECK(n && reply.size() == *n, what + ": length");
  if (rq[1] == 5 || rq[1] == 6 || rq[1] == 16) {
    FUZZ_CHECK(std::equal(reply.begin(), reply.end(), rq.begin()), what + ": echo");
  }
}

struct Bench {
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  std::vector<Device> devices;
  qvzsim::FrameAssembler assembler;
  uint64_t badFrames = 0;

  void serve(const qvzsim::FrameAssembler::Frame &frame) {
    FUZZ_CHECK(frame.bytes.size() >= 4 && crcValid(frame.bytes),
               "the assembler emitted the frame " + hexBytes(frame.bytes));
    const uint8_t address = frame.bytes[0], function = frame.bytes[1];
    const std::vector<uint8_t> request(frame.bytes.begin(), frame.bytes.end() - 2);
    for (Device &dev : devices) {
      if (dev.baud() != kBaud || dev.silent(now)) continue;
      if (address != dev.address() && !(address == 0 && broadcastable(function))) continue;
      Device::Outcome outcome = dev.handle(request);
      if (address != 0 && !outcome.reply.empty()) checkReply(request, outcome.reply);
      if (outcome.lineChange) dev.applyLineChange();
      if (outcome.restart) dev.beginRestart(now + std::chrono::milliseconds(2));
    }
  }

  void take(std::vector<qvzsim::FrameAssembler::Frame> &frames) {
    for (const auto &f : frames)
      serve(f);
    frames.clear();
  }

  // Time passes; the line thread wakes when the pending bytes' silence is due.
  void wait(Clock::duration gap) {
    std::vector<qvzsim::FrameAssembler::Frame> frames;
    const auto silence = qvzsim::silenceTime(kBaud);
    if (const auto due = assembler.deadline(silence); due && *due <= now + gap) {
      assembler.expire(*due, silence, frames, badFrames);
      take(frames);
    }
    now += gap;
  }

  void push(std::span<const uint8_t> bytes) {
    std::vector<qvzsim::FrameAssembler::Frame> frames;
    assembler.push(bytes, now, qvzsim::silenceTime(kBaud), frames, badFrames);
    take(frames);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  Bench bench;
  std::string error;
  for (const auto &[type, address] :
       {std::pair{qvzsim::kGapVibration, uint8_t{1}}, std::pair{qvzsim::kThreeAxis, uint8_t{2}}}) {
    qvzsim::SensorOptions o;
    o.type = type;
    o.address = address;
    o.baud = kBaud;
    o.seed = 7;
    std::optional<Device> d = Device::create(o, error);
    FUZZ_CHECK(d.has_value(), error);
    d->bench.noise = 0;
    bench.devices.push_back(std::move(*d));
  }

  const auto byte = qvzsim::byteTime(kBaud);
  const auto silence = qvzsim::silenceTime(kBaud);
  for (size_t chunk = 0; chunk < kMaxChunks && !in.empty(); ++chunk) {
    // Bytes that arrive together; mostly a frame that the input finishes
    // with a valid CRC, so that the sensors get past the check.
    std::vector<uint8_t> bytes = in.byteVector(in.below(48));
    if (!in.oneIn(4)) seal(bytes);
    if (in.oneIn(4)) {
      const size_t cut = in.below(static_cast<uint32_t>(bytes.size()) + 1);
      bench.push(std::span(bytes).first(cut));
      bench.wait(byte * in.below(4));
      bench.push(std::span(bytes).subspan(cut));
    } else {
      bench.push(bytes);
    }
    switch (in.below(4)) {
      case 0:
        break;  // the next bytes follow at once
      case 1:
        bench.wait(byte * in.below(4));
        break;
      case 2:
        bench.wait(silence);
        break;
      default:
        bench.wait(silence + byte * in.below(2000));
        break;
    }
  }
  bench.wait(silence);
  return 0;
}

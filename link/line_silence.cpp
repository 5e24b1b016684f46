#include "link/line_silence.h"

#include <algorithm>

#include "platform/sleep.h"

namespace rk {

int64_t characterNs(uint32_t baud) {
  const int64_t b = std::max<uint32_t>(baud, 1);
  return (10 * int64_t{1000000000} + b - 1) / b;
}

int64_t frameSilenceNs(uint32_t baud) {
  return std::max<int64_t>(1750000, characterNs(baud) * 7 / 2);
}

// A time still to come is never stored; one read as such (a damaged area)
// counts as now, so that the wait stays that of one silence.
LineSilence::LineSilence(OpenPort &op)
    : op_(op), lastByteNs_(std::min(*op.lastByteNs, platform::monotonicNs())) {}

LineSilence::~LineSilence() {
  if (platform::monotonicNs() < lastByteNs_) platform::sleepUntilNs(lastByteNs_);
  *op_.lastByteNs = lastByteNs_;
}

void LineSilence::waitBeforeRequest() const {
  const int64_t quietAt = lastByteNs_ + op_.silenceNs;
  if (platform::monotonicNs() < quietAt) platform::sleepUntilNs(quietAt);
}

void LineSilence::wrote(int64_t beforeNs, uint32_t size) {
  const int64_t after = platform::monotonicNs();
  const int64_t queued = op_.serial->outputQueued();
  carried(std::max(beforeNs + size * op_.charNs, after + queued * op_.charNs));
}

void LineSilence::carried(int64_t ns) {
  lastByteNs_ = std::max(lastByteNs_, ns);
}

}  // namespace rk

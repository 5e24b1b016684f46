/*
 * Wraps each serial port the library opens while a LineFaults object lives, so a test can inject
 * line errors, stalled polls, a fixed output-queue size and chosen low-latency answers. The
 * constructor installs an opener that opens the real port and hands back a FaultyPort. That port
 * forwards to the real one and reads a State shared through shared_ptr, so ports can outlive the
 * LineFaults object. While pending > 0, purge, write and read fail with the aborted code. Each
 * status query takes off one pending error, or spoils the first reply after a write that was
 * marked, by adding a frame error.
 */
#include "tests/support/line_faults.h"

#include <thread>

#include "platform/errors.h"
#include "platform/serial_testing.h"

namespace rktest {
namespace {

class FaultyPort final : public platform::SerialPort {
 public:
  FaultyPort(std::unique_ptr<platform::SerialPort> real, std::shared_ptr<LineFaults::State> state)
      : real_(std::move(real)), state_(std::move(state)) {
    state_->pending = 0;  // a port opened afresh has no error pending
  }

  uint32_t configure(uint32_t baud) override { return real_->configure(baud); }
  uint32_t purge() override { return aborted() ? abort() : real_->purge(); }
  uint32_t write(const uint8_t *data, size_t size) override {
    if (aborted()) return abort();
    const uint32_t rc = real_->write(data, size);
    // A reply is marked only when the write succeeded and a spoil remains. A new write always
    // overwrites the mark.
    spoilReply_ = rc == 0 && takeOne(state_->repliesToSpoil);
    return rc;
  }
  uint32_t status(platform::LineStatus &out) override {
    // exchange(0) makes the stall happen once: only the next query sleeps.
    if (const int64_t ms = state_->stallMs.exchange(0); ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    const uint32_t rc = real_->status(out);
    if (rc != 0) return rc;
    // A pending error is fetched first. A marked reply is spoiled only once bytes are queued, so
    // earlier empty polls leave the mark for later. Either case clears the mark.
    if (takeOne(state_->pending) || (spoilReply_ && out.queued > 0)) {
      spoilReply_ = false;
      out.errors |= platform::kLineFrame;
      state_->fetched.fetch_add(1);
    }
    return rc;
  }
  uint32_t read(uint8_t *data, size_t size) override {
    return aborted() ? abort() : real_->read(data, size);
  }
  int handle() const override { return real_->handle(); }
  bool openedAlone() const override { return real_->openedAlone(); }
  uint32_t lineBaud() const override { return real_->lineBaud(); }
  // Returns the count the test set, not the real queue.
  uint32_t outputQueued() override { return state_->outputQueued; }
  uint32_t setLowLatency(platform::LowLatency &result) override {
    state_->lowLatencyRequests.fetch_add(1);
    const uint32_t answer = state_->lowLatencyAnswer;
    result = answer == LineFaults::kLowLatencySet ? platform::LowLatency::Set
                                                  : platform::LowLatency::NotOffered;
    // With kNoLowLatencyMode the call reports success with NotOffered. Any other non-zero answer
    // comes back as the error, also with NotOffered.
    return answer == LineFaults::kNoLowLatencyMode ? 0 : answer;
  }

 private:
  // On failure compare_exchange_weak reloads v, so two threads cannot both take the last unit and
  // the counter never drops below zero.
  static bool takeOne(std::atomic<int> &counter) {
    int v = counter.load();
    while (v > 0) {
      if (counter.compare_exchange_weak(v, v - 1)) return true;
    }
    return false;
  }
  bool aborted() const { return state_->pending.load() > 0; }
  uint32_t abort() {
    state_->aborted.fetch_add(1);
    return platform::kErrOperationAborted;
  }

  std::unique_ptr<platform::SerialPort> real_;
  std::shared_ptr<LineFaults::State> state_;
  bool spoilReply_ = false;  // the reply to the last write comes with an error
};

}  // namespace

LineFaults::LineFaults() {
  platform::setSerialOpenerForTests(
      [state = state_](const std::string &path, std::unique_ptr<platform::SerialPort> &out) {
        std::unique_ptr<platform::SerialPort> real;
        const uint32_t rc = platform::openRealSerialPort(path, real);
        // Only a port that opened is wrapped. The real opener's code is passed back either way.
        if (rc == 0) out = std::make_unique<FaultyPort>(std::move(real), state);
        return rc;
      });
}

LineFaults::~LineFaults() {
  // An empty opener is installed, so ports opened from now on are not wrapped.
  platform::setSerialOpenerForTests({});
}

void LineFaults::abortNow(int n) {
  // Adds to any errors already pending, so repeated calls queue up.
  state_->pending.fetch_add(n);
}

void LineFaults::errorOnNextReplies(int n) {
  state_->repliesToSpoil.fetch_add(n);
}

}  // namespace rktest

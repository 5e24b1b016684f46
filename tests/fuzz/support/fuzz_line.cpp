/*
 * Scripts the serial line the link library talks over. The constructor installs a virtual clock
 * and an opener that hands the library a FuzzPort bound to the one FuzzLine. Each purge opens a
 * new Attempt and draws from the current input any failing operation and the polls that bring a
 * line error or a late clock. write records the request and schedules the device's reply in pieces
 * by poll number, status releases due pieces into the queue, and read hands them out and records
 * them. begin and end bracket one fuzz input.
 */
#include "fuzz_line.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include "check.h"
#include "platform/clock_testing.h"
#include "platform/errors.h"
#include "platform/serial_testing.h"

namespace fuzzing {
namespace {

// Time that passes only when the library sleeps, or when a poll is made late.
class VirtualClock final : public platform::ClockForTests {
 public:
  int64_t monotonicNs() override { return now_; }
  // Sleeping jumps straight to the deadline and never moves time back when the deadline has
  // already passed.
  void sleepUntilNs(int64_t deadlineNs) override { now_ = std::max(now_, deadlineNs); }
  void advance(int64_t ns) { now_ += ns; }

 private:
  int64_t now_ = 1'000'000'000'000;
};

// One clock per process, shared by every port and installed once by the FuzzLine constructor.
VirtualClock &clock() {
  static VirtualClock c;
  return c;
}

enum class Fails { Nothing, Purge, Write, Status, Read };

constexpr uint32_t kFailureCodes[] = {platform::kErrOperationAborted, platform::kErrIoDevice,
                                      platform::kErrInvalidHandle};

}  // namespace

// A port whose device is the harness. Bytes of a reply arrive in pieces, each
// at a poll (status query) of its own; pieces still on their way when the
// next attempt purges arrive in that attempt, as a late reply would.
class FuzzPort final : public platform::SerialPort {
 public:
  explicit FuzzPort(FuzzLine &line) : line_(line) {}

  uint32_t configure(uint32_t) override { return 0; }

  uint32_t purge() override {
    line_.attempts_.emplace_back();
    FuzzInput &in = input();
    fails_ = Fails::Nothing;
    // About one purge in 24 arms a failure: the operation, its code, and the poll from 1 to 3 at
    // which a failing status query happens.
    if (in.oneIn(24)) {
      fails_ = in.pick({Fails::Purge, Fails::Write, Fails::Status, Fails::Read});
      failCode_ = in.pick(kFailureCodes);
      failPoll_ = in.inRange(1, 3);
    }
    // Zero means no poll is chosen, since poll_ counts from 1 within an attempt.
    lineErrorPoll_ = in.oneIn(16) ? in.inRange(1, 4) : 0;
    latePoll_ = in.oneIn(16) ? in.inRange(1, 4) : 0;
    // A failed purge leaves the queue and the pending pieces as they were.
    if (fails_ == Fails::Purge) return fail();
    queue_.clear();
    // Pieces still pending are rebased onto this attempt's poll count, no earlier than poll 1; a
    // piece due at poll 5 when the last attempt stopped at poll 3 now comes at poll 2.
    for (Piece &p : pending_)
      p.poll = std::max<int64_t>(1, p.poll - poll_);
    poll_ = 0;
    lastReported_ = 0;
    return 0;
  }

  uint32_t write(const uint8_t *data, size_t size) override {
    Attempt &a = current();
    a.request.assign(data, data + size);
    if (fails_ == Fails::Write) return fail();
    // After end() there is no device, so the request goes unanswered.
    if (!line_.device_) return 0;
    FuzzInput &in = input();
    const std::vector<uint8_t> reply = line_.device_(a.request, in);
    // Where the reply is cut into pieces, and the poll at which each comes.
    int64_t at = in.oneIn(4) ? in.inRange(1, 6) : 1;
    size_t from = 0;
    while (from < reply.size()) {
      size_t to = reply.size();
      // About one piece in four is cut short; to lands in [from + 1, size], so every piece holds
      // at least one byte and the loop ends.
      if (in.oneIn(4)) to = from + 1 + in.below(static_cast<uint32_t>(reply.size() - from));
      pending_.push_back(
          {at, {reply.begin() + static_cast<long>(from), reply.begin() + static_cast<long>(to)}});
      from = to;
      // The next piece arrives at the same poll or up to two polls later.
      at += in.below(3);
    }
    return 0;
  }

  uint32_t status(platform::LineStatus &out) override {
    ++poll_;
    // Only the chosen poll fails; earlier polls of the attempt succeed.
    if (fails_ == Fails::Status && poll_ == failPoll_) return fail();
    while (!pending_.empty() && pending_.front().poll <= poll_) {
      queue_.insert(queue_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
      pending_.pop_front();
    }
    // A poll that comes late: the thread was held up after its query.
    if (poll_ == latePoll_) clock().advance(static_cast<int64_t>(input().inRange(1, 8)) * 500'000);
    out.errors = poll_ == lineErrorPoll_ ? uint32_t{platform::kLineFrame} : 0u;
    out.queued = static_cast<uint32_t>(queue_.size());
    // read() is held to this count: the library may read no more than the last status query
    // reported.
    lastReported_ = out.queued;
    current().lastQueued = out.queued;
    return 0;
  }

  uint32_t read(uint8_t *data, size_t size) override {
    FUZZ_CHECK(size <= lastReported_, "read of " + std::to_string(size) +
                                          " bytes after a status query that reported " +
                                          std::to_string(lastReported_));
    if (fails_ == Fails::Read) return fail();
    // Bytes leave from the front in arrival order; emplace replaces delivered, so an attempt keeps
    // only its last read.
    std::copy_n(queue_.begin(), size, data);
    current().delivered.emplace(queue_.begin(), queue_.begin() + static_cast<long>(size));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(size));
    return 0;
  }

  int handle() const override { return 1000; }

 private:
  struct Piece {
    int64_t poll;
    std::vector<uint8_t> bytes;
  };

  FuzzInput &input() {
    // Between inputs the port reads from an empty input, whose every read yields zeros.
    static FuzzInput spent(nullptr, 0);
    return line_.in_ != nullptr ? *line_.in_ : spent;
  }
  Attempt &current() {
    // A port used before any purge still gets an attempt to record into.
    if (line_.attempts_.empty()) line_.attempts_.emplace_back();
    return line_.attempts_.back();
  }
  uint32_t fail() {
    current().failure = failCode_;
    return failCode_;
  }

  FuzzLine &line_;
  std::deque<Piece> pending_;
  std::vector<uint8_t> queue_;
  int64_t poll_ = 0;
  uint32_t lastReported_ = 0;
  Fails fails_ = Fails::Nothing;
  uint32_t failCode_ = 0;
  int64_t failPoll_ = 0;
  int64_t lineErrorPoll_ = 0;
  int64_t latePoll_ = 0;
};

// The opener ignores the port name, and every open makes a fresh FuzzPort with no pending pieces.
FuzzLine::FuzzLine() {
  platform::setClockForTests(&clock());
  platform::setSerialOpenerForTests(
      [this](const std::string &, std::unique_ptr<platform::SerialPort> &out) {
        out = std::make_unique<FuzzPort>(*this);
        return 0u;
      });
}

FuzzLine &FuzzLine::instance() {
  static FuzzLine line;
  return line;
}

void FuzzLine::begin(FuzzInput &in, Device device) {
  in_ = &in;
  device_ = std::move(device);
  // Clearing makes each input's record start empty; ports already open keep their pending pieces
  // and poll counts.
  attempts_.clear();
}

void FuzzLine::end() {
  // Ports keep working after this, answering nothing and drawing only zeros.
  in_ = nullptr;
  device_ = nullptr;
}

}  // namespace fuzzing

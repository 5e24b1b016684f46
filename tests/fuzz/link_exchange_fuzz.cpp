// Fuzz target link_exchange: the reply check and copy of every function that
// RK_Exchange sends (1-6, 15, 16, 81, 82, 96, 97), RK_CheckExchange,
// RK_OpenIdStr and the texts of the results, against a device whose replies,
// their arrival and the port's failures come from the input (FuzzLine).
//
// Besides the sanitizers, every exchange is held to the documented rules:
// - the result is the one the last attempt's reply makes (expectedResult);
// - the caller's buffer, allocated to exactly the size the call may use,
//   changes only on success of a read, and then exactly as the reply says;
// - the statistics count as documented;
// - every attempt sends the same, well-framed request, and a reply with a
//   valid CRC is never followed by another attempt.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/rk.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/fuzz_line.h"
#include "support/modbus.h"
#include "support/transaction_model.h"

using namespace fuzzing;

namespace {

constexpr uint32_t kPort = 0;
constexpr int kMaxOperations = 8;
// The longest reply the library reads.
constexpr uint32_t kFrameCapacity = 3500;

// Supported functions, and some it must refuse.
constexpr uint32_t kFunctions[] = {1,  2,  3, 4, 5, 6,  15, 16, 81, 82,
                                   96, 97, 1, 3, 4, 16, 7,  98, 0,  0x103};

bool supported(uint32_t function) {
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 15:
    case 16:
    case 81:
    case 82:
    case 96:
    case 97:
      return true;
    default:
      return false;
  }
}

// Bytes the caller's buffer holds for the call: what a read may fill or a
// write takes.
size_t bufferSize(uint32_t function, uint32_t count) {
  switch (function) {
    case 1:
    case 2:
    case 15:
      return (count + 7) / 8;
    case 3:
    case 4:
    case 16:
      return 2 * size_t{count};
    case 5:
      return 1;
    case 6:
      return 2;
    case 81:
    case 82:
      return sizeof(RkDateTime);
    case 96:
      return 9;
    default:
      return 0;
  }
}

// The length of a normal reply, CRC included, that the request implies; 0
// when only silence ends the reply.
size_t expectedReplyLength(uint32_t function, uint32_t count) {
  switch (function) {
    case 1:
    case 2:
      return (count + 7) / 8 + 5;
    case 3:
    case 4:
      return 2 * size_t{count} + 5;
    case 5:
    case 6:
    case 15:
    case 16:
      return 8;
    default:
      return 0;
  }
}

// The request's length with CRC, from its function and count.
size_t requestLength(uint32_t function, uint32_t count) {
  switch (function) {
    case 15:
      return 9 + (count + 7) / 8;
    case 16:
      return 9 + 2 * size_t{count};
    case 81:
      return 11;
    case 82:
    case 96:
    case 97:
      return 4;
    default:
      return 8;
  }
}

// A reply of the request's own shape, now and then a little too short, too
// long, with a wrong byte count or a wrong address or function.
std::vector<uint8_t> shapedReply(std::span<const uint8_t> rq, FuzzInput &in) {
  const uint8_t function = rq[1];
  const uint32_t count = rq.size() >= 6 ? static_cast<uint32_t>(rq[4] << 8 | rq[5]) : 0;
  std::vector<uint8_t> r{rq[0], function};
  auto data = [&](size_t n) {
    if (in.oneIn(3)) n = n + in.below(5) >= 2 ? n + in.below(5) - 2 : 0;
    const uint8_t seed = in.byte();
    for (size_t i = 0; i < n && r.size() < kFrameCapacity; ++i)
      r.push_back(static_cast<uint8_t>(seed + 31 * i));
  };
  switch (function) {
    case 1:
    case 2:
    case 3:
    case 4: {
      const size_t n = function <= 2 ? (count + 7) / 8 : 2 * size_t{count};
      r.push_back(in.oneIn(8) ? in.byte() : static_cast<uint8_t>(n));
      data(n);
      break;
    }
    case 5:
    case 6:
    case 15:
    case 16: {
      const size_t keep = in.oneIn(4) ? in.below(5) : 4;
      for (size_t i = 0; i < keep && 2 + i < rq.size(); ++i)
        r.push_back(rq[2 + i]);
      break;
    }
    case 82:
      data(7);
      break;
    case 96:
      data(9);
      break;
    default:
      data(in.below(12));
      break;
  }
  if (in.oneIn(8)) r[in.below(2)] ^= static_cast<uint8_t>(1 + in.below(255));
  seal(r);
  return r;
}

std::vector<uint8_t> respond(std::span<const uint8_t> rq, FuzzInput &in) {
  if (in.empty() || rq.size() < 2) return {};
  std::vector<uint8_t> r;
  switch (in.below(10)) {
    case 0:
      return {};
    case 1:  // an exception, now and then without its code
      r = {rq[0], static_cast<uint8_t>(rq[1] | 0x80)};
      if (!in.oneIn(4)) r.push_back(in.byte());
      seal(r);
      break;
    case 2:  // any frame with a valid CRC
      r = in.byteVector(in.below(48));
      seal(r);
      break;
    case 3:  // any bytes
      r = in.byteVector(in.below(48));
      break;
    case 4:  // more than a frame holds
      r.assign(in.inRange(kFrameCapacity - 8, kFrameCapacity + 200), in.byte());
      if (in.flag()) seal(r);
      break;
    default:
      r = shapedReply(rq, in);
      break;
  }
  if (in.oneIn(16)) {  // bytes after the reply
    const auto tail = in.bytes(in.inRange(1, 8));
    r.insert(r.end(), tail.begin(), tail.end());
  }
  return r;
}

// What RK_Exchange must return for a request it sent, from what the port saw.
uint32_t expectedResult(uint8_t address, uint32_t function, uint32_t count,
                        const std::vector<Attempt> &attempts) {
  const TransactionOutcome t =
      transactionOutcome(address, static_cast<uint8_t>(function),
                         expectedReplyLength(function, count), attempts.back());
  if (t.rc != RK_OK) return t.rc;
  if ((function == 82 && t.reply.size() < 9) || (function == 96 && t.reply.size() < 11)) {
    return RK_ERR_BAD_REPLY;
  }
  return RK_OK;
}

// What the caller's buffer must hold after a successful read.
std::vector<uint8_t> expectedBuffer(uint32_t function, std::vector<uint8_t> buffer,
                                    const std::vector<uint8_t> &rep) {
  switch (function) {
    case 1:
    case 2:
      std::copy_n(rep.begin() + 3, buffer.size(), buffer.begin());
      break;
    case 3:
    case 4:
      for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
        buffer[i] = rep[3 + i + 1];
        buffer[i + 1] = rep[3 + i];
      }
      break;
    case 82: {
      // Each byte into its field, the year from two; the reserved fields stay.
      std::array<uint8_t, sizeof(RkDateTime)> t{};
      std::copy_n(buffer.begin(), std::min(t.size(), buffer.size()), t.begin());
      const auto put = [&t](size_t at, uint32_t v) {
        t[at] = static_cast<uint8_t>(v);
        t[at + 1] = static_cast<uint8_t>(v >> 8);
      };
      put(offsetof(RkDateTime, Second), rep[2]);
      put(offsetof(RkDateTime, Minute), rep[3]);
      put(offsetof(RkDateTime, Hour), rep[4]);
      put(offsetof(RkDateTime, Day), rep[5]);
      put(offsetof(RkDateTime, Month), rep[6]);
      put(offsetof(RkDateTime, Year), rep[7] | rep[8] << 8);
      return {t.begin(), t.end()};
    }
    case 96:
      std::copy_n(rep.begin() + 2, 9, buffer.begin());
      break;
    default:
      break;
  }
  return buffer;
}

RkStatistics statistics(uint32_t address) {
  RkStatistics s{};
  s.Size = sizeof s;
  RK_GetStatistics(kPort, address, &s);
  return s;
}

std::string describe(uint32_t function, uint8_t address, uint32_t count, uint32_t rc) {
  return "function " + std::to_string(function) + " address " + std::to_string(address) +
         " count " + std::to_string(count) + ": result " + hex32(rc);
}

// The attempts of one sent request: one frame, resent unchanged, never after
// a reply with a valid CRC, and no more often than asked.
void checkAttempts(const std::vector<Attempt> &attempts, uint8_t address, uint32_t function,
                   uint32_t count, uint16_t attemptsAllowed, const std::string &what) {
  FUZZ_CHECK(!attempts.empty(), what + ": a request was due but none was sent");
  FUZZ_CHECK(attempts.size() <= std::max<size_t>(attemptsAllowed, 1),
             what + ": " + std::to_string(attempts.size()) + " attempts");
  const std::vector<uint8_t> *first = nullptr;
  for (size_t i = 0; i < attempts.size(); ++i) {
    const Attempt &a = attempts[i];
    if (i + 1 < attempts.size()) {
      FUZZ_CHECK(!(a.delivered && crcValid(*a.delivered)),
                 what + ": retried after a reply with a valid CRC: " + hexBytes(*a.delivered));
    }
    if (a.request.empty()) continue;
    if (first == nullptr) {
      first = &a.request;
      FUZZ_CHECK(crcValid(a.request) && a.request[0] == address && a.request[1] == function &&
                     a.request.size() == requestLength(function, count),
                 what + ": request " + hexBytes(a.request));
    } else {
      FUZZ_CHECK(a.request == *first, what + ": attempts sent different frames");
    }
  }
}

void checkStatistics(const RkStatistics &before, const RkStatistics &after,
                     const std::vector<Attempt> &attempts, uint32_t rc, const std::string &what) {
  uint32_t good = 0, bad = 0, failed = 0;
  if (!attempts.empty()) {
    const Attempt &last = attempts.back();
    const bool portFailed = last.failure != 0;
    good = !portFailed && last.delivered && crcValid(*last.delivered) ? 1 : 0;
    bad = static_cast<uint32_t>(attempts.size()) - good - (portFailed ? 1 : 0);
    failed = rc != RK_OK ? 1 : 0;
  }
  FUZZ_CHECK(after.GoodReplies - before.GoodReplies == good &&
                 after.BadAttempts - before.BadAttempts == bad &&
                 after.FailedExchanges - before.FailedExchanges == failed,
             what + ": statistics rose by " +
                 std::to_string(after.GoodReplies - before.GoodReplies) + "/" +
                 std::to_string(after.BadAttempts - before.BadAttempts) + "/" +
                 std::to_string(after.FailedExchanges - before.FailedExchanges) + ", expected " +
                 std::to_string(good) + "/" + std::to_string(bad) + "/" + std::to_string(failed));
}

void checkErrorText(uint32_t rc, FuzzInput &in) {
  const uint32_t capacity = in.below(300);
  const std::unique_ptr<char[]> text(new char[capacity]);
  const uint32_t n = RK_GetErrorText(rc, text.get(), capacity);
  if (capacity == 0) {
    FUZZ_CHECK(n == 0, "text of " + hex32(rc) + " with capacity 0");
    return;
  }
  FUZZ_CHECK(n < capacity && text[n] == '\0' && std::strlen(text.get()) == n,
             "text of " + hex32(rc) + ": " + std::to_string(n) + " bytes in a capacity of " +
                 std::to_string(capacity));
}

void exchange(FuzzInput &in, const RkParamBlock &block) {
  const uint32_t addressArg = in.oneIn(4) ? in.below(0x200) : 1;
  const uint8_t address = static_cast<uint8_t>(addressArg);
  const uint32_t function = in.pick(kFunctions);
  const uint32_t startArg = in.oneIn(4) ? in.u32() : in.u16();
  uint32_t countArg = 0;
  switch (in.below(4)) {
    case 0:
      countArg = in.u32();
      break;
    case 1:
      countArg = in.below(2100);
      break;
    default:
      countArg = in.below(130);
      break;
  }
  const uint32_t count = countArg & 0xFFFF;

  // The buffer is exactly as large as the call may use, so that ASan sees
  // any byte beyond it; it starts with bytes that a change would show.
  const size_t size = supported(function) ? bufferSize(function, count) : 16;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  const uint8_t seed = in.byte();
  for (size_t i = 0; i < size; ++i)
    buffer[i] = static_cast<uint8_t>(seed ^ (i * 13));
  const std::vector<uint8_t> before(buffer.get(), buffer.get() + size);
  void *data = function == 97 && in.flag() ? nullptr : buffer.get();

  uint32_t refusal = RK_OK;
  if (address == 255) {
    refusal = RK_ERR_BAD_DEVICE;
  } else if (!supported(function)) {
    refusal = RK_ERR_ILLEGAL_FUNCTION;
  } else if ((function == 15 || function == 16) && bufferSize(function, count) > 254) {
    refusal = RK_ERR_REQUEST_TOO_LONG;
  }

  const RkStatistics statsBefore = statistics(address);
  FuzzLine::instance().clearAttempts();
  const uint32_t rc = RK_Exchange(kPort, addressArg, function, startArg, countArg, data);
  const std::vector<Attempt> attempts = FuzzLine::instance().attempts();
  const std::string what = describe(function, address, count, rc);

  if (refusal != RK_OK) {
    FUZZ_CHECK(rc == refusal && attempts.empty(),
               what + ": expected the refusal " + hex32(refusal));
  } else {
    checkAttempts(attempts, address, function, count, block.Attempts, what);
    const uint32_t expected = expectedResult(address, function, count, attempts);
    FUZZ_CHECK(rc == expected,
               what + ", expected " + hex32(expected) + "; last reply " +
                   hexBytes(attempts.back().delivered.value_or(std::vector<uint8_t>{})));
  }
  if (address != 255) checkStatistics(statsBefore, statistics(address), attempts, rc, what);

  const std::vector<uint8_t> after(buffer.get(), buffer.get() + size);
  const bool filled = rc == RK_OK && (function <= 4 || function == 82 || function == 96);
  const std::vector<uint8_t> wanted =
      filled ? expectedBuffer(function, before, *attempts.back().delivered) : before;
  FUZZ_CHECK(after == wanted,
             what + ": buffer holds " + hexBytes(after) + ", expected " + hexBytes(wanted));
  checkErrorText(rc, in);
}

void checkExchange(FuzzInput &in) {
  FuzzLine::instance().clearAttempts();
  const uint32_t rc = RK_CheckExchange(kPort, in.below(12));
  const std::vector<Attempt> &attempts = FuzzLine::instance().attempts();
  FUZZ_CHECK(attempts.size() == 1,
             "RK_CheckExchange purged " + std::to_string(attempts.size()) + " times");
  const Attempt &a = attempts.back();
  const uint32_t expected = a.failure != 0 ? a.failure : a.lastQueued > 0 ? 1u : 0u;
  FUZZ_CHECK(rc == expected,
             "RK_CheckExchange gave " + hex32(rc) + ", expected " + hex32(expected));
}

// An identification string as an INI file may hold one; the port it names is
// opened through the same line and closed again.
void openByIdString(FuzzInput &in, const RkParamBlock &block) {
  std::string id = in.text(48);
  if (in.flag()) id = "rk.dll," + id;
  uint8_t port = 0xAA;
  const uint32_t rc = RK_OpenIdStr(id.c_str(), &port);
  FUZZ_CHECK(
      rc == RK_OK || rc == RK_ERR_BAD_ID_STRING || rc == RK_ERR_BAD_PORT || rc == 50 || rc == 87,
      "RK_OpenIdStr(\"" + id + "\") gave " + hex32(rc));
  if (rc == RK_OK) {
    FUZZ_CHECK(port < 16, "RK_OpenIdStr opened port " + std::to_string(port));
    RK_Close(port);
  }
  FUZZ_CHECK(RK_Open(kPort, &block) == RK_OK, "port reopened");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  RkParamBlock block{};
  block.Size = sizeof block;
  RK_GetDefaultParamBlock(&block);
  block.PollInterval = in.inRange(1, 4);
  block.ReplyTimeout = in.below(12);
  block.Attempts = static_cast<uint16_t>(in.below(5));

  FuzzLine &line = FuzzLine::instance();
  line.begin(in, respond);
  FUZZ_CHECK(RK_Open(kPort, &block) == RK_OK, "RK_Open");
  for (int op = 0; op < kMaxOperations && !in.empty(); ++op) {
    switch (in.below(16)) {
      case 0:
        checkExchange(in);
        break;
      case 1:
        openByIdString(in, block);
        break;
      default:
        exchange(in, block);
        break;
    }
  }
  RK_Close(kPort);
  line.end();
  return 0;
}

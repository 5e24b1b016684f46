/*
 * Models the link library's transaction rules over the attempts the port recorded:
 * transactionOutcome derives the expected code and reply from a transaction's last attempt, and
 * transactions groups a run of attempts by the retry rule.
 */
#include "transaction_model.h"

#include <algorithm>

#include "link/rk.h"
#include "modbus.h"

namespace fuzzing {

namespace {
// The longest reply the library reads.
constexpr uint32_t kFrameCapacity = 3500;

// Accepted means no port operation failed and read() delivered bytes whose CRC checks.
bool accepted(const Attempt &a) {
  return a.failure == 0 && a.delivered && crcValid(*a.delivered);
}
}  // namespace

TransactionOutcome transactionOutcome(uint8_t address, uint8_t function, size_t expectedLength,
                                      const Attempt &last) {
  if (last.failure != 0) return {last.failure, {}};
  const std::vector<uint8_t> rep = last.delivered.value_or(std::vector<uint8_t>{});
  if (rep.empty()) {
    // Nothing was read: a queue that grew past the capacity counts as too long, otherwise as no
    // reply.
    return {last.lastQueued > kFrameCapacity ? RK_ERR_REPLY_TOO_LONG : RK_ERR_NO_REPLY, {}};
  }
  if (!crcValid(rep) || rep.size() < 4 || rep[0] != address || (rep[1] & 0x7F) != function) {
    return {RK_ERR_BAD_REPLY, {}};
  }
  const size_t n = rep.size() - 2;
  if ((rep[1] & 0x80) != 0) {
    // An exception needs address, function and code before the CRC; 01 83 02 plus CRC gives
    // RK_ERR_EXCEPTION_BASE + 2.
    return {n >= 3 ? RK_ERR_EXCEPTION_BASE + rep[2] : RK_ERR_BAD_REPLY, {}};
  }
  if (rep.size() < expectedLength) return {RK_ERR_BAD_REPLY, {}};
  return {RK_OK, {rep.begin(), rep.begin() + static_cast<long>(n)}};
}

std::vector<std::span<const Attempt>> transactions(const std::vector<Attempt> &attempts,
                                                   const AttemptsOf &attemptsOf) {
  std::vector<std::span<const Attempt>> out;
  size_t begin = 0;
  // i runs up to attempts.size() so that the last group is always closed.
  for (size_t i = 1; i <= attempts.size(); ++i) {
    bool retry = false;
    if (i < attempts.size()) {
      const Attempt &first = attempts[begin];
      const Attempt &previous = attempts[i - 1];
      const Attempt &a = attempts[i];
      const uint8_t function = first.request.size() > 1 ? first.request[1] : 0;
      // A function that allows zero attempts is still given one.
      const size_t allowed = std::max<size_t>(attemptsOf(function), 1);
      retry = !accepted(previous) && i - begin < allowed &&
              (a.request.empty() || a.request == first.request);
    }
    if (!retry) {
      out.emplace_back(attempts.data() + begin, i - begin);
      begin = i;
    }
  }
  return out;
}

}  // namespace fuzzing

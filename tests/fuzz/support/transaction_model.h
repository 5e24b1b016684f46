// What the link library's transaction makes of the attempts of a request, by
// the documented rules, for the link fuzz targets to hold the library to.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "fuzz_line.h"

namespace fuzzing {

struct TransactionOutcome {
  uint32_t rc = 0;
  std::vector<uint8_t> reply;  // the accepted frame without its CRC, when rc is 0
};

// The outcome of a transaction from its last attempt: a port failure, no
// reply (or one too long to read), a reply without a valid CRC or from
// another address or for another function, a device exception, or success;
// a normal reply shorter than expectedLength (CRC included; 0: any length)
// is a bad reply.
TransactionOutcome transactionOutcome(uint8_t address, uint8_t function, size_t expectedLength,
                                      const Attempt &last);

// The attempts split into transactions: an attempt is a retry of the one
// before when that one's reply was not accepted, the request is the same
// and the transaction has not used up its attempts (attemptsOf(function)).
using AttemptsOf = std::function<uint16_t(uint8_t function)>;
std::vector<std::span<const Attempt>> transactions(const std::vector<Attempt> &attempts,
                                                   const AttemptsOf &attemptsOf);

}  // namespace fuzzing

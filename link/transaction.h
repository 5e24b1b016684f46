// One Modbus RTU request and its reply on an open port: purge, write, poll
// the receive queue, validate, retry and count.
#pragma once

#include <cstdint>
#include <memory>

#include "link/connection.h"
#include "link/frame.h"

namespace rk {

// How long a transaction waits for the port mutex.
inline constexpr int kPortMutexWaitMs = 10000;
// Poll intervals slept after a cancellation before the port is given back.
inline constexpr uint32_t kCancelPolls = 20;

// What the reply to a request (link/functions.h) must be: at least `least`
// bytes without CRC to be believed, and complete at `expected` bytes with
// its CRC (0: only silence ends it).
struct ReplyRule {
  uint32_t least = 2;
  uint32_t expected = 0;
};
ReplyRule replyRule(const Frame &request);

// Runs the request (length without CRC) with the given reply time-out and
// attempts. On 0 or a device exception the reply holds the accepted frame
// without its CRC; a reply shorter than its rule's least is RK_ERR_BAD_REPLY.
uint32_t transact(Connection &conn, const std::shared_ptr<OpenPort> &op, uint32_t replyTimeoutMs,
                  uint16_t attempts, Frame &request, Frame &reply);

}  // namespace rk

// RK_Exchange: Modbus requests built from a function code and its arguments,
// and their replies copied to the caller; RK_CheckExchange.
#include <cstring>

#include "link/connection.h"
#include "link/functions.h"
#include "link/line_silence.h"
#include "link/rk.h"
#include "link/transaction.h"
#include "platform/errors.h"
#include "platform/sleep.h"

namespace rk {
namespace {

// The longest data part of functions 15 and 16.
constexpr uint32_t kMaxWriteBytes = 254;

// Builds the request after address and function; RK_OK or a refusal.
uint32_t buildRequest(RequestShape shape, uint32_t start, uint32_t count, const void *data,
                      Frame &req) {
  const auto *in = static_cast<const uint8_t *>(data);
  switch (shape) {
    // Example: start 0x0010 and count 2 go out as 00 10 00 02.
    case RequestShape::Range:
      req.put16be(start);
      req.put16be(count);
      return RK_OK;
    case RequestShape::Coil:
      req.put16be(start);
      // Any nonzero first byte switches the coil on (FF00); zero switches it off.
      req.put16be(in[0] != 0 ? 0xFF00 : 0x0000);
      return RK_OK;
    case RequestShape::Register: {
      uint16_t value = 0;
      // Copied byte by byte, so the caller's buffer needs no alignment; the word is read in host
      // order and sent big-endian.
      std::memcpy(&value, in, sizeof value);
      req.put16be(start);
      req.put16be(value);
      return RK_OK;
    }
    case RequestShape::Coils:
    case RequestShape::Registers: {
      const bool coils = shape == RequestShape::Coils;
      // Examples: 10 coils take 2 bytes and 10 registers take 20. 127 registers take 254 bytes and
      // pass, while 128 take 256 and are refused before anything is written.
      const uint32_t bytes = coils ? (count + 7) / 8 : 2 * count;
      if (bytes > kMaxWriteBytes) return RK_ERR_REQUEST_TOO_LONG;
      req.put16be(start);
      req.put16be(count);
      req.put8(static_cast<uint8_t>(bytes));
      if (coils) {
        // Coil bytes go out exactly as the caller packed them.
        std::memcpy(req.bytes + req.length, in, bytes);
        req.length += bytes;
      } else {
        for (uint32_t i = 0; i < count; ++i) {
          uint16_t value = 0;
          std::memcpy(&value, in + 2 * i, sizeof value);
          req.put16be(value);
        }
      }
      return RK_OK;
    }
    case RequestShape::Clock: {
      RkDateTime t;
      std::memcpy(&t, in, sizeof t);
      // Second through month take one byte each, and the year follows low byte first.
      for (const uint16_t field : {t.Second, t.Minute, t.Hour, t.Day, t.Month}) {
        req.put8(static_cast<uint8_t>(field));
      }
      req.put16le(t.Year);
      return RK_OK;
    }
    case RequestShape::Bare:
      return RK_OK;
    case RequestShape::None:
      break;
  }
  // None and any unknown shape end here.
  return RK_ERR_ILLEGAL_FUNCTION;
}

// Copies the reply, which the transaction found long enough for its shape,
// into the caller's buffer.
void copyReply(ReplyShape shape, uint32_t count, const Frame &rep, void *data) {
  auto *out = static_cast<uint8_t *>(data);
  switch (shape) {
    case ReplyShape::Bits:
      // What the request asked for, whatever more the device sent.
      std::memcpy(out, rep.bytes + 3, (count + 7) / 8);
      return;
    case ReplyShape::Words: {
      const uint8_t *src = rep.bytes + 3;
      for (uint32_t i = 0; i < 2 * count; i += 2) {
        // Each big-endian register arrives low byte first in the buffer. Example: 12 34 becomes 34
        // 12.
        out[i] = src[i + 1];
        out[i + 1] = src[i];
      }
      return;
    }
    case ReplyShape::Clock: {
      RkDateTime t;
      // The caller's structure is read first, so any of its fields not set below keep their
      // values.
      std::memcpy(&t, out, sizeof t);
      // Clock and identity replies carry no byte count, so their data starts at offset 2.
      const uint8_t *src = rep.bytes + 2;
      t.Second = src[0];
      t.Minute = src[1];
      t.Hour = src[2];
      t.Day = src[3];
      t.Month = src[4];
      // Example: E8 07 gives year 0x07E8.
      t.Year = static_cast<uint16_t>(src[5] | src[6] << 8);
      std::memcpy(out, &t, sizeof t);
      return;
    }
    case ReplyShape::Identity:
      std::memcpy(out, rep.bytes + 2, 9);
      return;
    default:
      return;
  }
}

}  // namespace
}  // namespace rk

using rk::Frame;
using rk::library;

extern "C" {

RK_API uint32_t RK_Exchange(uint32_t port, uint32_t address, uint32_t function, uint32_t start,
                            uint32_t count, void *data) {
  // Each argument is cut to its width on the wire. Example: port 0x101 becomes port 1, and a count
  // of 0x10005 becomes 5.
  port &= 0xFF;
  address &= 0xFF;
  start &= 0xFFFF;
  count &= 0xFFFF;
  if (port >= rk::kPortCount) return RK_ERR_BAD_PORT;
  rk::Connection &conn = library().connection(port);
  const std::shared_ptr<rk::OpenPort> op = conn.current();
  if (!op) return RK_ERR_NOT_OPEN;
  // Address 255 has no statistics entry and is refused.
  if (address >= rk::kStatisticsEntries) return RK_ERR_BAD_DEVICE;
  const rk::Function *f = rk::findFunction(function);
  if (f == nullptr || f->request == rk::RequestShape::None) return RK_ERR_ILLEGAL_FUNCTION;
  // A function that neither sends nor returns data takes no buffer.
  const bool needsData = f->request != rk::RequestShape::Bare || f->reply != rk::ReplyShape::Any;
  if (data == nullptr && needsData) return platform::kErrInvalidParameter;
  Frame req;
  req.put8(static_cast<uint8_t>(address));
  req.put8(f->code);
  // A refused request returns before any transfer on the line.
  if (uint32_t rc = rk::buildRequest(f->request, start, count, data, req); rc != RK_OK) return rc;
  Frame rep;
  // Timeout and attempts come from the snapshot's parameter block.
  const uint32_t rc = rk::transact(conn, op, op->block.ReplyTimeout, op->block.Attempts, req, rep);
  // The caller's buffer is written only when the transaction succeeds.
  if (rc == RK_OK) rk::copyReply(f->reply, count, rep, data);
  return rc;
}

RK_API uint32_t RK_CheckExchange(uint32_t port, uint32_t durationMs) {
  port &= 0xFF;
  if (port >= rk::kPortCount) return RK_ERR_BAD_PORT;
  const std::shared_ptr<rk::OpenPort> op = library().connection(port).current();
  if (!op) return RK_ERR_NOT_OPEN;
  // The port stays locked for the whole check, so no request can start and take the bytes that
  // arrive meanwhile.
  if (!rk::lockPort(*op, rk::kPortMutexWaitMs)) return RK_ERR_PORT_TIMEOUT;
  uint32_t rc = RK_ERR_NOT_OPEN;
  // A close that won the mutex first leaves RK_ERR_NOT_OPEN.
  if (!op->closed) {
    rk::LineSilence line(*op);  // what arrives keeps the next request waiting
    // The purge clears the input first, so only bytes that arrive during the check count.
    rc = op->serial->purge();
    const uint32_t interval = op->block.PollInterval;
    const int64_t start = platform::monotonicNs();
    // Example: 250 ms at a 100 ms interval gives 3 polls, at 100, 200 and 300 ms.
    const int64_t polls = durationMs / interval + 1;
    for (int64_t poll = 1; rc == RK_OK && poll <= polls; ++poll) {
      // Deadlines are counted from the start, so lateness in one poll does not push back the later
      // ones.
      platform::sleepUntilNs(start + poll * static_cast<int64_t>(interval) * 1000000);
      platform::LineStatus status;
      if (uint32_t e = op->serial->status(status); e != 0) {
        rc = e;
      } else if (status.queued > 0) {
        // The arrival time is recorded, so the next request waits out the line's silence.
        line.carried(platform::monotonicNs());
        rc = RK_CHECK_BYTES_ARRIVED;
      }
    }
  }
  // The mutex is released on every path once it was taken, including a closed port.
  op->mutex.unlock();
  return rc;
}

}  // extern "C"

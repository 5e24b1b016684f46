// The Modbus functions the library speaks, each named once: how RK_Exchange
// builds its request, and what a reply must carry before it is believed.
// The transaction, RK_Exchange and the file transfer all read this table.
#pragma once

#include <cstdint>

namespace rk {

enum FunctionCode : uint8_t {
  kReadCoils = 1,
  kReadDiscreteInputs = 2,
  kReadHoldingRegisters = 3,
  kReadInputRegisters = 4,
  kWriteCoil = 5,
  kWriteRegister = 6,
  kWriteCoils = 15,
  kWriteRegisters = 16,
  kSetClock = 81,
  kReadClock = 82,
  kIdentify = 96,
  kDeviceCommand = 97,
  kDeleteFile = 98,
  kAnnounceFile = 99,
  kSendBlock = 100,
  kAskFile = 101,
  kReceiveBlock = 102,
  kFileChecksum = 103,
};

// What RK_Exchange puts after address and function.
enum class RequestShape : uint8_t {
  None,       // not offered by RK_Exchange: the file transfer builds it
  Range,      // start, count
  Coil,       // start, FF00 (on) or 0000 (off)
  Register,   // start, value
  Coils,      // start, count, byte count, the bits packed
  Registers,  // start, count, byte count, the values
  Clock,      // second, minute, hour, day, month, year (low byte first)
  Bare,       // nothing
};

// What a reply carries after address and function (its CRC aside).
enum class ReplyShape : uint8_t {
  Bits,      // byte count, then (count + 7) / 8 bytes of bits
  Words,     // byte count, then 2 * count bytes of registers
  Echo,      // start and value or count: 4 bytes
  Clock,     // second, minute, hour, day, month, year: 7 bytes
  Identity,  // 9 bytes
  Length,    // a file's length: 4 bytes
  Block,     // offset and byte count of a file block (6 bytes), then its data
  Checksum,  // a file's length and checksum: 6 bytes
  Any,       // whatever the device sends
};

struct Function {
  FunctionCode code;
  RequestShape request;
  ReplyShape reply;
};

inline constexpr Function kFunctions[] = {
    {kReadCoils, RequestShape::Range, ReplyShape::Bits},
    {kReadDiscreteInputs, RequestShape::Range, ReplyShape::Bits},
    {kReadHoldingRegisters, RequestShape::Range, ReplyShape::Words},
    {kReadInputRegisters, RequestShape::Range, ReplyShape::Words},
    {kWriteCoil, RequestShape::Coil, ReplyShape::Echo},
    {kWriteRegister, RequestShape::Register, ReplyShape::Echo},
    {kWriteCoils, RequestShape::Coils, ReplyShape::Echo},
    {kWriteRegisters, RequestShape::Registers, ReplyShape::Echo},
    {kSetClock, RequestShape::Clock, ReplyShape::Any},
    {kReadClock, RequestShape::Bare, ReplyShape::Clock},
    {kIdentify, RequestShape::Bare, ReplyShape::Identity},
    {kDeviceCommand, RequestShape::Bare, ReplyShape::Any},
    {kDeleteFile, RequestShape::None, ReplyShape::Any},
    {kAnnounceFile, RequestShape::None, ReplyShape::Any},
    {kSendBlock, RequestShape::None, ReplyShape::Any},
    {kAskFile, RequestShape::None, ReplyShape::Length},
    {kReceiveBlock, RequestShape::None, ReplyShape::Block},
    {kFileChecksum, RequestShape::None, ReplyShape::Checksum},
};

// The function of this code, or null for one the library does not know.
const Function *findFunction(uint32_t code);

// The least number of bytes after address and function that a reply of this
// shape carries; count is the request's count of bits or registers.
uint32_t replyDataLength(ReplyShape shape, uint32_t count);

// A reply of this shape is complete once that many bytes arrived: the
// transaction stops waiting for silence then.
bool endsAtItsLength(ReplyShape shape);

}  // namespace rk

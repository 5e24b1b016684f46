// Modbus RTU framing for the harnesses: CRC-16/MODBUS computed bit by bit,
// independent of the table-driven CRCs of the link library and the simulator.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fuzzing {

inline uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Appends the CRC, low byte first.
inline void seal(std::vector<uint8_t> &frame) {
  const uint16_t crc = crc16(frame);
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

// True for a frame longer than 2 bytes that ends in the CRC of the rest.
inline bool crcValid(std::span<const uint8_t> frame) {
  if (frame.size() <= 2) return false;
  const uint16_t crc = crc16(frame.first(frame.size() - 2));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

inline uint32_t le16(std::span<const uint8_t> b, size_t at) {
  return b[at] | static_cast<uint32_t>(b[at + 1]) << 8;
}
inline uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}
inline void putLe16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putLe32(std::vector<uint8_t> &out, uint32_t v) {
  putLe16(out, v & 0xFFFF);
  putLe16(out, v >> 16);
}

}  // namespace fuzzing

// The bytes of one fuzz input, read as a sequence of choices. Every read
// succeeds: a spent input reads as zeros and empty byte runs, so a harness
// never checks before it reads, and a mutation that cuts an input short
// still makes a valid (shorter) run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  size_t remaining() const { return size_ - pos_; }

  uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
  bool flag() { return (byte() & 1) != 0; }
  // True about once in `n` reads (n >= 1).
  bool oneIn(uint32_t n) { return below(n) == 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }

  // A value in [0, n); reads one, two or four bytes as n needs. n = 0 means
  // the whole 32-bit range.
  uint32_t below(uint32_t n) {
    if (n == 1) return 0;
    if (n == 0) return u32();
    const uint32_t raw = n <= 0x100 ? byte() : n <= 0x10000 ? u16() : u32();
    return raw % n;
  }
  // A value in [lo, hi].
  uint32_t inRange(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }

  template <typename T, size_t N>
  T pick(const T (&choices)[N]) {
    return choices[below(N)];
  }

  // Up to n bytes (fewer when the input ends first).
  std::span<const uint8_t> bytes(size_t n) {
    n = std::min(n, remaining());
    const std::span<const uint8_t> out(data_ + pos_, n);
    pos_ += n;
    return out;
  }
  std::vector<uint8_t> byteVector(size_t n) {
    const auto b = bytes(n);
    return {b.begin(), b.end()};
  }
  // A run of at most maxLength bytes, its length read first.
  std::string text(size_t maxLength) {
    const auto b = bytes(below(static_cast<uint32_t>(maxLength) + 1));
    return {b.begin(), b.end()};
  }
  // Everything that is left.
  std::span<const uint8_t> rest() { return bytes(remaining()); }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace fuzzing

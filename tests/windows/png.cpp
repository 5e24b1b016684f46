/*
 * Builds a PNG file in memory and writes it out in one go. The rows, each led by a filter byte of
 * 0, go through zlibStored into uncompressed deflate blocks ending in the Adler-32 checksum zlib
 * requires. chunk then wraps the header, that data and the end marker, each as a big-endian
 * length, the type, the data and a CRC-32. Both checksums are computed here, so the file needs no
 * compression library.
 */
#include "tests/windows/png.h"

#include <array>
#include <fstream>

namespace rkwin {
namespace {

// The table is built once, on the first call; inverting crc before and after lets a caller pass a
// previous result to carry it on over more bytes.
uint32_t crc32(const uint8_t *data, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i)
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Big-endian, as PNG stores its numbers: 1088 becomes 00 00 04 40.
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(v >> shift));
}

// start is taken after the length, so the CRC covers the type and the data but not the length, as
// PNG requires.
void chunk(std::vector<uint8_t> &out, const char (&type)[5], const std::vector<uint8_t> &data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t> &raw) {
  std::vector<uint8_t> z{0x78, 0x01};
  // 65535 is the most a stored block's 16-bit length can hold; 70000 bytes become blocks of 65535
  // and 4465.
  constexpr size_t kBlock = 65535;
  size_t at = 0;
  // A do-while so that even empty input still gives one final, empty block.
  do {
    const size_t n = std::min(kBlock, raw.size() - at);
    // The first header byte marks the last block with 1; the length then follows little-endian,
    // then its ones' complement.
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes, stored big-endian after the blocks as the zlib trailer.
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, b << 16 | a);
  return z;
}

}  // namespace

bool writePng(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
  // The buffer has to hold exactly three bytes for each of width times height pixels; anything
  // else writes no file.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
    return false;
  }
  std::vector<uint8_t> raw;
  // One filter byte per row on top of the pixel bytes.
  raw.reserve(rgb.size() + static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlibStored(raw));
  chunk(png, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));
  // False when the file could not be opened or written.
  return static_cast<bool>(out);
}

}  // namespace rkwin

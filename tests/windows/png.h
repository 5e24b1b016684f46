// PNG pictures of windows, written without a compression library: the image
// data in stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rkwin {

// rgb: height rows of width pixels, three bytes each, top row first.
bool writePng(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);

}  // namespace rkwin

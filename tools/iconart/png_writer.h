// PNG files as the host's pictures are laid out: 8-bit RGBA with the chunks IHDR, sRGB
// (intent 0), gAMA (45455), pHYs (3779 x 3779 per metre), one IDAT and IEND. Only zlib is
// used, so the output is reproducible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconart {

// An n x n picture, straight RGBA rows top down.
std::string encode_png(const std::vector<std::uint8_t>& px, int n);

}  // namespace iconart

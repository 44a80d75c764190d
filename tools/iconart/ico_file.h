// The Windows icon file: one image per size, 32-bit with alpha. Sizes below 256 are stored as
// device-independent bitmaps, which every Windows reads; 256 px as PNG, as Windows expects
// at that size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconart {

struct IcoImage {
  int size;
  std::vector<std::uint8_t> rgba;  // straight RGBA, rows top down
  std::string png;                 // the same picture as PNG
};

std::string write_ico(const std::vector<IcoImage>& images);

}  // namespace iconart

// Drawing by sampling: a picture is a function from a point to a colour, averaged over 8 x 8
// points per pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace iconart {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight colour 0..255, alpha 0..1
};

// Porter-Duff "over" of straight colours.
Rgba over(const Rgba& top, const Rgba& under);

// The colour at (x, y), in pixels from the top left corner.
using Sampler = std::function<Rgba(double x, double y)>;

// An n x n picture, straight RGBA, rows top down.
std::vector<std::uint8_t> render(int n, const Sampler& sample);

}  // namespace iconart

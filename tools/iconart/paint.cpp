/*
 * Composites straight colours with Porter-Duff over, and turns a sampler into an n x n straight
 * RGBA picture by averaging 64 sub-pixel samples per pixel, summed premultiplied so that
 * transparent samples add no colour.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace iconart {

Rgba over(const Rgba& top, const Rgba& under) {
  double a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

std::vector<std::uint8_t> render(int n, const Sampler& sample) {
  const int ss = 8;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double pr = 0, pg = 0, pb = 0, pa = 0;  // premultiplied sums
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          Rgba c = sample(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss);
          pr += c.r * c.a;
          pg += c.g * c.a;
          pb += c.b * c.a;
          pa += c.a;
        }
      }
      // A pixel whose mean alpha rounds to 0 keeps its zeroed bytes; otherwise dividing the sums
      // by pa gives straight colour again, e.g. 32 samples of red 200 at alpha 1 and 32 empty ones
      // give red 200 and alpha lround(127.5) = 128.
      std::uint8_t* o = &px[(static_cast<std::size_t>(y) * n + x) * 4];
      double a = pa / (ss * ss);
      int ai = static_cast<int>(std::lround(a * 255));
      if (ai <= 0) continue;
      auto ch = [&](double s) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(s / pa), 0L, 255L));
      };
      o[0] = ch(pr);
      o[1] = ch(pg);
      o[2] = ch(pb);
      o[3] = static_cast<std::uint8_t>(std::min(ai, 255));
    }
  }
  return px;
}

}  // namespace iconart

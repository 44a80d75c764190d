#include "app_icon.h"

#include <algorithm>
#include <cmath>

#include "paint.h"

namespace iconart {
namespace {

struct Box {
  double left, top, right, bottom, radius;
};

// Coverage of a rounded rectangle at a sample point: inside or not (the supersampling makes
// the edges smooth).
bool inside(const Box& b, double x, double y) {
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
  const double cx = std::clamp(x, b.left + b.radius, b.right - b.radius);
  const double cy = std::clamp(y, b.top + b.radius, b.bottom - b.radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= b.radius * b.radius;
}

Rgba rgb(unsigned v) {
  return {static_cast<double>((v >> 16) & 0xFF), static_cast<double>((v >> 8) & 0xFF),
          static_cast<double>(v & 0xFF), 1};
}

// One row of the list on the tile: a coloured tool icon and its name.
struct Row {
  Box chip, bar;
  Rgba colour;
};

// The geometry in whole pixels where it can be, so that small sizes stay sharp: the tile
// fills the picture but for a margin, and two rows (three from 32 px on) stand on it.
struct Layout {
  Box tile, rim;
  std::vector<Row> rows;
};

Layout lay_out(int size) {
  const double s = size;
  auto px = [&](double f, double least) { return std::max(least, std::round(s * f)); };
  Layout l;
  const double m = px(0.04, 0);
  l.tile = {m, m, s - m, s - m, s * 0.19};
  const double rim = std::max(1.0, s / 64);
  l.rim = {m + rim, m + rim, s - m - rim, s - m - rim, std::max(0.0, s * 0.19 - rim)};

  const int count = size >= 32 ? 3 : 2;
  const double pad = px(count == 3 ? 0.17 : 0.16, 2);
  const double row = px(count == 3 ? 0.16 : 0.2, 3);
  const double gap = px(0.07, 1);
  const double top = m + pad, bottom = s - m - pad;
  const double step = (bottom - top - row) / (count - 1);
  const double bar_height = std::max(1.0, std::round(row * 0.5));
  const double longest = (s - m - pad) - (m + pad + row + gap);
  static const unsigned kColours[] = {0x3D9BFF, 0xFF9F1C, 0x4CC38A};
  static const double kLengths[] = {1.0, 0.62, 0.82};
  static const double kTwoLengths[] = {1.0, 0.7};
  for (int i = 0; i < count; ++i) {
    const double y = std::round(top + i * step);
    Row r;
    r.chip = {m + pad, y, m + pad + row, y + row, row * 0.22};
    const double bar_top = y + std::round((row - bar_height) / 2);
    const double bar_left = r.chip.right + gap;
    r.bar = {bar_left, bar_top,
             bar_left + std::round(longest * (count == 3 ? kLengths : kTwoLengths)[i]),
             bar_top + bar_height, bar_height / 2};
    r.colour = rgb(kColours[i]);
    l.rows.push_back(r);
  }
  return l;
}

// The rim, lighter at the top as the window's title is; the face darker towards the bottom.
Rgba tile_colour(const Layout& l, int size, double x, double y) {
  const double t = y / size;
  return inside(l.rim, x, y) ? Rgba{58 - 16 * t, 58 - 16 * t, 60 - 16 * t, 1}
                             : Rgba{128 - 40 * t, 128 - 40 * t, 130 - 40 * t, 1};
}

// Distance from a point to the segment from (ax, ay) to (bx, by).
double to_segment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double k = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double px = ax + k * dx - x, py = ay + k * dy - y;
  return std::sqrt(px * px + py * py);
}

Rgba sample(const Layout& l, int size, double x, double y) {
  if (!inside(l.tile, x, y)) return {};
  const Rgba c = tile_colour(l, size, x, y);
  for (const Row& r : l.rows) {
    if (inside(r.chip, x, y)) return r.colour;
    if (inside(r.bar, x, y)) return over(rgb(0xD8D8D8), c);
  }
  return c;
}

// The command-line programs' tile: the same tile with a prompt on it, so that Explorer tells
// them from the window program at a glance.
Rgba sample_console(const Layout& l, int size, double x, double y) {
  if (!inside(l.tile, x, y)) return {};
  const Rgba c = tile_colour(l, size, x, y);
  const double s = size;
  const double half = std::max(0.75, s * 0.05);  // half the stroke
  const double left = s * 0.26, right = s * 0.48, top = s * 0.3, bottom = s * 0.7;
  const double mid = (top + bottom) / 2;
  if (to_segment(x, y, left, top, right, mid) <= half ||
      to_segment(x, y, right, mid, left, bottom) <= half) {
    return rgb(0x4CC38A);
  }
  const Box cursor{s * 0.54, bottom - 2 * half, s * 0.76, bottom, 0};
  if (inside(cursor, x, y)) return over(rgb(0xD8D8D8), c);
  return c;
}

}  // namespace

std::vector<std::uint8_t> draw_console_icon(int size) {
  const Layout l = lay_out(size);
  return render(size, [&](double x, double y) { return sample_console(l, size, x, y); });
}

std::vector<std::uint8_t> draw_app_icon(int size) {
  const Layout l = lay_out(size);
  return render(size, [&](double x, double y) { return sample(l, size, x, y); });
}

}  // namespace iconart

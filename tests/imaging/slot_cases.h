// Pictures an icon slot is given, hostile ones most, and what the slot rule
// (imaging::slot_picture) makes of each: the table of the rule's own test and of each
// window's, which must show what the rule says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"

namespace fixtures {

struct SlotCase {
  const char* name;
  std::string bytes;
  bool animate;
  // What the slot shows: width x height and how many frames (0 x 0 and none: empty).
  int width, height, frames;
};

// Two frames of 32 x 32, red then green, 100 ms each.
inline std::string two_frame_gif() {
  auto frame = [](int colour) {
    return GifFrame{0, 0, 32, 32, [colour](int, int) { return colour; }};
  };
  return gif_file(32, 32, {0xFF0000, 0x00FF00}, {frame(0), frame(1)});
}

inline std::vector<SlotCase> slot_cases() {
  const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00};
  auto colour = [](int index) { return [index](int, int) { return index; }; };
  const std::string two = two_frame_gif();
  const std::string one = gif_file(32, 32, colours, {GifFrame{0, 0, 32, 32, colour(0)}});
  const std::string png48 = solid_png(48, 48, 0xFFFF0000);

  // A PNG whose header claims 20000 x 20000: refused before anything is allocated.
  std::string claims_huge = solid_png(1, 1, 0xFFFFFFFF);
  for (std::size_t at : {16u, 20u}) {
    claims_huge[at] = 0;
    claims_huge[at + 1] = 0;
    claims_huge[at + 2] = static_cast<char>(20000 >> 8);
    claims_huge[at + 3] = static_cast<char>(20000 & 0xFF);
  }
  // A PNG whose pixel data is damaged (its chunk's check fails).
  std::string damaged = png48;
  damaged[damaged.find("IDAT") + 8] ^= 0x55;
  // A GIF cut in the pixel data of its second image.
  const std::size_t second = two.find("\x21\xF9", 30);
  const std::string cut_in_second = two.substr(0, second + 8 + 10 + 3);
  // A bomb of frames: tiny images on a large screen, each frame a whole screen to compose.
  std::vector<GifFrame> dots(100, GifFrame{0, 0, 1, 1, colour(1)});
  const std::string many_screens = gif_file(1024, 1024, colours, dots);
  std::vector<GifFrame> blinks(1200, GifFrame{0, 0, 1, 1, colour(0)});
  const std::string many_frames = gif_file(1, 1, colours, blinks);

  return {
      {"nothing", "", true, 0, 0, 0},
      {"no picture", "not a picture", true, 0, 0, 0},
      {"a PNG", png48, false, 48, 48, 1},
      {"a PNG played", png48, true, 48, 48, 1},
      {"a JPEG", jpeg_file(40, 40, [](int, int) { return 0xFF0000FFu; }), false, 40, 40, 1},
      {"a BMP", bmp_file(Dib{40, 40, 24, {}, [](int, int) { return 0x00FF00u; }}), false, 40, 40,
       1},
      {"a PNG claiming 20000 x 20000", claims_huge, false, 0, 0, 0},
      {"a PNG as wide as the largest", solid_png(4096, 1, 0xFF0000FF), false, 4096, 1, 1},
      {"a PNG wider than the largest", solid_png(4097, 1, 0xFF0000FF), false, 0, 0, 0},
      {"a PNG cut in half", png48.substr(0, png48.size() / 2), false, 0, 0, 0},
      {"a PNG with damaged pixels", damaged, false, 0, 0, 0},
      {"a GIF of two frames played", two, true, 32, 32, 2},
      {"a GIF of two frames still", two, false, 32, 32, 1},
      {"a GIF of one frame played", one, true, 32, 32, 1},
      {"a GIF cut after its first image descriptor", two.substr(0, 37), true, 0, 0, 0},
      {"a GIF cut in its second image", cut_in_second, true, 32, 32, 1},
      {"a GIF whose screen is 65535 x 65535",
       gif_file(65535, 65535, colours, {GifFrame{0, 0, 1, 1, colour(0)}}), true, 0, 0, 0},
      {"a GIF whose image is wider than the largest",
       gif_file(8, 8, colours, {GifFrame{0, 0, 5000, 1, colour(0)}}), false, 0, 0, 0},
      {"a GIF whose second image is wider than the largest",
       gif_file(8, 8, colours,
                {GifFrame{0, 0, 8, 8, colour(0)}, GifFrame{0, 0, 5000, 1, colour(1)}}),
       true, 8, 8, 1},
      // Each frame after the first costs its screen and its image against 2^24 pixels.
      {"a GIF of 100 frames of 1024 x 1024", many_screens, true, 1024, 1024, 16},
      {"a GIF of 1200 frames", many_frames, true, 1, 1, 1000},
  };
}

}  // namespace fixtures

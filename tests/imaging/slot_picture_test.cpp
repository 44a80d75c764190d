// What an icon slot shows (imaging::slot_picture), the rule both windows draw, and the GIF
// frames it plays.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "imaging/imaging.h"
#include "imaging/raster.h"
#include "slot_cases.h"

namespace {

using imaging::detail::kPictureLimits;

std::uint32_t rgba_at(const imaging::SlotPicture& p, int frame, int x, int y) {
  const std::uint8_t* px =
      p.frames[frame].rgba.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
  return (std::uint32_t{px[0]} << 24) | (std::uint32_t{px[1]} << 16) | (std::uint32_t{px[2]} << 8) |
         px[3];
}

std::uint32_t argb(const imaging::detail::Raster& r, int x, int y) {
  const std::uint8_t* p = r.row(y) + x * 4;
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[2];
}

// Every picture of the table, hostile ones most, shows as the rule says: decoded whole within
// the limits, else empty; animated only when asked and only as far as its frames decode and
// fit the budget.
TEST(SlotPicture, EachPictureShowsAsTheRuleSays) {
  for (const fixtures::SlotCase& c : fixtures::slot_cases()) {
    SCOPED_TRACE(c.name);
    const imaging::SlotPicture p = imaging::slot_picture(c.bytes, c.animate);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    ASSERT_EQ(static_cast<int>(p.frames.size()), c.frames);
    EXPECT_EQ(p.empty(), c.frames == 0);
    EXPECT_EQ(p.animated(), c.frames > 1);
    for (const imaging::SlotFrame& f : p.frames) {
      EXPECT_EQ(f.rgba.size(), static_cast<std::size_t>(p.width) * p.height * 4);
      if (p.animated())
        EXPECT_GE(f.delay_ms, imaging::kLeastFrameDelayMs);
      else
        EXPECT_EQ(f.delay_ms, 0);
    }
    // The slot takes the picture within a box of 189 x 48, the empty slot's square when it
    // shows nothing.
    const imaging::ImageSize extent = imaging::slot_extent(p, 189, 48);
    if (c.frames == 0)
      EXPECT_EQ(extent, (imaging::ImageSize{imaging::kEmptySlotSize, imaging::kEmptySlotSize}));
    else
      EXPECT_EQ(extent, (imaging::ImageSize{std::min(c.width, 189), std::min(c.height, 48)}));
  }
}

// The frames are our decoders' pixels, straight RGBA.
TEST(SlotPicture, FramesAreTheDecodedPixels) {
  const imaging::SlotPicture png =
      imaging::slot_picture(fixtures::solid_png(4, 4, 0x80FF0000), false);
  ASSERT_EQ(png.frames.size(), 1u);
  EXPECT_EQ(rgba_at(png, 0, 3, 3), 0xFF000080u);
  const imaging::SlotPicture gif = imaging::slot_picture(fixtures::two_frame_gif(), true);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(rgba_at(gif, 0, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(rgba_at(gif, 1, 5, 5), 0x00FF00FFu);
  EXPECT_EQ(gif.frames[0].delay_ms, 100);
}

// A frame shows for the file's delay, within 20 ms and a minute; none stated, or "as fast as
// you can", is 100 ms.
TEST(SlotPicture, FrameDelays) {
  const struct {
    int delay_cs, ms;
  } cases[] = {{-1, 100}, {0, 100},  {1, 100},      {2, 20},
               {7, 70},   {50, 500}, {6000, 60000}, {65535, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay_cs);
    fixtures::GifFrame frame{0, 0, 2, 2, [](int, int) { return 0; }};
    frame.delay_cs = c.delay_cs;
    const imaging::SlotPicture p =
        imaging::slot_picture(fixtures::gif_file(2, 2, {0xFF0000, 0x00FF00}, {frame, frame}), true);
    ASSERT_EQ(p.frames.size(), 2u);
    EXPECT_EQ(p.frames[0].delay_ms, c.ms);
    EXPECT_EQ(p.frames[1].delay_ms, c.ms);
  }
}

// Each frame is composed on what the frames before it left, as the file's disposal says:
// left (0, 1), cleared to transparent (2) or put back as it was before (3).
TEST(Decode, GifFramesAreComposedAsTheFileSays) {
  const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  auto solid = [](int index) { return [index](int, int) { return index; }; };
  struct Case {
    int disposal;
    std::uint32_t under_second;  // at (1, 1), where only the second image was, in frame 3
  };
  const Case cases[] = {{0, 0xFF00FF00u}, {1, 0xFF00FF00u}, {2, 0u}, {3, 0xFFFF0000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disposal);
    fixtures::GifFrame first{0, 0, 4, 4, solid(0)};
    fixtures::GifFrame second{1, 1, 2, 2, solid(1)};
    second.disposal = c.disposal;
    fixtures::GifFrame third{0, 0, 1, 1, solid(2)};
    std::vector<imaging::detail::AnimationFrame> frames;
    ASSERT_TRUE(imaging::detail::decode_gif_frames(
        fixtures::gif_file(4, 4, colours, {first, second, third}), kPictureLimits, {10, 1000},
        frames));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(argb(frames[0].canvas, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(argb(frames[1].canvas, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(argb(frames[1].canvas, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(argb(frames[2].canvas, 1, 1), c.under_second);
    EXPECT_EQ(argb(frames[2].canvas, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(argb(frames[2].canvas, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(frames[1].delay_cs, 10);
  }
  // A transparent index leaves what was there; the first frame starts on a transparent screen.
  fixtures::GifFrame holes{0, 0, 2, 1, [](int x, int) { return x == 0 ? 3 : 1; }, 3};
  fixtures::GifFrame cover{0, 0, 2, 1, [](int x, int) { return x == 0 ? 2 : 3; }, 3};
  std::vector<imaging::detail::AnimationFrame> frames;
  ASSERT_TRUE(imaging::detail::decode_gif_frames(fixtures::gif_file(2, 1, colours, {holes, cover}),
                                                 kPictureLimits, {10, 1000}, frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(argb(frames[0].canvas, 0, 0), 0u);
  EXPECT_EQ(argb(frames[1].canvas, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(argb(frames[1].canvas, 1, 0), 0xFF00FF00u);
}

// The budget counts each frame after the first, its screen and its image; the frame count
// stops too. The first frame is bounded by the limits alone.
TEST(Decode, GifFramesStopAtTheBudget) {
  std::vector<fixtures::GifFrame> frames(
      10, fixtures::GifFrame{0, 0, 4, 4, [](int, int) { return 0; }});
  const std::string gif = fixtures::gif_file(4, 4, {0xFF0000, 0x00FF00}, frames);
  const struct {
    int max_frames;
    std::uint64_t max_pixels;
    std::size_t frames;
  } cases[] = {{10, 1000, 10}, {4, 1000, 4}, {10, 32 * 3, 4}, {10, 32 * 3 - 1, 3}, {10, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_frames << " " << c.max_pixels);
    std::vector<imaging::detail::AnimationFrame> out;
    ASSERT_TRUE(
        imaging::detail::decode_gif_frames(gif, kPictureLimits, {c.max_frames, c.max_pixels}, out));
    EXPECT_EQ(out.size(), c.frames);
  }
  std::vector<imaging::detail::AnimationFrame> out;
  EXPECT_FALSE(
      imaging::detail::decode_gif_frames(gif.substr(0, 30), kPictureLimits, {10, 1000}, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace

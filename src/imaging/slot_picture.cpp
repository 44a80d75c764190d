// What an icon slot shows: the rule both windows draw (imaging.h, "What an icon slot shows").
#include <algorithm>
#include <utility>

#include "imaging/imaging.h"
#include "imaging/raster.h"

namespace imaging {

namespace {

constexpr detail::DecodeLimits kSlotLimits{kSlotPictureLargest,
                                           static_cast<std::uint64_t>(kSlotPictureLargest) *
                                               static_cast<std::uint64_t>(kSlotPictureLargest)};

int frame_delay_ms(int delay_cs) {
  // None stated, or "as fast as you can": files made for browsers, which show such frames at
  // 100 ms.
  if (delay_cs <= 1) return kDefaultFrameDelayMs;
  return std::clamp(delay_cs * 10, kLeastFrameDelayMs, kLongestFrameDelayMs);
}

SlotFrame frame_of(const detail::Raster& r, int delay_ms) {
  const std::uint8_t* px = r.px.get();
  SlotFrame frame;
  frame.rgba.assign(px, px + static_cast<std::size_t>(r.width) * r.height * 4);
  frame.delay_ms = delay_ms;
  return frame;
}

SlotPicture decode(std::string_view bytes, bool animate) {
  SlotPicture picture;
  if (bytes.empty()) return picture;
  if (animate && detail::sniff_format(bytes) == detail::Format::gif) {
    std::vector<detail::AnimationFrame> frames;
    if (!detail::decode_gif_frames(bytes, kSlotLimits, {kSlotAnimationFrames, kSlotAnimationPixels},
                                   frames))
      return picture;
    picture.width = frames.front().canvas.width;
    picture.height = frames.front().canvas.height;
    picture.frames.reserve(frames.size());
    for (detail::AnimationFrame& f : frames) {
      picture.frames.push_back(
          frame_of(f.canvas, frames.size() > 1 ? frame_delay_ms(f.delay_cs) : 0));
      f.canvas = detail::Raster{};  // at most one copy of each frame at a time
    }
    return picture;
  }
  detail::Raster still;
  if (!detail::decode_picture(bytes, kSlotLimits, still)) return picture;
  picture.width = still.width;
  picture.height = still.height;
  picture.frames.push_back(frame_of(still, 0));
  return picture;
}

}  // namespace

SlotPicture slot_picture(std::string_view picture_bytes, bool animate) {
  try {
    return decode(picture_bytes, animate);
  } catch (...) {
    // Out of memory for the frames: no picture, as for any other that cannot be shown.
    return {};
  }
}

ImageSize slot_extent(const SlotPicture& picture, int box_width, int box_height) {
  if (picture.empty()) return {kEmptySlotSize, kEmptySlotSize};
  return {std::min(picture.width, std::max(box_width, 0)),
          std::min(picture.height, std::max(box_height, 0))};
}

}  // namespace imaging

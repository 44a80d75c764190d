// Decoding of GIF pictures (first frame) and the size reported for them, then scaling to an
// icon; and every frame of the animation, whose first is that picture.
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view b = fuzzing::bytes(data, size);
  imaging::detail::Raster r;
  const bool still = imaging::detail::decode_gif(b, fuzzing::kFuzzLimits, r);
  const int width = r.width, height = r.height;
  if (still) {
    fuzzing::check_size(b, r);
    fuzzing::finish(std::move(r), 40);
  }
  // Every frame of an animation, as an icon slot plays it; the first is the still picture.
  std::vector<imaging::detail::AnimationFrame> frames;
  const bool animation =
      imaging::detail::decode_gif_frames(b, fuzzing::kFuzzLimits, {64, 1u << 21}, frames);
  if (animation != still) __builtin_trap();
  if (animation && (frames.front().canvas.width != width || frames.front().canvas.height != height))
    __builtin_trap();
  return 0;
}

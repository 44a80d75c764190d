// Shared by the imaging fuzz targets: decode with bounded limits, then stretch and encode
// what was decoded, so the whole path from hostile bytes to an icon PNG is exercised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/imaging.h"
#include "imaging/raster.h"

namespace fuzzing {

// Smaller than the picture limits so that each run stays fast; the code paths are the same.
inline constexpr imaging::detail::DecodeLimits kFuzzLimits{4096, 1u << 21};

inline void finish(imaging::detail::Raster r, int size) {
  imaging::detail::Raster out;
  if (imaging::detail::stretch(std::move(r), size, size, out)) imaging::detail::encode_png(out);
}

// The size read_image_size_from_bytes gives a decoded picture is its decoded size. (The
// libraries accept some signatures that the format sniffing does not; those are no picture.)
inline void check_size(std::string_view bytes, const imaging::detail::Raster& r) {
  if (imaging::detail::sniff_format(bytes) == imaging::detail::Format::unknown) return;
  const imaging::ImageSize s = imaging::read_image_size_from_bytes(bytes);
  if (s.width != r.width || s.height != r.height) __builtin_trap();
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzing

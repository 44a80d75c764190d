// BMP files (and the size reported for them) and icon DIBs, the first byte choosing; then
// scaling to an icon.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view b = fuzzing::bytes(data + 1, size - 1);
  imaging::detail::Raster r;
  const bool icon = data[0] & 1;
  bool ok = icon ? imaging::detail::decode_icon_dib(b, imaging::detail::kIconLimits, r)
                 : imaging::detail::decode_bmp(b, fuzzing::kFuzzLimits, r);
  if (!ok) return 0;
  if (!icon) fuzzing::check_size(b, r);
  fuzzing::finish(std::move(r), 32);
  return 0;
}

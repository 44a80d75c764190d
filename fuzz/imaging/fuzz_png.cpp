// Decoding of PNG pictures and the size reported for them, then scaling to an icon.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view b = fuzzing::bytes(data, size);
  imaging::detail::Raster r;
  if (imaging::detail::decode_png(b, fuzzing::kFuzzLimits, r)) {
    fuzzing::check_size(b, r);
    fuzzing::finish(std::move(r), 40);
  }
  return 0;
}

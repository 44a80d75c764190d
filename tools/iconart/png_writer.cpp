/*
 * Encodes an n x n straight RGBA buffer, rows top down and n * n * 4 bytes long, as a PNG. Each
 * row gets the PNG filter type whose residuals have the smallest absolute sum. All filtered rows
 * are then deflated at level 9 in one zlib call. The result is wrapped in fixed chunks, each
 * written by chunk as a big-endian length, the type and data, and a CRC over type and data.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace iconart {
namespace {

void put32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
}

// Ties go to a, then to b, as the PNG Paeth predictor requires; e.g. paeth(10, 20, 15) has p = 15,
// so pc = 0 and it returns 15.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::string encode_png(const std::vector<std::uint8_t>& px, int n) {
  const std::size_t stride = static_cast<std::size_t>(n) * 4;
  std::string raw;
  std::vector<std::uint8_t> zero(stride, 0);
  for (int y = 0; y < n; ++y) {
    const std::uint8_t* cur = &px[y * stride];
    const std::uint8_t* prev = y ? &px[(y - 1) * stride] : zero.data();
    std::string best;
    long best_cost = -1;
    for (int f = 0; f < 5; ++f) {
      std::string line(1, static_cast<char>(f));
      long cost = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        // a is the same channel one pixel to the left, b the byte above and c the one above-left;
        // off the left edge they are 0, and the first row sees the zero row above.
        int a = i >= 4 ? cur[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
        int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
        auto v = static_cast<std::uint8_t>(cur[i] - pred);
        line.push_back(static_cast<char>(v));
        // A residual counts as its signed size, so 5 - 250 and 250 - 5 both cost 11; on equal cost
        // the earlier filter type stays.
        cost += v < 128 ? v : 256 - v;
      }
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best = line;
      }
    }
    raw += best;
  }
  // compressBound sizes the buffer for the worst case; compress2 sets len to the bytes it wrote.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(len);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(n));
  put32(ihdr, static_cast<std::uint32_t>(n));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
  chunk(png, "IHDR", ihdr);
  chunk(png, "sRGB", std::string(1, '\0'));
  std::string gama;
  put32(gama, 45455);
  chunk(png, "gAMA", gama);
  std::string phys;
  put32(phys, 3779);
  put32(phys, 3779);
  phys.push_back('\x01');
  chunk(png, "pHYs", phys);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace iconart

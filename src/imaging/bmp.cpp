// Our own BMP / DIB decoder: BMP files and the DIB images inside icons. 1, 2, 4, 8, 16, 24
// and 32 bits per pixel, palettes, bit fields and (for icons) the AND mask. Compressed
// variants (RLE, embedded JPEG/PNG) are not decoded. Every read is checked against the
// buffer; dimensions are checked against the caller's limits before anything is allocated.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/raster.h"

namespace imaging::detail {
namespace {

std::uint32_t rd32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint16_t rd16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = (std::uint64_t{m} >> shift);  // contiguous masks assumed; others still bounded
  }
  std::uint8_t get(std::uint32_t v) const {
    if (!mask) return 0;
    std::uint64_t c = (std::uint64_t{v & mask}) >> shift;
    return static_cast<std::uint8_t>((c * 255 + max / 2) / max);
  }
};

constexpr std::uint32_t kBI_RGB = 0, kBI_BITFIELDS = 3, kBI_ALPHABITFIELDS = 6;

// What the DIB header says, as stored.
struct DibHeader {
  std::uint32_t size = 0;  // of the header itself: 12 for a BITMAPCOREHEADER
  std::int64_t width = 0, height = 0;
  unsigned bpp = 0;
  std::uint32_t compression = kBI_RGB, colors_used = 0;
  std::size_t palette_entry = 4;          // bytes per colour-table entry
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool have_masks = false;                // bit fields given, not only a V4/V5 alpha mask
  std::size_t end = 0;  // past the header and any bit fields after it: the colour table
};

// A BITMAPINFOHEADER or one of its longer versions (V4, V5, OS/2 2.x).
bool read_info_header(const std::uint8_t* dib, std::size_t size, DibHeader& h) {
  const std::uint32_t hs = h.size;
  if (hs < 16) return false;
  h.width = static_cast<std::int32_t>(rd32(dib + 4));
  h.height = static_cast<std::int32_t>(rd32(dib + 8));
  h.bpp = rd16(dib + 14);
  if (hs >= 20) h.compression = rd32(dib + 16);
  if (hs >= 36) h.colors_used = rd32(dib + 32);
  if (hs == 64 && h.compression != kBI_RGB) return false;  // OS/2 2.x Huffman and RLE24
  if (h.compression == kBI_BITFIELDS || h.compression == kBI_ALPHABITFIELDS) {
    unsigned n = h.compression == kBI_ALPHABITFIELDS ? 4 : 3;
    if (hs >= 52) {
      for (unsigned i = 0; i < 3; ++i) h.masks[i] = rd32(dib + 40 + 4 * i);
      if (hs >= 56) h.masks[3] = rd32(dib + 52);
    } else {
      // A 40-byte header has its masks right after it.
      if (hs != 40 || size - h.end < 4 * n) return false;
      for (unsigned i = 0; i < n; ++i) h.masks[i] = rd32(dib + h.end + 4 * i);
      h.end += 4 * n;
    }
    h.have_masks = true;
  } else if (h.compression != kBI_RGB) {
    return false;
  } else if (hs >= 56 && (h.bpp == 16 || h.bpp == 32)) {
    // V4/V5 headers carry an alpha mask even for BI_RGB; only the alpha one is used then.
    h.masks[3] = rd32(dib + 52);
  }
  return true;
}

// False for a header the buffer cannot hold, a compressed variant or a depth not decoded.
bool read_header(const std::uint8_t* dib, std::size_t size, DibHeader& h) {
  if (size < 12) return false;
  h.size = rd32(dib);
  if (h.size < 12 || h.size > size) return false;
  h.end = h.size;
  if (h.size == 12) {  // BITMAPCOREHEADER
    h.width = rd16(dib + 4);
    h.height = static_cast<std::int16_t>(rd16(dib + 6));
    h.bpp = rd16(dib + 10);
    h.palette_entry = 3;
  } else if (!read_info_header(dib, size, h)) {
    return false;
  }
  const unsigned bpp = h.bpp;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return false;
  return !h.have_masks || bpp == 16 || bpp == 32;
}

// The picture's size and row order, within the limits.
struct Geometry {
  int width = 0, height = 0;
  bool top_down = false;
};

// An icon's height counts the XOR and AND bitmaps together, and its rows run bottom-up; a
// file's negative height means top-down rows.
bool read_geometry(const DibHeader& header, bool icon, const DecodeLimits& limits, Geometry& g) {
  std::int64_t height = header.height;
  if (icon) {
    if (height <= 0) return false;
    height /= 2;
  } else if (height < 0) {
    g.top_down = true;
    height = -height;
  }
  if (!limits.allows(header.width, height)) return false;
  g.width = static_cast<int>(header.width);
  g.height = static_cast<int>(height);
  return true;
}

struct Palette {
  std::uint8_t rgb[256][3] = {};
  unsigned count = 0;
};

// The colour table at `pos`, which moves past it when the buffer holds all of it. When the
// pixels follow the table (pixels_follow) the whole table must be there; otherwise the
// entries the buffer holds are used.
bool read_palette(const std::uint8_t* dib, std::size_t size, const DibHeader& h, bool pixels_follow,
                  Palette& palette, std::size_t& pos) {
  unsigned max_colors = 1u << h.bpp;
  std::uint64_t listed = h.colors_used ? h.colors_used : max_colors;
  // Entries actually stored (colors_used may be larger than the depth allows).
  std::uint64_t stored = h.size == 12 ? max_colors : listed;
  palette.count = static_cast<unsigned>(std::min<std::uint64_t>(listed, max_colors));
  std::uint64_t table = stored * h.palette_entry;
  if (pixels_follow && table > size - pos) return false;
  for (unsigned i = 0; i < palette.count; ++i) {
    std::size_t at = pos + i * h.palette_entry;
    if (at + 3 > size) {
      palette.count = i;
      break;
    }
    palette.rgb[i][0] = dib[at + 2];  // R
    palette.rgb[i][1] = dib[at + 1];  // G
    palette.rgb[i][2] = dib[at + 0];  // B
  }
  if (table <= size - pos) pos += static_cast<std::size_t>(table);
  return true;
}

// Where the XOR bits and, for an icon, the AND mask lie; rows are padded to 4 bytes.
struct Bitmaps {
  const std::uint8_t* bits = nullptr;
  std::uint64_t stride = 0;
  const std::uint8_t* and_mask = nullptr;  // none, or cut short by the buffer's end
  std::uint64_t mask_stride = 0;
};

// The XOR bits start at `pos` (after the colour table) unless pixel_offset says where; they
// must be there in full, the AND mask is used only when it is.
bool locate_bitmaps(const std::uint8_t* dib, std::size_t size, std::size_t pos,
                    std::int64_t pixel_offset, unsigned bpp, const Geometry& g, bool icon,
                    Bitmaps& b) {
  if (pixel_offset >= 0) {
    if (static_cast<std::uint64_t>(pixel_offset) >= size) return false;
    pos = static_cast<std::size_t>(pixel_offset);
  }
  const std::uint64_t h = static_cast<std::uint64_t>(g.height);
  b.stride = ((static_cast<std::uint64_t>(g.width) * bpp + 31) / 32) * 4;
  const std::uint64_t xor_bytes = b.stride * h;
  if (xor_bytes > size - pos) return false;
  b.bits = dib + pos;
  b.mask_stride = ((static_cast<std::uint64_t>(g.width) + 31) / 32) * 4;
  if (icon && b.mask_stride * h <= size - pos - xor_bytes) b.and_mask = b.bits + xor_bytes;
  return true;
}

// 16 and 32-bit pixels without bit fields: 5-5-5, or 8-8-8 with an alpha byte that counts
// only if some pixel uses it.
void default_masks(bool icon, DibHeader& h) {
  if (h.have_masks) return;
  if (h.bpp == 16) {
    h.masks[0] = 0x7C00;
    h.masks[1] = 0x03E0;
    h.masks[2] = 0x001F;
  }
  if (h.bpp == 32) {
    h.masks[0] = 0x00FF0000;
    h.masks[1] = 0x0000FF00;
    h.masks[2] = 0x000000FF;
    if (icon || h.masks[3] == 0) h.masks[3] = 0xFF000000;
  }
}

// One row of each kind into RGBA. A palette index beyond the table leaves the pixel's colour
// black.
void indexed_row(const std::uint8_t* src, int w, unsigned bpp, const Palette& palette,
                 std::uint8_t* dst) {
  for (int x = 0; x < w; ++x) {
    std::uint8_t* p = dst + x * 4;
    unsigned bitpos = static_cast<unsigned>(x) * bpp;
    unsigned byte = src[bitpos / 8];
    unsigned idx = (byte >> (8 - bpp - bitpos % 8)) & ((1u << bpp) - 1);
    if (idx < palette.count) {
      p[0] = palette.rgb[idx][0];
      p[1] = palette.rgb[idx][1];
      p[2] = palette.rgb[idx][2];
    }
    p[3] = 255;
  }
}

void bgr_row(const std::uint8_t* src, int w, std::uint8_t* dst) {
  for (int x = 0; x < w; ++x) {
    std::uint8_t* p = dst + x * 4;
    p[0] = src[x * 3 + 2];
    p[1] = src[x * 3 + 1];
    p[2] = src[x * 3 + 0];
    p[3] = 255;
  }
}

struct Channels {
  Channel r, g, b, a;
};

// True when some pixel of the row has a non-zero alpha.
bool bitfield_row(const std::uint8_t* src, int w, unsigned bpp, const Channels& c,
                  std::uint8_t* dst) {
  bool any_alpha = false;
  for (int x = 0; x < w; ++x) {
    std::uint8_t* p = dst + x * 4;
    std::uint32_t v = bpp == 16 ? rd16(src + x * 2) : rd32(src + x * 4);
    p[0] = c.r.get(v);
    p[1] = c.g.get(v);
    p[2] = c.b.get(v);
    p[3] = c.a.mask ? c.a.get(v) : 255;
    if (c.a.mask && p[3]) any_alpha = true;
  }
  return any_alpha;
}

// The XOR bitmap into `out`, top row first. True when its alpha channel counts: a 32-bit
// image whose alpha is all zero has none.
bool decode_xor(const DibHeader& header, const Palette& palette, const Bitmaps& b,
                const Geometry& g, Raster& out) {
  const Channels channels{Channel(header.masks[0]), Channel(header.masks[1]),
                          Channel(header.masks[2]), Channel(header.masks[3])};
  bool any_alpha = false;
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* src =
        b.bits + b.stride * static_cast<std::uint64_t>(g.top_down ? y : g.height - 1 - y);
    std::uint8_t* dst = out.row(y);
    if (header.bpp <= 8)
      indexed_row(src, g.width, header.bpp, palette, dst);
    else if (header.bpp == 24)
      bgr_row(src, g.width, dst);
    else if (bitfield_row(src, g.width, header.bpp, channels, dst))
      any_alpha = true;
  }
  return any_alpha;
}

// Without an alpha channel a pixel is opaque, unless an icon's AND mask makes it transparent
// (files: opaque; icons below 32 bits, or with all-zero alpha: the mask decides).
void apply_and_mask(const Bitmaps& b, const Geometry& g, Raster& out) {
  for (int y = 0; y < g.height; ++y) {
    std::uint8_t* dst = out.row(y);
    const std::uint8_t* m =
        b.and_mask ? b.and_mask + b.mask_stride * static_cast<std::uint64_t>(g.height - 1 - y)
                   : nullptr;
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t* p = dst + x * 4;
      bool transparent = m && ((m[x / 8] >> (7 - x % 8)) & 1);
      if (transparent)
        std::memset(p, 0, 4);
      else
        p[3] = 255;
    }
  }
}

// dib: the DIB from its BITMAPINFOHEADER (or BITMAPCOREHEADER) on. pixel_offset: where the
// pixel bits start within dib, or -1 to take them right after the colour table. icon: the
// height counts the XOR and AND bitmaps together and the AND mask follows the XOR bits.
// Everything is checked before the raster is allocated.
bool decode_dib(const std::uint8_t* dib, std::size_t size, std::int64_t pixel_offset, bool icon,
                const DecodeLimits& limits, Raster& out) {
  DibHeader header;
  Geometry geometry;
  if (!read_header(dib, size, header) || !read_geometry(header, icon, limits, geometry))
    return false;
  Palette palette;
  std::size_t pos = header.end;
  if (header.bpp <= 8 && !read_palette(dib, size, header, pixel_offset < 0, palette, pos))
    return false;
  Bitmaps bitmaps;
  if (!locate_bitmaps(dib, size, pos, pixel_offset, header.bpp, geometry, icon, bitmaps))
    return false;
  if (!out.allocate(geometry.width, geometry.height, limits)) return false;
  default_masks(icon, header);
  if (!decode_xor(header, palette, bitmaps, geometry, out)) apply_and_mask(bitmaps, geometry, out);
  return true;
}

}  // namespace

bool decode_bmp(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (bytes.size() < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
  std::uint32_t off_bits = rd32(b + 10);
  std::int64_t pixel_offset = -1;
  if (off_bits >= 14 + 12 && off_bits < bytes.size()) pixel_offset = off_bits - 14;
  return decode_dib(b + 14, bytes.size() - 14, pixel_offset, false, limits, out);
}

bool decode_icon_dib(std::string_view bytes, const DecodeLimits& limits, Raster& out) {
  return decode_dib(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), -1, true,
                    limits, out);
}

}  // namespace imaging::detail

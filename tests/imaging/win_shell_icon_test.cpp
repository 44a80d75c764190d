// The shell's icons on Windows, and how an icon becomes straight RGBA.
#include "imaging/win_shell_icon.h"

#include <gtest/gtest.h>

#include "imaging/raster.h"
#include "test_support.h"

namespace {

using imaging::detail::Raster;

// Registering the environment at namespace scope has gtest start the imaging layer once before any
// test in the program and stop it after all of them; the pointer is kept only so the registration
// runs during static initialisation.
const auto* const kStarted = ::testing::AddGlobalTestEnvironment(new fixtures::StartedImaging);

// Reads pixel (x, y) of a raster stored four bytes per pixel in R, G, B, A order and returns it as
// 0xAARRGGBB, so a red pixel with alpha 0x80 reads 0x80FF0000.
std::uint32_t argb(const Raster& r, int x, int y) {
  const std::uint8_t* p = r.row(y) + x * 4;
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[2];
}

// Returns true at the first pixel with alpha 255; an all-transparent or only half-transparent
// raster gives false.
bool has_opaque_pixel(const Raster& r) {
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (argb(r, x, y) >> 24 == 255) return true;
  return false;
}

// A size x size icon: colour pixels by `colour` (0xAARRGGBB, alpha kept as given) and an AND
// mask that is set (transparent) where `transparent` says.
template <class Colour, class Transparent>
HICON make_icon(int size, Colour colour, Transparent transparent) {
  // The negative height makes the DIB top-down, so px[y * size + x] is pixel (x, y) with y counted
  // from the top, matching the colour and mask callbacks.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour_bitmap) return nullptr;
  auto* px = static_cast<std::uint32_t*>(bits);
  // For size 16 this is (31 / 16) * 2 = 2 bytes per row, and for size 17 it is 4 bytes, because
  // monochrome bitmap rows are padded to 16-bit words.
  const int stride = ((size + 15) / 16) * 2;  // mask rows are whole 16-bit words
  std::string mask(static_cast<std::size_t>(stride) * size, '\0');
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      px[y * size + x] = colour(x, y);
      // Bit 0x80 of each byte is the leftmost pixel, so x = 9 sets bit 0x40 of the row's second
      // byte.
      if (transparent(x, y)) mask[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  HBITMAP mask_bitmap = CreateBitmap(size, size, 1, 1, mask.data());
  // TRUE makes this an icon, not a cursor, so the two hotspot fields are ignored.
  ICONINFO icon_info{TRUE, 0, 0, mask_bitmap, colour_bitmap};
  HICON icon = CreateIconIndirect(&icon_info);
  // The icon keeps its own copies of the bitmaps, so both are deleted here whether or not
  // CreateIconIndirect succeeded.
  DeleteObject(mask_bitmap);
  DeleteObject(colour_bitmap);
  return icon;
}

TEST(RenderIcon, AlphaIconsComeOutStraight) {
  // Left half half-transparent red, right half fully transparent.
  HICON icon = make_icon(
      16, [](int x, int) { return x < 8 ? 0x80FF0000u : 0u; }, [](int, int) { return false; });
  ASSERT_NE(icon, nullptr);
  Raster r;
  ASSERT_TRUE(imaging::detail::render_icon(icon, 16, r));
  DestroyIcon(icon);
  const std::uint32_t left = argb(r, 3, 3);
  EXPECT_EQ(left >> 24, 0x80u);
  EXPECT_GE((left >> 16) & 0xFF, 0xFEu);  // red undone from premultiplication
  EXPECT_EQ(left & 0xFFFF, 0u);
  EXPECT_EQ(argb(r, 12, 3), 0u);
}

// Every colour pixel carries alpha 0, so the renderer has to take transparency from the AND mask:
// set bits become alpha 0 and clear bits opaque.
TEST(RenderIcon, IconsWithoutAlphaTakeItFromTheMask) {
  HICON icon = make_icon(
      16, [](int x, int) { return x < 8 ? 0x000000FFu : 0u; }, [](int x, int) { return x >= 8; });
  ASSERT_NE(icon, nullptr);
  Raster r;
  ASSERT_TRUE(imaging::detail::render_icon(icon, 32, r));  // drawn stretched
  DestroyIcon(icon);
  EXPECT_EQ(r.width, 32);
  // In the 32-pixel output, x = 4 falls on source column 2, which is opaque blue; x = 28 falls on
  // column 14, which is masked.
  EXPECT_EQ(argb(r, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(argb(r, 28, 4), 0u);
}

TEST(ShellIcon, FilesAndFoldersAtEachSize) {
  fixtures::TempDir dir;
  const std::string file = dir.write("说明.txt", "hello");
  for (const std::string& path : {file, dir.native()}) {
    for (int size : {32, 48}) {
      const std::string png = imaging::shell_icon_provider().icon_png(path, size);
      Raster r;
      // Decoding the returned bytes checks that they are a PNG within kIconLimits and of exactly
      // the requested size.
      ASSERT_TRUE(imaging::detail::decode_png(png, imaging::detail::kIconLimits, r)) << path;
      EXPECT_EQ(r.width, size);
      EXPECT_EQ(r.height, size);
      EXPECT_TRUE(has_opaque_pixel(r)) << path << " " << size;
    }
  }
  // A path that is not valid UTF-8 gives an empty string instead of an icon.
  EXPECT_EQ(imaging::shell_icon_provider().icon_png("bad\xff", 32), "");
}

TEST(ShellIcon, IsTheLateSourceOfExtractFileIcon) {
  fixtures::TempDir dir;
  const std::string file = dir.write("notes.txt", "hello");
  // The shell provider is installed only around this one call and reset to nullptr afterwards, so
  // no later test sees it.
  imaging::set_theme_icon_provider(&imaging::shell_icon_provider());
  const std::string png = imaging::extract_file_icon(file, 32);
  imaging::set_theme_icon_provider(nullptr);
  EXPECT_NE(png, std::string(imaging::blank_file_icon_32()));
  EXPECT_EQ(imaging::read_image_size_from_bytes(png), (imaging::ImageSize{32, 32}));
}

}  // namespace

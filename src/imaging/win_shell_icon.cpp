// The icon Explorer shows for a file or folder: its index in the system image list
// (SHGetFileInfoW), the icon from the large (32 px) or extra-large (48 px) list, drawn at the
// asked size into zeroed 32-bit pixels and encoded by our PNG codec.
//
// Drawing leaves premultiplied colour and the icon's alpha. An icon without an alpha channel
// leaves every alpha byte 0 and would come out invisible, so its transparency is taken from
// its mask instead.
#include "imaging/win_shell_icon.h"

#include <windows.h>
// After windows.h, in this order:
#include <commctrl.h>
#include <commoncontrols.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstring>

#include "imaging/raster.h"
#include "platform/win_wide.h"

namespace imaging {
namespace detail {
namespace {

// A memory device context holding a zeroed, top-down, 32-bit DIB section of size x size.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (dc_) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ok() const { return bits_ != nullptr && old_ != nullptr; }
  // The icon drawn (DI_NORMAL or DI_MASK) on zeroed pixels; the pixels in BGRA order.
  const std::uint8_t* draw(HICON icon, UINT flags) {
    std::memset(bits_, 0, static_cast<std::size_t>(size_) * size_ * 4);
    if (!DrawIconEx(dc_, 0, 0, icon, size_, size_, 0, nullptr, flags)) return nullptr;
    GdiFlush();
    return static_cast<const std::uint8_t*>(bits_);
  }

 private:
  int size_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

}  // namespace

bool render_icon(HICON icon, int size, Raster& out) {
  Canvas canvas(size);
  if (!canvas.ok() || !out.allocate(size, size, kIconLimits)) return false;
  const std::uint8_t* px = canvas.draw(icon, DI_NORMAL);
  if (!px) return false;
  const std::size_t n = static_cast<std::size_t>(size) * size;
  bool any_alpha = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* s = px + 4 * i;
    std::uint8_t* d = out.px.get() + 4 * i;
    const unsigned a = s[3];
    any_alpha = any_alpha || a != 0;
    for (int c = 0; c < 3; ++c) {
      // Back from premultiplied colour (blue, green, red) to straight RGB.
      const unsigned v = s[2 - c];
      d[c] = a == 0 ? v : static_cast<std::uint8_t>(v >= a ? 255 : (v * 255 + a / 2) / a);
    }
    d[3] = static_cast<std::uint8_t>(a);
  }
  if (any_alpha) {
    for (std::size_t i = 0; i < n; ++i) {
      if (out.px[4 * i + 3] == 0) std::memset(out.px.get() + 4 * i, 0, 3);
    }
    return true;
  }
  // No alpha channel: the mask draws black where the icon is opaque.
  const std::uint8_t* mask = canvas.draw(icon, DI_MASK);
  if (!mask) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const bool opaque = (mask[4 * i] | mask[4 * i + 1] | mask[4 * i + 2]) == 0;
    std::uint8_t* d = out.px.get() + 4 * i;
    if (opaque) {
      d[3] = 255;
    } else {
      std::memset(d, 0, 4);
    }
  }
  return true;
}

namespace {

// COM for the calls below, on whatever thread asks; undone only where it was done here.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// The image list interface; mingw-w64's uuid library lacks its identifier.
constexpr IID kImageListInterface = {
    0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

HICON shell_icon(const std::wstring& path, int size) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX)) return nullptr;
  IImageList* list = nullptr;
  const int which = size <= 32 ? SHIL_LARGE : SHIL_EXTRALARGE;
  if (FAILED(SHGetImageList(which, kImageListInterface, reinterpret_cast<void**>(&list))) || !list)
    return nullptr;
  HICON icon = nullptr;
  if (FAILED(list->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon))) icon = nullptr;
  list->Release();
  return icon;
}

class ShellIconProvider final : public ThemeIconProvider {
 public:
  std::string icon_png(const std::string& native_path, int size) override {
    std::wstring wide;
    if (size < 1 || size > kIconLimits.max_dimension || !platform::widen(native_path, &wide))
      return {};
    ComScope com;
    HICON icon = shell_icon(wide, size);
    if (!icon) return {};
    Raster r;
    const bool drawn = render_icon(icon, size, r);
    DestroyIcon(icon);
    return drawn ? encode_png(r) : std::string();
  }
};

}  // namespace
}  // namespace detail

ThemeIconProvider& shell_icon_provider() {
  static detail::ShellIconProvider provider;
  return provider;
}

}  // namespace imaging

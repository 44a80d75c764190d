/*
 * Copies a window's rectangle from the screen into a GDI bitmap and writes it as PNG, using the
 * encoder GDI+ lists for that MIME type. Because it copies screen pixels, whatever covers the
 * window at that moment is in the picture.
 */
#include "win32/screenshot.h"

#include <vector>

#include "win32/gdiplus.h"
#include "win32/text.h"

namespace win32 {

namespace {

bool png_encoder(CLSID* clsid) {
  UINT count = 0, size = 0;
  if (gp::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  // GDI+ fills one block with the codec array followed by the strings it points into, so the
  // buffer is sized in bytes rather than in codecs.
  std::vector<unsigned char> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (gp::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].MimeType && std::wstring_view(codecs[i].MimeType) == L"image/png") {
      *clsid = codecs[i].Clsid;
      return true;
    }
  return false;
}

}  // namespace

bool save_window_picture(HWND window, const std::string& native_path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // The bitmap is taken back out of the memory DC before GDI+ reads it.
  SelectObject(memory, old);
  bool saved = false;
  Gdiplus::GpBitmap* image = nullptr;
  CLSID png{};
  if (png_encoder(&png) &&
      gp::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok) {
    saved = gp::GdipSaveImageToFile(image, wide_of_utf8(native_path).c_str(), &png, nullptr) ==
            Gdiplus::Ok;
    gp::GdipDisposeImage(image);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return saved;
}

}  // namespace win32

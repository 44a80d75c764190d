/*
 * Turns an imaging slot picture into GDI+-ready frames and draws the selected frame. Picture::of
 * copies each frame, converting straight RGBA to premultiplied BGRA and keeping its delay.
 * select_frame moves the frame_ index that draw and delay_ms both read. draw wraps that frame's
 * bytes in a temporary GDI+ bitmap and scales it to the DPI. GdiplusSession holds the GDI+ startup
 * token for as long as it lives.
 */
#include "win32/picture.h"

#include "win32/dpi.h"
#include "win32/gdiplus.h"

namespace win32 {

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  // A failed startup leaves the token 0, so the destructor skips shutdown and started() reports
  // false.
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

std::unique_ptr<Picture> Picture::of(const imaging::SlotPicture& picture) {
  if (picture.empty()) return nullptr;
  std::unique_ptr<Picture> made(new Picture());
  made->width_ = picture.width;
  made->height_ = picture.height;
  for (const imaging::SlotFrame& f : picture.frames) {
    // Straight RGBA to premultiplied BGRA, GDI+'s own form for drawing with alpha.
    std::vector<std::uint8_t> bgra(f.rgba.size());
    // Each channel is rounded rather than truncated: red 200 at alpha 128 gives (25600 + 127) /
    // 255 = 100. Red and blue swap places, and any bytes after the last whole pixel stay 0.
    for (size_t i = 0; i + 3 < f.rgba.size(); i += 4) {
      const unsigned a = f.rgba[i + 3];
      bgra[i] = static_cast<std::uint8_t>((f.rgba[i + 2] * a + 127) / 255);
      bgra[i + 1] = static_cast<std::uint8_t>((f.rgba[i + 1] * a + 127) / 255);
      bgra[i + 2] = static_cast<std::uint8_t>((f.rgba[i] * a + 127) / 255);
      bgra[i + 3] = static_cast<std::uint8_t>(a);
    }
    made->frames_.push_back(std::move(bgra));
    made->delays_ms_.push_back(f.delay_ms);
  }
  return made;
}

bool Picture::select_frame(int index) {
  if (index < 0 || index >= frame_count()) return false;
  frame_ = index;
  return true;
}

void Picture::draw(HDC dc, int left, int top, int clip_width, int clip_height, int dpi) const {
  Gdiplus::GpBitmap* bitmap = nullptr;
  // The bitmap draws from the frame's own pixels, which outlive it.
  if (gp::GdipCreateBitmapFromScan0(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                    const_cast<BYTE*>(frames_[frame_].data()),
                                    &bitmap) != Gdiplus::Ok ||
      !bitmap)
    return;
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gp::GdipCreateFromHDC(dc, &graphics) == Gdiplus::Ok) {
    gp::GdipSetClipRectI(graphics, left, top, clip_width, clip_height, Gdiplus::CombineModeReplace);
    const int width = scaled(width_, dpi), height = scaled(height_, dpi);
    // At the picture's own size the graphics keep their default modes and draw pixel for pixel.
    if (width != width_ || height != height_) {
      // An icon grown or shrunk for the screen's scale stays smooth and keeps its edges.
      gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
      gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
    }
    gp::GdipDrawImageRectI(graphics, bitmap, left, top, width, height);
    gp::GdipDeleteGraphics(graphics);
  }
  gp::GdipDisposeImage(bitmap);
}

}  // namespace win32

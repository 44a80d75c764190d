#include "win32/picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/imaging.h"
#include "win32/dpi.h"
#include "win32/gdiplus.h"

namespace win32 {

namespace {

constexpr int kLargest = 4096;
// A frame shown for less than this would keep the window busy; GIFs saying 0 mean "fast".
constexpr int kLeastDelayMs = 20;

}  // namespace

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

std::unique_ptr<Picture> Picture::decode(std::string_view bytes) {
  const imaging::ImageSize size = imaging::read_image_size_from_bytes(bytes);
  if (size.width <= 0 || size.height <= 0 || size.width > kLargest || size.height > kLargest)
    return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return nullptr;
  if (void* p = GlobalLock(memory)) {
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  std::unique_ptr<Picture> picture(new Picture());
  if (CreateStreamOnHGlobal(memory, TRUE, &picture->stream_) != S_OK) {
    GlobalFree(memory);
    return nullptr;
  }
  Gdiplus::GpImage* image = nullptr;
  if (gp::GdipLoadImageFromStream(picture->stream_, &image) != Gdiplus::Ok || !image)
    return nullptr;
  picture->image_ = image;
  UINT w = 0, h = 0;
  gp::GdipGetImageWidth(image, &w);
  gp::GdipGetImageHeight(image, &h);
  if (w == 0 || h == 0 || w > kLargest || h > kLargest) return nullptr;
  picture->width_ = static_cast<int>(w);
  picture->height_ = static_cast<int>(h);

  // Frames along the first dimension (time, for a GIF), each with its delay.
  UINT count = 1;
  UINT dimensions = 0;
  if (gp::GdipImageGetFrameDimensionsCount(image, &dimensions) == Gdiplus::Ok && dimensions > 0) {
    std::vector<GUID> ids(dimensions);
    if (gp::GdipImageGetFrameDimensionsList(image, ids.data(), dimensions) == Gdiplus::Ok) {
      picture->dimension_ = ids[0];
      if (gp::GdipImageGetFrameCount(image, &picture->dimension_, &count) != Gdiplus::Ok) count = 1;
    }
  }
  count = std::clamp<UINT>(count, 1, 10000);
  picture->delays_ms_.assign(count, 100);
  UINT item_size = 0;
  if (count > 1 &&
      gp::GdipGetPropertyItemSize(image, PropertyTagFrameDelay, &item_size) == Gdiplus::Ok &&
      item_size >= sizeof(Gdiplus::PropertyItem)) {
    std::vector<unsigned char> buffer(item_size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (gp::GdipGetPropertyItem(image, PropertyTagFrameDelay, item_size, item) == Gdiplus::Ok &&
        item->value) {
      const size_t n = std::min<size_t>(item->length / 4, count);
      const auto* hundredths = static_cast<const unsigned char*>(item->value);
      for (size_t i = 0; i < n; ++i) {
        uint32_t v;
        memcpy(&v, hundredths + i * 4, 4);
        picture->delays_ms_[i] =
            std::max(kLeastDelayMs, static_cast<int>(std::min(v, 60000u)) * 10);
      }
    }
  }
  return picture;
}

Picture::~Picture() {
  if (image_) gp::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(image_));
  if (stream_) stream_->Release();
}

bool Picture::select_frame(int index) {
  if (index < 0 || index >= frame_count()) return false;
  if (frame_count() > 1 &&
      gp::GdipImageSelectActiveFrame(static_cast<Gdiplus::GpImage*>(image_), &dimension_,
                                     static_cast<UINT>(index)) != Gdiplus::Ok)
    return false;
  frame_ = index;
  return true;
}

void Picture::draw(HDC dc, int left, int top, int clip_width, int clip_height, int dpi) const {
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gp::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok) return;
  gp::GdipSetClipRectI(graphics, left, top, clip_width, clip_height, Gdiplus::CombineModeReplace);
  const int width = scaled(width_, dpi), height = scaled(height_, dpi);
  if (width != width_ || height != height_) {
    // An icon grown or shrunk for the screen's scale stays smooth and keeps its edges.
    gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
  }
  gp::GdipDrawImageRectI(graphics, static_cast<Gdiplus::GpImage*>(image_), left, top, width,
                         height);
  gp::GdipDeleteGraphics(graphics);
}

}  // namespace win32

// A picture of an icon slot, decoded by GDI+: PNG with its alpha, or a GIF's frames with their
// delays. Pictures the project's own decoders cannot size, or larger than 4096 px, are refused
// before GDI+ sees them.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <objidl.h>

#include <memory>
#include <string_view>
#include <vector>

namespace win32 {

// Keeps GDI+ started while it lives.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool started() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

class Picture {
 public:
  // Empty (draws nothing) when the bytes do not decode.
  static std::unique_ptr<Picture> decode(std::string_view bytes);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int frame_count() const { return static_cast<int>(delays_ms_.size()); }
  int frame() const { return frame_; }
  // Delay of the current frame before the next.
  int delay_ms() const { return delays_ms_.empty() ? 0 : delays_ms_[frame_]; }
  // Shows frame `index` (from 0); false when it cannot be selected.
  bool select_frame(int index);
  // Draws the current frame at its own size scaled to `dpi`, clipped to `clip_width` x
  // `clip_height` (device pixels).
  void draw(HDC dc, int left, int top, int clip_width, int clip_height, int dpi) const;

 private:
  Picture() = default;
  void* image_ = nullptr;      // GpImage
  IStream* stream_ = nullptr;  // must outlive the image
  GUID dimension_{};
  int width_ = 0, height_ = 0;
  int frame_ = 0;
  std::vector<int> delays_ms_;
};

}  // namespace win32

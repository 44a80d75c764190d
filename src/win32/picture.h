// A picture of an icon slot as imaging::slot_picture decides it, its frames made ready for
// GDI+ (premultiplied BGRA), which draws them at the window's scale.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <objidl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/imaging.h"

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
  // nullptr for a picture that shows empty.
  static std::unique_ptr<Picture> of(const imaging::SlotPicture& picture);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int frame_count() const { return static_cast<int>(frames_.size()); }
  int frame() const { return frame_; }
  // Delay of the current frame before the next.
  int delay_ms() const { return delays_ms_[frame_]; }
  // Shows frame `index` (from 0); false when there is none such.
  bool select_frame(int index);
  // Draws the current frame at its own size scaled to `dpi`, clipped to `clip_width` x
  // `clip_height` (device pixels).
  void draw(HDC dc, int left, int top, int clip_width, int clip_height, int dpi) const;

 private:
  Picture() = default;
  int width_ = 0, height_ = 0;
  int frame_ = 0;
  std::vector<std::vector<std::uint8_t>> frames_;  // premultiplied BGRA, rows top-down
  std::vector<int> delays_ms_;
};

}  // namespace win32

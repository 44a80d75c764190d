// Text widths in the measuring font of 画板1 as the window draws it: the layout's face, which
// the Qt window replaces by an installed CJK sans font (WenQuanYi Micro Hei) at the same pixel
// height. The window port and the toolbox command measure here, so both give the same widths.
#pragma once

#include <memory>
#include <string_view>

class QFont;
class QApplication;

namespace ui {

// The layout's face at `pixel_height`, substituted as above.
QFont layout_font(int pixel_height);

// Width in pixels of a one-line text (GBK) in the measuring font. Needs a Qt GUI
// application.
int measure_text_width(std::string_view gbk);

// What measuring and the desktop theme's icons need, without a window: a Qt application on
// the offscreen platform while it lives, unless the process has one already.
class OffscreenApplication {
 public:
  OffscreenApplication();
  ~OffscreenApplication();
  OffscreenApplication(const OffscreenApplication&) = delete;
  OffscreenApplication& operator=(const OffscreenApplication&) = delete;

 private:
  std::unique_ptr<QApplication> application_;
};

}  // namespace ui

// Text widths in the measuring font of 画板1 as the window draws it: the layout's face, which
// the Qt window replaces by an installed CJK sans font (WenQuanYi Micro Hei) at the same pixel
// height. The window port and the toolbox command measure here, so both give the same widths.
#pragma once

#include <memory>
#include <string_view>

class QFont;
class QGuiApplication;

namespace ui {

// The layout's face at `pixel_height`, substituted as above.
QFont layout_font(int pixel_height);

// Width in pixels of a one-line text (GBK) in the measuring font. Needs a Qt GUI
// application.
int measure_text_width(std::string_view gbk);

// Measuring without a window: a Qt GUI application on the offscreen platform while it
// lives, unless the process has one already.
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;
  int width(std::string_view gbk) const { return measure_text_width(gbk); }

 private:
  std::unique_ptr<QGuiApplication> application_;
};

}  // namespace ui

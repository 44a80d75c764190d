// Labels: the system's static controls, a double-click reported where the layout asks.
#include "win32/text.h"
#include "win32/widgets.h"

namespace win32 {

namespace {

class Label : public Control {
 public:
  using Control::Control;

  HWND create(HWND parent) override {
    const view::Control& c = entry_;
    // `SS_NOPREFIX` shows & literally.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | SS_NOPREFIX;
    if (c.align == view::Align::centre)
      style |= SS_CENTER;
    else
      style |= c.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
    if (!c.word_wrap) style |= SS_CENTERIMAGE;  // one line, centred from top to bottom
    // A static control sends `STN_DBLCLK` only with `SS_NOTIFY`, so the style is added just when
    // the layout asks for double clicks.
    if (c.reports(view::Event::double_clicked)) style |= SS_NOTIFY;
    label_ = CreateWindowExW(
        0, L"STATIC", wide_of_utf8(c.caption).c_str(), style, c.left, c.top, c.width, c.height,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(), nullptr);
    return label_;
  }
  HWND handle() const override { return label_; }

  bool on_command(UINT code) override {
    // Other codes return false, so they are left to the caller.
    if (code != STN_DBLCLK) return false;
    report(view::Event::double_clicked);
    return true;
  }

 private:
  HWND label_ = nullptr;
};

}  // namespace

// Factory for the label, whose class stays inside this file.
std::unique_ptr<Control> make_label(ControlHost& host, const view::Control& c) {
  return std::make_unique<Label>(host, c);
}

}  // namespace win32

// The desktop on Linux: the Qt window's font and the icon theme, on Qt's offscreen platform.
#include <optional>

#include "desktop.h"
#include "imaging/imaging.h"
#include "ui/fonts.h"
#include "ui/theme_icons.h"

namespace toolbox {
namespace {

class QtWindowParts final : public WindowParts {
 public:
  int text_width(std::string_view gbk) override {
    if (!application_) application_.emplace();
    return ui::measure_text_width(gbk);
  }
  void with_icons(const std::function<void()>& fill) override {
    if (!application_) application_.emplace();
    ui::QtThemeIconProvider theme_icons;
    imaging::set_theme_icon_provider(&theme_icons);
    imaging::start_imaging();
    fill();
    imaging::stop_imaging();
    imaging::set_theme_icon_provider(nullptr);
  }

 private:
  std::optional<ui::OffscreenApplication> application_;
};

}  // namespace

std::unique_ptr<WindowParts> desktop_window_parts() {
  return std::make_unique<QtWindowParts>();
}

}  // namespace toolbox

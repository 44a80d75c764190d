// The desktop on Linux: the Qt window's font and the icon theme, on Qt's offscreen platform.
#include "desktop.h"
#include "imaging/imaging.h"
#include "ui/fonts.h"
#include "ui/theme_icons.h"

namespace toolbox {

struct Desktop::Session {
  ui::OffscreenApplication application;
  ui::QtThemeIconProvider icons;
};

Desktop::Desktop() : session_(std::make_unique<Session>()) {
  imaging::set_theme_icon_provider(&session_->icons);
}

Desktop::~Desktop() {
  imaging::set_theme_icon_provider(nullptr);
}

int Desktop::text_width(std::string_view gbk) const {
  return ui::measure_text_width(gbk);
}

}  // namespace toolbox

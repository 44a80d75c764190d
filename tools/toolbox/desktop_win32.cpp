// The desktop on Windows: the Win32 window's font through GDI, the shell's icons through COM.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include "desktop.h"
#include "imaging/imaging.h"
#include "imaging/win_shell_icon.h"
#include "win32/fonts.h"

namespace toolbox {
namespace {

class Win32WindowParts final : public WindowParts {
 public:
  int text_width(std::string_view gbk) override { return win32::measure_text_width(gbk); }
  void with_icons(const std::function<void()>& fill) override {
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    imaging::set_theme_icon_provider(&imaging::shell_icon_provider());
    imaging::start_imaging();
    fill();
    imaging::stop_imaging();
    imaging::set_theme_icon_provider(nullptr);
    if (com) CoUninitialize();
  }
};

}  // namespace

std::unique_ptr<WindowParts> desktop_window_parts() {
  return std::make_unique<Win32WindowParts>();
}

}  // namespace toolbox

// The desktop on Windows: the Win32 window's font through GDI, the shell's icons through COM.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include "desktop.h"
#include "imaging/imaging.h"
#include "imaging/win_shell_icon.h"
#include "win32/fonts.h"

namespace toolbox {

struct Desktop::Session {
  bool com = false;
};

Desktop::Desktop() : session_(std::make_unique<Session>()) {
  session_->com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  imaging::set_theme_icon_provider(&imaging::shell_icon_provider());
}

Desktop::~Desktop() {
  imaging::set_theme_icon_provider(nullptr);
  if (session_->com) CoUninitialize();
}

int Desktop::text_width(std::string_view gbk) const {
  return win32::measure_text_width(gbk);
}

}  // namespace toolbox

// The tool manager on Windows: one window over the category tables of the host toolbox in
// the working directory.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include "imaging/imaging.h"
#include "imaging/win_shell_icon.h"
#include "platform/host_path.h"
#include "win32/fatal.h"
#include "win32/manager.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // COM for the shell's icons and links, on the window's one thread.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  win32::install_fatal_handler();
  imaging::set_theme_icon_provider(&imaging::shell_icon_provider());
  int code = 0;
  {
    win32::Manager manager({platform::program_directory("")});
    if (std::optional<int> exit_now = manager.start())
      code = *exit_now;
    else
      code = manager.run();
  }
  imaging::set_theme_icon_provider(nullptr);
  if (com) CoUninitialize();
  return code;
}

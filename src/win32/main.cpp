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
#include "win32/single_instance.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // COM for the shell's icons and links, on the window's one thread.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  win32::install_fatal_handler();
  imaging::set_theme_icon_provider(&imaging::shell_icon_provider());
  int code = 0;
  const std::string program_dir = platform::program_directory("");
  win32::SingleInstance instance(program_dir);
  if (!instance.first()) {
    // This toolbox folder has its manager already: that one comes to the front instead.
    instance.bring_first_to_front();
  } else {
    win32::Manager manager({program_dir});
    if (std::optional<int> exit_now = manager.start()) {
      code = *exit_now;
    } else {
      instance.publish(manager.window().handle());
      code = manager.run();
    }
  }
  imaging::set_theme_icon_provider(nullptr);
  if (com) CoUninitialize();
  return code;
}

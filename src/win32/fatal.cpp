#include "win32/fatal.h"

#include <windows.h>

#include <cstdlib>

#include "storage/database.h"
#include "win32/dialogs.h"
#include "win32/text.h"

namespace win32 {

void install_fatal_handler() {
  storage::set_fatal_handler([](std::string_view report) {
    show_message_box(wide_of_utf8(report), L"错误", MB_OK | MB_ICONERROR);
    // At once: nothing of the failed command may run on. The tables are written through
    // unbuffered calls, so nothing is lost.
    std::_Exit(-1);
  });
}

}  // namespace win32

/*
 * Shows and runs the window unless start-up already asked to close, then shuts the assembly down
 * either way.
 */
#include "win32/manager.h"

#include <utility>

namespace win32 {

Manager::Manager(app::ShellOptions options)
    : port_(window_), assembly_(port_, &window_, &window_, std::move(options)) {}

int Manager::run() {
  int code = 0;
  if (!port_.close_requested()) {
    window_.show_centred();
    code = window_.run();
  }
  shutdown();
  return code;
}

}  // namespace win32

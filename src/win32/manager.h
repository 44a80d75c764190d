// The whole manager on Windows: the main window, its port, the shell with its editor panels
// and the drop intake, put together as the program runs them. The tests drive the same whole.
#pragma once

#include <optional>
#include <string>

#include "app/drop_hook.h"
#include "app/editor_panels.h"
#include "app/shell.h"
#include "storage/database.h"
#include "win32/main_window.h"
#include "win32/window_port.h"

namespace win32 {

class Manager {
 public:
  explicit Manager(app::ShellOptions options);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Start-up: the exit code when the program must end at once.
  std::optional<int> start();
  // After start-up: shows the window (unless start-up asked it to close), runs the loop
  // until it closes and shuts down. The exit code.
  int run();
  void shutdown();

  MainWindow& window() { return window_; }
  Win32WindowPort& port() { return port_; }
  app::Shell& shell() { return shell_; }
  app::EditorPanels& panels() { return panels_; }

 private:
  // The drop hook outlives the window; start-up attaches it, shutdown detaches it.
  app::DropHook drop_hook_;
  MainWindow window_;
  Win32WindowPort port_;
  storage::Database database_;
  app::Shell shell_;
  app::EditorPanels panels_;
  bool started_ = false;
};

}  // namespace win32

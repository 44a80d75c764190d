// The whole manager on Windows: the main window and its port, with the manager put together
// over them (app::Assembly), and the message loop. The tests drive the same whole.
#pragma once

#include <optional>

#include "app/assembly.h"
#include "win32/main_window.h"
#include "win32/window_port.h"

namespace win32 {

class Manager {
 public:
  explicit Manager(app::ShellOptions options);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Start-up: the exit code when the program must end at once.
  std::optional<int> start() { return assembly_.start(); }
  // After start-up: shows the window (unless start-up asked it to close), runs the loop
  // until it closes and shuts down. The exit code.
  int run();
  void shutdown() { assembly_.shutdown(); }

  MainWindow& window() { return window_; }
  Win32WindowPort& port() { return port_; }
  app::Shell& shell() { return assembly_.shell(); }
  app::EditorPanels& panels() { return assembly_.panels(); }

 private:
  MainWindow window_;
  Win32WindowPort port_;
  app::Assembly assembly_;
};

}  // namespace win32

// The manager put together over a window: the drop intake, the database, the shell with its
// editor panels, and the window's events routed to the shell's handlers. Both windows and the
// tests that run the whole manager build it the same way, here.
#pragma once

#include <optional>

#include "app/drop_hook.h"
#include "app/editor_panels.h"
#include "app/shell.h"
#include "storage/database.h"
#include "view/drop_source.h"
#include "view/events.h"
#include "view/window_port.h"

namespace app {

class Assembly {
 public:
  // The window's parts outlive the assembly. Without a drop source nothing is dropped; without
  // an event source the events reach the shell only through shell().events(). The tables are
  // opened in options.file_system.
  Assembly(view::WindowPort& port, view::DropSource* drops, view::EventSource* events,
           ShellOptions options);
  ~Assembly();
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  // Start-up: the exit code when the program must end at once.
  std::optional<int> start();
  // After a start-up that went on; again or without one it does nothing.
  void shutdown();

  Shell& shell() { return shell_; }
  EditorPanels& panels() { return panels_; }
  storage::Database& database() { return database_; }
  DropHook& drop_hook() { return drop_hook_; }

 private:
  view::EventSource* events_;
  // Detaches from the drop source last, after the shell's shutdown.
  DropHook drop_hook_;
  storage::Database database_;
  Shell shell_;
  EditorPanels panels_;
  bool started_ = false;
};

}  // namespace app

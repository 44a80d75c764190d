/*
 * Builds the manager's parts and sends the event source's events and close requests to the shell
 * and the editor panels. start records whether start-up went on, so the shell shuts down at most
 * once.
 */
#include "app/assembly.h"

#include <utility>

namespace app {

// database_ is declared before shell_, so it reads options.file_system before options is moved
// into the shell.
Assembly::Assembly(view::WindowPort& port, view::DropSource* drops, view::EventSource* events,
                   ShellOptions options)
    : events_(events),
      database_(*options.file_system),
      shell_(port, database_, std::move(options)),
      panels_(shell_, drops ? &drop_hook_ : nullptr, drops) {
  if (events_) {
    events_->set_event_sink([this](std::string_view control, view::Event event, int argument) {
      shell_.events().dispatch(control, event, argument);
    });
    events_->set_close_guard([this] { return panels_.panels().settle_changes(); });
  }
}

Assembly::~Assembly() {
  shutdown();
  if (events_) {
    events_->set_event_sink({});
    events_->set_close_guard({});
  }
}

std::optional<int> Assembly::start() {
  std::optional<int> code = shell_.start();
  started_ = !code.has_value();
  return code;
}

void Assembly::shutdown() {
  if (!started_) return;
  started_ = false;
  shell_.shutdown();
}

}  // namespace app

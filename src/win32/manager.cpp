#include "win32/manager.h"

namespace win32 {

Manager::Manager(app::ShellOptions options)
    : port_(window_),
      shell_(port_, database_, std::move(options)),
      panels_(shell_, &drop_hook_, &window_) {
  window_.set_event_sink([this](std::string_view control, view::Event event, int argument) {
    shell_.events().dispatch(control, event, argument);
  });
}

Manager::~Manager() {
  shutdown();
  window_.set_event_sink({});
}

std::optional<int> Manager::start() {
  std::optional<int> code = shell_.start();
  started_ = !code.has_value();
  return code;
}

int Manager::run() {
  int code = 0;
  if (!port_.close_requested()) {
    window_.show_centred();
    code = window_.run();
  }
  shutdown();
  return code;
}

void Manager::shutdown() {
  if (!started_) return;
  started_ = false;
  shell_.shutdown();
}

}  // namespace win32

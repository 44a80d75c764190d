// Control events and the handlers bound to them. The window reports every bound event of
// its layout here by control name; the shell and the editor panels bind their handlers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view/events.h"

namespace app {

using view::Event;

class EventTable {
 public:
  using Handler = std::function<void(int argument)>;

  // A later binding of the same control and event replaces the earlier one.
  void bind(std::string_view control, Event event, Handler handler);
  void bind(std::string_view control, Event event, std::function<void()> handler);
  bool is_bound(std::string_view control, Event event) const;
  // Every control and event with a handler, in order.
  std::vector<std::pair<std::string, Event>> bindings() const;
  // Runs the bound handler; false when none is bound.
  bool dispatch(std::string_view control, Event event, int argument = 0);
  // How many handlers are running: more than one while a handler's box waits for the user
  // and the window runs another event (a timer's) meanwhile.
  int running() const { return running_; }

 private:
  std::map<std::pair<std::string, Event>, Handler, std::less<>> handlers_;
  int running_ = 0;
};

}  // namespace app

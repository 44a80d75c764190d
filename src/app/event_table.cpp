/*
 * Holds handlers in a map keyed by control name and event. dispatch runs a copy of the bound
 * handler and counts the handlers running for running().
 */
#include "app/event_table.h"

namespace app {

void EventTable::bind(std::string_view control, Event event, Handler handler) {
  handlers_[{std::string(control), event}] = std::move(handler);
}

void EventTable::bind(std::string_view control, Event event, std::function<void()> handler) {
  // The argument-free form wraps the handler so the event's argument is dropped.
  bind(control, event, Handler([h = std::move(handler)](int) { h(); }));
}

bool EventTable::is_bound(std::string_view control, Event event) const {
  return handlers_.count({std::string(control), event}) != 0;
}

std::vector<std::pair<std::string, Event>> EventTable::bindings() const {
  std::vector<std::pair<std::string, Event>> out;
  // Keys bound to an empty handler are left out here and refused by dispatch, though is_bound
  // still counts them.
  for (const auto& [key, handler] : handlers_)
    if (handler) out.push_back(key);
  return out;
}

bool EventTable::dispatch(std::string_view control, Event event, int argument) {
  auto it = handlers_.find({std::string(control), event});
  if (it == handlers_.end() || !it->second) return false;
  // Copy: a handler may rebind its own event.
  Handler handler = it->second;
  // The count rises on entry and falls in the destructor, so it also falls when a handler throws.
  struct Running {
    int& n;
    explicit Running(int& count) : n(count) { ++n; }
    ~Running() { --n; }
  } running(running_);
  handler(argument);
  return true;
}

}  // namespace app

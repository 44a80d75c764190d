// The events a window reports for its controls, by the control's layout name.
#pragma once

#include <functional>
#include <string_view>

namespace view {

enum class Event {
  clicked,              // button or menu item
  double_clicked,       // list (on a row) or label
  right_clicked,        // list: an item right-clicked
  item_selected,        // combo box: a list item chosen
  text_changed,         // edit box
  tick,                 // timer
  slot_double_clicked,  // animation box: argument is the slot
  slot_right_pressed,   // animation box: argument is the slot
  slot_cleared,         // animation box: Delete on a slot; argument is the slot
  row_dragged,          // list: the selected rows dropped; argument is the insertion line's row
};

// A window's reports of its controls' bound events, as every window of the layout gives them.
class EventSource {
 public:
  using Sink = std::function<void(std::string_view control, Event event, int argument)>;
  virtual ~EventSource() = default;
  // An empty sink hears nothing.
  virtual void set_event_sink(Sink sink) = 0;

  // Asked when the user closes the window: false keeps it open. Without a guard it closes.
  using CloseGuard = std::function<bool()>;
  virtual void set_close_guard(CloseGuard guard) = 0;
};

}  // namespace view

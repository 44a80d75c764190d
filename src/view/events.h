// The events a window reports for its controls, by the control's layout name.
#pragma once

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
};

}  // namespace view

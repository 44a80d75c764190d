// The keyboard focus as every window moves it: each panel's controls in the order the eye
// reads them (top to bottom, then left to right), Tab going round the shown panel and never
// leaving it, and the tool list the one stop while no panel covers it.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "view/layout.h"
#include "view/names.h"
#include "view/window_port.h"

namespace view {

// Controls that take the keyboard: edit boxes, the combo box, flat buttons, the icon slots
// and the tool list.
constexpr bool takes_focus(const Control& c) {
  return c.kind == Kind::edit || c.kind == Kind::combo || c.kind == Kind::flat_button ||
         c.kind == Kind::animation_box || c.kind == Kind::list_view;
}

// The panel a control lies in, "" for the window's own controls.
constexpr std::string_view panel_of(std::string_view control) {
  for (const Control* c = find_control(control); c; c = find_control(c->parent))
    if (c->kind == Kind::panel) return c->name;
  return {};
}

// A panel's controls that take the keyboard, in reading order.
inline std::vector<std::string_view> tab_order(std::string_view panel) {
  std::vector<const Control*> found;
  for (const Control& c : controls())
    if (takes_focus(c) && panel_of(c.name) == panel) found.push_back(&c);
  std::stable_sort(found.begin(), found.end(), [](const Control* a, const Control* b) {
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });
  std::vector<std::string_view> names;
  for (const Control* c : found) names.push_back(c->name);
  return names;
}

// The first edit box of a panel, where the keyboard goes when it opens.
inline std::string_view first_edit(std::string_view panel) {
  for (std::string_view name : tab_order(panel))
    if (find_control(name)->kind == Kind::edit) return name;
  return {};
}

// The panel shown above the list now, "" when none covers it.
inline std::string_view shown_panel(WindowPort& port) {
  if (port.visible(names::kEditorOverlay)) {
    const int page = port.current_page(names::kEditorPages);
    for (const Control& c : controls())
      if (c.kind == Kind::panel && c.parent == names::kEditorPages && c.page == page) return c.name;
  }
  if (port.visible(names::kNoticeHolder))
    for (const Control& c : controls())
      if (c.kind == Kind::panel && c.parent == names::kNoticeHolder) return c.name;
  return {};
}

// Where Tab (or Shift+Tab, `backwards`) moves the keyboard from `focused`: the next enabled
// control of the shown panel, round from the last to the first; from outside the panel, its
// first (or last). With no panel shown, the tool list. "" when nothing can take it.
inline std::string_view next_focus(WindowPort& port, std::string_view focused, bool backwards) {
  const std::string_view panel = shown_panel(port);
  if (panel.empty()) return names::kToolList;
  std::vector<std::string_view> order = tab_order(panel);
  if (backwards) std::reverse(order.begin(), order.end());
  const auto at = std::find(order.begin(), order.end(), focused);
  const size_t start =
      at == order.end() ? order.size() - 1 : static_cast<size_t>(at - order.begin());
  for (size_t step = 1; step <= order.size(); ++step) {
    const std::string_view next = order[(start + step) % order.size()];
    if (port.enabled(next)) return next;
  }
  return {};
}

}  // namespace view

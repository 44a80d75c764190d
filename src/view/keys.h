// The keys of the window: the menu items' shortcuts, Escape and Enter on the editor overlay,
// and the keys of a panel's own controls (F2 for the rename panel). Every window hands each
// of these keys here, with the control that has the keyboard, and runs what comes back
// through its event sink, so a key reaches exactly the handler a click reaches.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "view/focus.h"
#include "view/layout.h"
#include "view/names.h"
#include "view/window_port.h"

namespace view {

inline constexpr std::string_view kEscapeKey = "Escape";
inline constexpr std::string_view kEnterKey = "Enter";

// A key as the menus show it: the short names the menus of Chinese Windows programs give
// their keys (Del, Esc), else as the layout spells it. A Chinese name would repeat the item's
// own caption ("删除 删除").
inline std::string key_caption(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {{"Delete", "Del"},
                                                                             {"Escape", "Esc"}};
  std::string shown;
  for (size_t plus; (plus = key.find('+')) != std::string_view::npos && plus + 1 < key.size();) {
    shown.append(key.substr(0, plus + 1));
    key.remove_prefix(plus + 1);
  }
  for (const auto& [name, chinese] : kNames)
    if (key == name) return shown + std::string(chinese);
  return shown + std::string(key);
}

// A menu's caption on the bar with its access key: "分类(&C)", as Chinese Windows programs
// show them.
inline std::string menu_bar_caption(const Menu& m) {
  std::string caption(m.caption);
  if (m.access_key) caption += std::string("(&") + m.access_key + ")";
  return caption;
}

// What a key does on the icon slots with the keyboard: Enter and Space stand for the slot's
// double-click (choose a picture), Delete clears it, the context key (or Shift+F10) stands for
// its right press. nullopt: the key is not the slots'.
constexpr std::optional<Event> slot_event_for_key(std::string_view key) {
  if (key == "Enter" || key == "Space") return Event::slot_double_clicked;
  if (key == "Delete") return Event::slot_cleared;
  if (key == "Menu" || key == "Shift+F10") return Event::slot_right_pressed;
  return std::nullopt;
}

// The menu item whose shortcut `key` is; nullptr when none.
constexpr const MenuItem* item_for_shortcut(std::string_view key) {
  if (key.empty()) return nullptr;
  for (const Menu& m : menus())
    for (const MenuItem& item : m.items)
      if (item.shortcut == key) return &item;
  return nullptr;
}

// The button Escape clicks while page `page` of the editor pages is shown; "" for none.
constexpr std::string_view escape_button(int page) {
  for (const Control& c : controls())
    if (c.kind == Kind::panel && c.parent == names::kEditorPages && c.page == page) return c.escape;
  return {};
}

struct KeyCommand {
  std::string_view control;
  Event event;
};

// What Enter does with the keyboard in `focused` while `panel` is shown: a one-line edit box
// submits the panel (its Enter button), a button clicks itself. nullopt where the control
// takes Enter itself (the multi-line preview, the combo box, the icon slots).
inline std::optional<KeyCommand> enter_in_panel(WindowPort& port, std::string_view panel,
                                                std::string_view focused) {
  const Control* c = find_control(focused);
  if (!c || panel_of(focused) != panel) return std::nullopt;
  std::string_view button;
  if (c->kind == Kind::edit && !c->multi_line)
    button = find_control(panel)->enter;
  else if (c->kind == Kind::flat_button && c->reports(Event::clicked))
    button = focused;
  if (button.empty() || !port.enabled(button)) return std::nullopt;
  return KeyCommand{button, Event::clicked};
}

// What `key` stands for in the window as it is now, with the keyboard in `focused`: while a
// panel is shown, Escape clicks its Escape button, Enter submits it (enter_in_panel) and a
// control's own key stands for its event; otherwise a menu item's click while the item and
// its menu are enabled and the item shown. nullopt: the key means nothing to the window.
inline std::optional<KeyCommand> command_for_key(WindowPort& port, std::string_view key,
                                                 std::string_view focused = {}) {
  if (key == kEscapeKey) {
    if (!port.visible(names::kEditorOverlay)) return std::nullopt;
    const std::string_view button = escape_button(port.current_page(names::kEditorPages));
    if (button.empty() || !port.enabled(button)) return std::nullopt;
    return KeyCommand{button, Event::clicked};
  }
  if (const std::string_view panel = shown_panel(port); !panel.empty()) {
    if (key == kEnterKey) return enter_in_panel(port, panel, focused);
    for (const Control& c : controls())
      if (c.key == key && c.event_count > 0 && panel_of(c.name) == panel && port.enabled(c.name))
        return KeyCommand{c.name, c.events[0]};
  }
  const MenuItem* item = item_for_shortcut(key);
  if (!item) return std::nullopt;
  const Menu* menu = menu_of(item->caption);
  if (!port.menu_enabled(menu->caption) || !port.menu_enabled(item->caption) ||
      !port.menu_item_visible(item->caption))
    return std::nullopt;
  return KeyCommand{item->caption, Event::clicked};
}

// Every key the window hands to command_for_key.
constexpr auto window_keys() {
  std::array<std::string_view, 24> keys{};
  size_t n = 0;
  keys[n++] = kEscapeKey;
  for (const Menu& m : menus())
    for (const MenuItem& item : m.items)
      if (!item.shortcut.empty()) keys[n++] = item.shortcut;
  for (const Control& c : controls())
    if (!c.key.empty()) keys[n++] = c.key;
  return keys;  // the unused rest is empty
}

constexpr bool is_window_key(std::string_view key) {
  for (std::string_view k : window_keys())
    if (!k.empty() && k == key) return true;
  return false;
}

}  // namespace view

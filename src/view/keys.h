// The keys of the window: the menu items' shortcuts, and Escape on the editor overlay. Every
// window hands each of these keys here and runs what comes back through its event sink, so a
// key reaches exactly the handler a click on the item or button reaches.
#pragma once

#include <optional>
#include <string_view>

#include "view/layout.h"
#include "view/names.h"
#include "view/window_port.h"

namespace view {

inline constexpr std::string_view kEscapeKey = "Escape";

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

// What `key` stands for in the window as it is now: a menu item's click while the item and
// its menu are enabled and the item shown, or, while the editor overlay is shown, the click
// of the shown page's Escape button. nullopt: the key means nothing to the window.
inline std::optional<KeyCommand> command_for_key(WindowPort& port, std::string_view key) {
  if (key == kEscapeKey) {
    if (!port.visible(names::kEditorOverlay)) return std::nullopt;
    const std::string_view button = escape_button(port.current_page(names::kEditorPages));
    if (button.empty() || !port.enabled(button)) return std::nullopt;
    return KeyCommand{button, Event::clicked};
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
  std::array<std::string_view, 16> keys{};
  size_t n = 0;
  keys[n++] = kEscapeKey;
  for (const Menu& m : menus())
    for (const MenuItem& item : m.items)
      if (!item.shortcut.empty()) keys[n++] = item.shortcut;
  return keys;  // the unused rest is empty
}

}  // namespace view

/*
 * Builds the Windows menu bar from the layout's menus and keeps each item's enabled, shown,
 * checked and caption state in items_, rebuilding a popup from that state when a change cannot be
 * made in place. menus_ holds bar menus and submenus together, linked to items_ by index both
 * ways, and every lookup goes by item_name.
 */
#include "win32/menu_bar.h"

#include <string>

#include "view/keys.h"
#include "win32/text.h"

namespace win32 {

namespace {

// An id is the item's index plus this, so the third item gets 1002 and 0 stays free to mean no
// command.
constexpr UINT kFirstItemId = 1000;

// Layout captions are shown as they stand; a replacement caption has each '&' doubled, so "R&D"
// shows as written rather than underlining the D.
std::wstring shown_text(const view::MenuItem& item, const std::string& caption) {
  std::wstring text;
  if (caption.empty()) {
    text = wide_of_utf8(item.caption);
  } else {
    // A tool's name may hold '&', which would mark the next letter as the item's key.
    for (wchar_t c : wide_of_utf8(caption)) {
      if (c == L'&') text += L'&';
      text += c;
    }
  }
  // After a tab: the menu sets the keys in a column of their own.
  if (!item.shortcut.empty()) text += L"\t" + wide_of_utf8(view::key_caption(item.shortcut));
  return text;
}

}  // namespace

// Each bar menu is pushed before the submenus its items open, so menus_ interleaves the two; the
// popups are filled only once every item exists.
MenuBar::MenuBar() {
  bar_ = CreateMenu();
  for (const view::Menu& m : view::menus()) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                wide_of_utf8(view::menu_bar_caption(m)).c_str());
    menus_.push_back({&m, popup});
    add_items(static_cast<int>(menus_.size()) - 1, m.items);
  }
  for (size_t i = 0; i < menus_.size(); ++i) rebuild_menu(static_cast<int>(i));
}

// Depth-first: an item is pushed before the items of its submenu, so the submenu's ids follow its
// opener's.
void MenuBar::add_items(int menu, std::span<const view::MenuItem> items) {
  for (const view::MenuItem& item : items) {
    const int index = static_cast<int>(items_.size());
    items_.push_back({&item, menu, kFirstItemId + static_cast<UINT>(index)});
    if (item.submenu.empty()) continue;
    // A submenu is a menu of its own, off the bar, opened by its item.
    menus_.push_back({nullptr, CreatePopupMenu()});
    const int submenu = static_cast<int>(menus_.size()) - 1;
    items_[index].submenu = submenu;
    menus_[submenu].opened_by = index;
    add_items(submenu, item.submenu);
  }
}

// Walks up through the items that open each enclosing submenu until it reaches a bar menu, whose
// own flag decides.
bool MenuBar::reachable(const Item& item) const {
  if (!item.enabled || !item.visible) return false;
  const Menu& m = menus_[item.menu];
  return m.opened_by < 0 ? m.enabled : reachable(items_[m.opened_by]);
}

void MenuBar::rebuild_menu(int menu) {
  HMENU popup = menus_[menu].handle;
  // Removed, not deleted: deleting an item that opens a submenu would destroy the submenu.
  while (GetMenuItemCount(popup) > 0) RemoveMenu(popup, 0, MF_BYPOSITION);
  // A separator stands only between shown items: never first, last or twice in a row.
  bool separate = false;
  // Scans every item to keep the layout's order: items [-, A, -, -, B, -] give A, one separator,
  // B.
  for (const Item& item : items_) {
    if (item.menu != menu || !item.visible) continue;
    if (item.entry->caption == "-") {
      separate = GetMenuItemCount(popup) > 0;
      continue;
    }
    if (separate) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    separate = false;
    if (item.submenu >= 0)
      AppendMenuW(popup, MF_POPUP | MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                  reinterpret_cast<UINT_PTR>(menus_[item.submenu].handle),
                  shown_text(*item.entry, item.text).c_str());
    else
      AppendMenuW(popup,
                  MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED) |
                      (item.checked ? MF_CHECKED : MF_UNCHECKED),
                  item.id, shown_text(*item.entry, item.text).c_str());
  }
}

bool MenuBar::menu_enabled(std::string_view caption) const {
  for (const Menu& m : menus_)
    if (m.entry && m.entry->caption == caption) return m.enabled;
  for (const Item& item : items_)
    if (view::item_name(*item.entry) == caption) return item.enabled;
  return false;
}

void MenuBar::set_menu_enabled(std::string_view caption, bool enabled, HWND window) {
  // The bar holds the menus alone: a submenu, kept among them, takes no place on it.
  UINT on_bar = 0;
  // on_bar counts only the bar menus before the match, so with menus_ holding [File, a submenu,
  // Edit], Edit sits at position 1.
  for (Menu& m : menus_) {
    if (!m.entry) continue;
    if (m.entry->caption != caption) {
      ++on_bar;
      continue;
    }
    m.enabled = enabled;
    EnableMenuItem(bar_, on_bar, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    if (window) DrawMenuBar(window);
    return;
  }
  for (Item& item : items_) {
    if (view::item_name(*item.entry) != caption) continue;
    item.enabled = enabled;
    // While the item is hidden its menu lacks it and the call finds nothing; the flag is applied
    // when the menu is next rebuilt.
    if (item.submenu >= 0)
      rebuild_menu(item.menu);  // an item opening a submenu has no command to address
    else
      EnableMenuItem(menus_[item.menu].handle, item.id,
                     MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    return;
  }
}

bool MenuBar::item_visible(std::string_view caption) const {
  for (const Item& item : items_)
    if (view::item_name(*item.entry) == caption) return item.visible;
  return false;
}

// Every item with the name changes, not only the first; unchanged ones are skipped so no menu is
// rebuilt for nothing.
void MenuBar::set_item_visible(std::string_view caption, bool visible) {
  for (Item& item : items_) {
    if (view::item_name(*item.entry) != caption || item.visible == visible) continue;
    item.visible = visible;
    rebuild_menu(item.menu);
  }
}

bool MenuBar::item_checked(std::string_view caption) const {
  for (const Item& item : items_)
    if (view::item_name(*item.entry) == caption) return item.checked;
  return false;
}

void MenuBar::set_item_checked(std::string_view caption, bool checked) {
  for (Item& item : items_) {
    if (view::item_name(*item.entry) != caption) continue;
    item.checked = checked;
    // A hidden item gets its check on the next rebuild, from this flag.
    CheckMenuItem(menus_[item.menu].handle, item.id,
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

std::string MenuBar::item_text(std::string_view caption) const {
  for (const Item& item : items_)
    if (view::item_name(*item.entry) == caption)
      return item.text.empty() ? std::string(item.entry->caption) : item.text;
  return {};
}

void MenuBar::set_item_text(std::string_view caption, std::string_view utf8) {
  for (Item& item : items_) {
    // An empty replacement brings back the layout's caption, since shown_text falls back to it.
    if (view::item_name(*item.entry) != caption || item.text == utf8) continue;
    item.text = std::string(utf8);
    rebuild_menu(item.menu);
  }
}

UINT MenuBar::item_id(std::string_view caption) const {
  for (const Item& item : items_)
    if (view::item_name(*item.entry) == caption) return item.id;
  return 0;
}

std::string_view MenuBar::reachable_item(UINT id) const {
  for (const Item& item : items_)
    if (item.id == id && item.submenu < 0 && reachable(item)) return view::item_name(*item.entry);
  return {};
}

// Only bar menus can be shown this way; a submenu or unknown caption gives "".
std::string_view MenuBar::popup(std::string_view caption, HWND window, const POINT* where) {
  for (const Menu& m : menus_) {
    if (!m.entry || m.entry->caption != caption) continue;
    POINT at{};
    if (where)
      at = *where;
    else
      GetCursorPos(&at);
    // Without the window in front, the menu would not close on a click elsewhere.
    SetForegroundWindow(window);
    // TPM_RETURNCMD hands back the chosen id, 0 when dismissed, instead of sending the window a
    // command.
    const UINT id = static_cast<UINT>(TrackPopupMenu(
        m.handle, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr));
    // The posted empty message lets the window's thread move on after the menu, so the next popup
    // menu does not close at once.
    PostMessageW(window, WM_NULL, 0, 0);
    // Checks only the item's own flags, not its menu's, unlike reachable_item.
    for (const Item& item : items_)
      if (id != 0 && item.id == id && item.submenu < 0 && item.enabled && item.visible)
        return view::item_name(*item.entry);
    return {};
  }
  return {};
}

}  // namespace win32

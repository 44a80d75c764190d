// The menu bar with the layout's menus, their items enabled and shown by name (item_name), each
// item's key after a tab as desktop menus show it. Windows menus cannot hide an item: a menu is
// made again from the items shown.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "view/layout.h"

namespace win32 {

class MenuBar {
 public:
  MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // The bar, for the window it is made with (which destroys it).
  HMENU handle() const { return bar_; }

  // Menus and their items, by caption.
  bool menu_enabled(std::string_view caption) const;
  // `window` redraws its bar.
  void set_menu_enabled(std::string_view caption, bool enabled, HWND window);
  bool item_visible(std::string_view caption) const;
  void set_item_visible(std::string_view caption, bool visible);
  bool item_checked(std::string_view caption) const;
  void set_item_checked(std::string_view caption, bool checked);
  // An item's caption (UTF-8) in place of the layout's; "" for the layout's again.
  std::string item_text(std::string_view caption) const;
  void set_item_text(std::string_view caption, std::string_view utf8);
  // The command identifier of an item, 0 for none.
  UINT item_id(std::string_view caption) const;

  // The item a menu command stands for, when the user could reach it (enabled and shown, in
  // an enabled menu); "" otherwise.
  std::string_view reachable_item(UINT id) const;
  // Shows a menu over `window` at `at` (screen coordinates; the cursor when null); the caption
  // of the item chosen, "" for none.
  std::string_view popup(std::string_view caption, HWND window, const POINT* at = nullptr);

 private:
  struct Menu {
    const view::Menu* entry;  // nullptr for a submenu
    HMENU handle;
    bool enabled = true;
    int opened_by = -1;  // a submenu: the index of its item in items_
  };
  struct Item {
    const view::MenuItem* entry;
    int menu;  // index into menus_
    UINT id;
    bool enabled = true, visible = true, checked = false;
    std::string text{};  // UTF-8, in place of the layout's caption when not empty
    int submenu = -1;    // the index in menus_ of the submenu it opens
  };
  void add_items(int menu, std::span<const view::MenuItem> items);
  // Enabled and shown, and so is every item and menu on the way to it.
  bool reachable(const Item& item) const;
  void rebuild_menu(int menu);

  HMENU bar_ = nullptr;
  std::vector<Menu> menus_;
  std::vector<Item> items_;
};

}  // namespace win32

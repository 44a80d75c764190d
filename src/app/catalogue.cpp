#include "app/catalogue.h"

#include <span>
#include <string>

#include "view/layout.h"

namespace app {

namespace {

// The rows of the submenus 移动到 and 复制到 are the categories, each named as transfer_item
// names it: "移动到/<label>".
constexpr bool rows_are_the_catalogue(std::string_view item, std::span<const view::MenuItem> rows) {
  if (rows.size() != kCatalogue.size()) return false;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    const std::string_view name = view::item_name(rows[i]);
    // "移动到/<label>", compared piece by piece: no string is built in a constant expression.
    if (rows[i].caption != kCatalogue[i].label || !name.starts_with(item) ||
        name.substr(item.size()).size() != kCatalogue[i].label.size() + 1 ||
        name[item.size()] != '/' || name.substr(item.size() + 1) != kCatalogue[i].label)
      return false;
  }
  return true;
}
// Found by name, without comparing addresses: a sanitizer build cannot in a constant expression.
constexpr bool submenu_is_the_catalogue(std::string_view item) {
  for (const view::Menu& menu : view::menus())
    for (const view::MenuItem& opener : menu.items)
      if (view::item_name(opener) == item) return rows_are_the_catalogue(item, opener.submenu);
  return false;
}
static_assert(submenu_is_the_catalogue("移动到") && submenu_is_the_catalogue("复制到"));

}  // namespace

std::string transfer_item(std::string_view submenu, const Category& category) {
  return std::string(submenu) + "/" + std::string(category.label);
}

int category_row(std::string_view base_name) {
  for (size_t i = 0; i < kCatalogue.size(); ++i)
    if (kCatalogue[i].base_name == base_name) return static_cast<int>(i);
  return -1;
}

std::string category_label(std::string_view base_name) {
  const int row = category_row(base_name);
  return std::string(row < 0 ? base_name : kCatalogue[static_cast<size_t>(row)].label);
}

}  // namespace app

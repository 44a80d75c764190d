#include "app/catalogue.h"

#include "view/layout.h"

namespace app {

namespace {

// The labels are the layout's: the items of the menu 分类 and the rows of 组合框1.
constexpr bool labels_are_the_layouts() {
  const view::Menu* menu = view::find_menu("分类");
  const view::Control* combo = view::find_control("组合框1");
  if (!menu || !combo || menu->items.size() != kCatalogue.size() ||
      combo->items.size() != kCatalogue.size())
    return false;
  for (size_t i = 0; i < kCatalogue.size(); ++i)
    if (menu->items[i].caption != kCatalogue[i].label ||
        combo->items[i].caption != kCatalogue[i].label)
      return false;
  return true;
}
static_assert(labels_are_the_layouts());

}  // namespace

int category_row(std::string_view base_name) {
  for (size_t i = 0; i < kCatalogue.size(); ++i)
    if (kCatalogue[i].base_name == base_name) return static_cast<int>(i);
  return -1;
}

}  // namespace app

// The layout description as every window reads it, and the fake window holding the logic to
// the layout's names.
#include "view/layout.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <span>

#include "fake_window.h"
#include "view/keys.h"
#include "view/window_port.h"

namespace {

// A window is built in one pass: every parent stands before its children, and no two
// controls, menus or items share a name, since every window finds them by it.
TEST(Layout, NamesAreUniqueAndParentsComeFirst) {
  std::set<std::string_view> seen;
  for (const view::Control& c : view::controls()) {
    EXPECT_TRUE(c.parent.empty() || seen.count(c.parent)) << c.name << " before " << c.parent;
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
  }
  std::function<void(std::span<const view::MenuItem>)> items =
      [&](std::span<const view::MenuItem> of) {
        for (const view::MenuItem& item : of) {
          if (item.caption != "-") {
            EXPECT_TRUE(seen.insert(view::item_name(item)).second) << view::item_name(item);
          }
          items(item.submenu);
        }
      };
  for (const view::Menu& m : view::menus()) {
    EXPECT_TRUE(seen.insert(m.caption).second) << m.caption;
    items(m.items);
  }
}

TEST(Layout, EachPanelOfTheTabContainerHasItsOwnPage) {
  std::set<int> pages;
  for (const view::Control& c : view::controls()) {
    const view::Control* parent = view::find_control(c.parent);
    if (!parent || parent->kind != view::Kind::tab_container) continue;
    EXPECT_EQ(c.kind, view::Kind::panel) << c.name;
    EXPECT_TRUE(pages.insert(c.page).second) << c.name;
  }
  EXPECT_EQ(pages, (std::set<int>{0, 1, 2}));
}

// Escape clicks a button of the shown panel itself, and every shortcut is one item's.
TEST(Layout, KeysNameButtonsOfTheirPanelsAndOneItemEach) {
  for (int page : {0, 1, 2}) {
    const view::Control* button = view::find_control(view::escape_button(page));
    ASSERT_NE(button, nullptr) << page;
    EXPECT_EQ(button->kind, view::Kind::flat_button);
    EXPECT_EQ(view::find_control(button->parent)->page, page);
  }
  std::set<std::string_view> keys;
  for (std::string_view key : view::window_keys())
    if (!key.empty()) {
      EXPECT_TRUE(keys.insert(key).second) << key;
    }
  EXPECT_EQ(keys, (std::set<std::string_view>{"Escape", "Ctrl+N", "Ctrl+F", "Ctrl+Z", "Ctrl+Y",
                                              "Enter", "Delete", "Ctrl+Up", "Ctrl+Down",
                                              "Ctrl+Home", "Ctrl+End", "F2"}));
  // Each panel's Enter is one of its own buttons.
  for (std::string_view panel : {"外形框2", "外形框3", "外形框6"}) {
    const view::Control* button = view::find_control(view::find_control(panel)->enter);
    ASSERT_NE(button, nullptr) << panel;
    EXPECT_EQ(button->kind, view::Kind::flat_button);
    EXPECT_EQ(button->parent, panel);
  }
}

// A misspelt name, or a name of another kind, fails the test instead of doing nothing.
TEST(FakeWindow, FailsOnANameTheLayoutLacks) {
  app_test::FakeWindow window;
  EXPECT_NONFATAL_FAILURE(window.set_text("修改_工具明", "x"),
                          "the layout has no text control named \"修改_工具明\"");
  EXPECT_NONFATAL_FAILURE(window.append_row("组合框1", {}), "the layout has no list named");
  EXPECT_NONFATAL_FAILURE(window.set_menu_enabled("编辑器", false), "no menu or menu item");
  EXPECT_NONFATAL_FAILURE(window.set_menu_item_visible("编辑", false), "no menu item named");
  EXPECT_NONFATAL_FAILURE(window.set_dialog_filter("通用对话框3", ""), "no file dialog");
  // The layout's own names pass.
  window.set_text("修改_工具名", "x");
  window.set_menu_enabled("编辑", false);
  window.set_menu_enabled("添加工具", false);
  window.set_timer_interval("时钟1", 1000);
}

}  // namespace

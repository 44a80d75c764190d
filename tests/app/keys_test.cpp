// The window's keys through the fake window: each reaches the handler of its menu item or of
// the shown panel's cancel button, and nothing while that item or button is out of reach.
#include "view/keys.h"

#include <gtest/gtest.h>

#include <functional>

#include "panels_fixture.h"

namespace app_test {
namespace {

using view::MessageAnswer;
using view::MessageIcon;

class KeysTest : public PanelsTest {
 protected:
  void start(const std::vector<Tool>& tools) { start_with(tools); }
  std::vector<std::string> names() { return window.column("超级列表框1", 0); }
};

// Each shortcut is its item's: a key does what a click on the item does.
TEST_F(KeysTest, ShortcutsRunTheirMenuItems) {
  start({sample_tool("甲"), sample_tool("乙"), sample_tool("丙")});
  window.select_row("超级列表框1", 1);
  ASSERT_TRUE(window.press("Ctrl+Up"));
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "甲", "丙"}));
  EXPECT_EQ(window.selected_row("超级列表框1"), 0);
  ASSERT_TRUE(window.press("Ctrl+Down"));
  ASSERT_TRUE(window.press("Ctrl+Down"));
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙", "乙"}));
  EXPECT_EQ(window.selected_row("超级列表框1"), 2);
  ASSERT_TRUE(window.press("Ctrl+Down"));  // the bottom row: the item's own refusal
  EXPECT_EQ(window.message_texts(), (std::vector<std::string>{"都TM在最底下了还下移个锤子。"}));

  // Delete asks first, as the item does.
  window.messages.clear();
  window.answers = {MessageAnswer::no, MessageAnswer::yes};
  ASSERT_TRUE(window.press("Delete"));
  EXPECT_EQ(tools().size(), 3u);
  ASSERT_TRUE(window.press("Delete"));
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙"}));
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{"是否确定删除“乙”？", "是否确定删除“乙”？"}));

  // Enter opens the selected row; Ctrl+N shows the hint, then the add panel.
  window.messages.clear();
  window.select_row("超级列表框1", 1);
  ASSERT_TRUE(window.press("Enter"));
  EXPECT_TRUE(window.visible("外形框1"));
  EXPECT_EQ(window.current_page("选择夹1"), 0);
  EXPECT_EQ(text("修改_工具名"), "丙");
  ASSERT_TRUE(window.press("Escape"));
  ASSERT_TRUE(window.press("Ctrl+N"));
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{"您可以直接拖文件到本窗口来添加工具。"}));
  EXPECT_EQ(window.current_page("选择夹1"), 1);
  EXPECT_TRUE(window.visible("外形框1"));
}

// Escape is the shown page's 取消 or ×: the add and view panels close, the rename panel goes
// back to the view panel; with no panel shown it means nothing.
TEST_F(KeysTest, EscapeClosesTheShownPanelAsItsCancelDoes) {
  start({sample_tool("甲")});
  EXPECT_FALSE(window.press("Escape"));

  shell->hooks().open_add_panel({});
  ASSERT_TRUE(window.press("Escape"));
  EXPECT_FALSE(window.visible("外形框1"));
  EXPECT_TRUE(window.menu_enabled("添加工具"));
  EXPECT_TRUE(window.menu_enabled("编辑"));

  window.select_row("超级列表框1", 0);
  click("修改");
  dispatch("标签6", view::Event::double_clicked);
  ASSERT_EQ(window.current_page("选择夹1"), 2);
  ASSERT_TRUE(window.press("Escape"));
  EXPECT_EQ(window.current_page("选择夹1"), 0);
  EXPECT_TRUE(window.visible("外形框1"));
  ASSERT_TRUE(window.press("Escape"));
  EXPECT_FALSE(window.visible("外形框1"));
  EXPECT_EQ(window.focused, "超级列表框1");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
}

// While a panel is open its menus are disabled, so no menu shortcut submits, reopens or
// changes anything; Enter in one of its edit boxes submits the panel itself.
TEST_F(KeysTest, InAPanelOnlyEnterSubmitsItAndNoMenuKeyActs) {
  start({sample_tool("甲"), sample_tool("乙")});
  window.select_row("超级列表框1", 0);
  click("修改");
  type("修改_工具名", "改过");
  window.set_focus("修改_目录");
  for (const char* key : {"Delete", "Ctrl+Up", "Ctrl+Down", "Ctrl+N"})
    EXPECT_FALSE(window.press(key)) << key;
  EXPECT_TRUE(window.visible("外形框1"));
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(tools()[0].name, "甲");
  ASSERT_TRUE(window.press("Enter"));
  EXPECT_FALSE(window.visible("外形框1"));
  EXPECT_EQ(tools()[0].name, "改过");

  shell->hooks().open_add_panel(write_file(box.dir(), "a.exe", "x"));
  window.set_focus("添加_目录");
  ASSERT_TRUE(window.press("Enter"));
  EXPECT_EQ(window.message_texts(), (std::vector<std::string>{"成功加入~"}));
  EXPECT_EQ(tools().size(), 3u);
  // The popup hides 添加工具, and with it its key.
  window.set_menu_item_visible("添加工具", false);
  EXPECT_FALSE(window.press("Ctrl+N"));
}

// The keyboard is in the list from the start, and in the first edit box of every panel
// however it opened: the menu, its key, a drop, "...", a double-click, F2; closing gives it
// back to the list.
TEST_F(KeysTest, EachWayOfOpeningAPanelPutsTheKeyboardInItsFirstEditBox) {
  start({sample_tool("甲")});
  EXPECT_EQ(window.focused, "超级列表框1");
  const std::string exe = write_file(box.dir(), "a.exe", "x");
  struct Way {
    const char* name;
    std::function<void()> open;
    const char* focused;
  };
  const Way ways[] = {
      {"Ctrl+N", [&] { window.press("Ctrl+N"); }, "添加_工具名"},
      {"添加工具", [&] { click("添加工具"); }, "添加_工具名"},
      {"drop", [&] { shell->hooks().open_add_panel(exe); }, "添加_工具名"},
      {"...",
       [&] {
         shell->hooks().open_add_panel({});
         window.set_focus("超级按钮1");
         window.chosen_files.push_back(exe);
         click("超级按钮1");
       },
       "添加_工具名"},
      {"double-click", [&] { dispatch("超级列表框1", view::Event::double_clicked); },
       "修改_工具名"},
      {"Enter", [&] { window.press("Enter"); }, "修改_工具名"},
      {"F2",
       [&] {
         click("修改");
         window.set_focus("保存修改按钮");
         window.press("F2");
       },
       "修改_工具箱内显示的工具名"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    window.select_row("超级列表框1", 0);
    window.set_focus("超级列表框1");
    way.open();
    EXPECT_TRUE(window.visible("外形框1"));
    EXPECT_EQ(window.focused, way.focused);
    ASSERT_TRUE(window.press("Escape"));
    if (window.visible("外形框1")) {
      ASSERT_TRUE(window.press("Escape"));  // rename, then view
    }
    EXPECT_EQ(window.focused, "超级列表框1");
  }
}

}  // namespace
}  // namespace app_test

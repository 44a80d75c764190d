// The keyboard as every window moves it: Tab in reading order round the shown panel, Enter
// submitting a panel from its edit boxes, the keys' captions in the menus.
#include "view/focus.h"

#include <gtest/gtest.h>

#include "fake_window.h"
#include "view/keys.h"

namespace {

using Names = std::vector<std::string_view>;

TEST(Focus, EachPanelInReadingOrder) {
  EXPECT_EQ(view::tab_order("外形框3"),
            (Names{"关闭按钮_查看修改1", "添加_工具名", "组合框1", "添加_说明", "添加_路径",
                   "超级按钮1", "添加_目录", "动画框2", "一键提取图标按钮_添加",
                   "取消按钮_查看修改2", "取消按钮_查看修改3", "保存修改按钮1"}));
  EXPECT_EQ(view::tab_order("外形框2"),
            (Names{"关闭按钮_查看修改", "修改_工具名", "修改_说明", "修改_路径", "超级按钮2",
                   "修改_目录", "动画框1", "一键提取图标按钮", "取消按钮_查看修改1",
                   "取消按钮_查看修改", "保存修改按钮"}));
  EXPECT_EQ(view::tab_order("外形框6"), (Names{"关闭按钮_查看修改2", "修改_工具箱内显示的工具名",
                                               "修改后的工具名预览编辑框", "保存修改按钮2"}));
  EXPECT_EQ(view::first_edit("外形框3"), "添加_工具名");
  EXPECT_EQ(view::first_edit("外形框6"), "修改_工具箱内显示的工具名");
}

TEST(Focus, TabGoesRoundTheShownPanelAndNeverLeavesIt) {
  app_test::FakeWindow window;
  window.hidden = {"外形框1", "外形框4"};
  // No panel: the list is the one stop.
  EXPECT_EQ(view::next_focus(window, "超级列表框1", false), "超级列表框1");

  window.hidden.erase("外形框1");
  window.pages["选择夹1"] = 1;
  EXPECT_EQ(view::next_focus(window, "添加_工具名", false), "组合框1");
  EXPECT_EQ(view::next_focus(window, "保存修改按钮1", false), "关闭按钮_查看修改1");
  EXPECT_EQ(view::next_focus(window, "关闭按钮_查看修改1", true), "保存修改按钮1");
  // From the hidden list, or anything outside the panel: its first control (its last
  // backwards).
  EXPECT_EQ(view::next_focus(window, "超级列表框1", false), "关闭按钮_查看修改1");
  EXPECT_EQ(view::next_focus(window, "修改_工具名", true), "保存修改按钮1");
  // A disabled control is passed over.
  window.disabled.insert("超级按钮1");
  EXPECT_EQ(view::next_focus(window, "添加_路径", false), "添加_目录");
  // Round and round, always in the panel.
  std::string_view at = "添加_工具名";
  for (int i = 0; i < 30; ++i) {
    at = view::next_focus(window, at, i % 3 == 0);
    EXPECT_EQ(view::panel_of(at), "外形框3") << at;
  }
}

// Enter in a one-line edit box submits the shown panel; on a button it clicks that button;
// the preview and a disabled submit take nothing. F2 is the view panel title's double-click.
TEST(Focus, EnterSubmitsThePanelFromItsEditBoxes) {
  app_test::FakeWindow window;
  window.hidden = {"外形框4"};
  window.pages["选择夹1"] = 0;
  struct Case {
    int page;
    const char* focused;
    const char* clicked;  // "" for nothing
  };
  const Case cases[] = {
      {0, "修改_目录", "保存修改按钮"},
      {0, "修改_工具名", "保存修改按钮"},
      {1, "添加_说明", "保存修改按钮1"},
      {2, "修改_工具箱内显示的工具名", "保存修改按钮2"},
      {2, "修改后的工具名预览编辑框", ""},
      {0, "取消按钮_查看修改", "取消按钮_查看修改"},
      {1, "组合框1", ""},
      {1, "动画框2", ""},
      {0, "添加_说明", ""},  // another panel's box
  };
  for (const Case& c : cases) {
    window.pages["选择夹1"] = c.page;
    const std::optional<view::KeyCommand> command =
        view::command_for_key(window, "Enter", c.focused);
    EXPECT_EQ(command ? command->control : "", std::string_view(c.clicked)) << c.focused;
  }
  window.pages["选择夹1"] = 1;
  window.disabled.insert("保存修改按钮1");
  EXPECT_FALSE(view::command_for_key(window, "Enter", "添加_说明"));

  window.pages["选择夹1"] = 0;
  const std::optional<view::KeyCommand> f2 = view::command_for_key(window, "F2", "修改_说明");
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->control, "标签6");
  EXPECT_EQ(f2->event, view::Event::double_clicked);
  window.pages["选择夹1"] = 1;
  EXPECT_FALSE(view::command_for_key(window, "F2", "添加_说明"));
}

TEST(Focus, KeyCaptionsAsWindowsMenusShowThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+N", "Ctrl+N"},       {"Enter", "Enter"}, {"Delete", "Del"}, {"Ctrl+Up", "Ctrl+Up"},
      {"Ctrl+Down", "Ctrl+Down"}, {"Escape", "Esc"},  {"F2", "F2"}};
  for (const auto& [key, caption] : cases) EXPECT_EQ(view::key_caption(key), caption) << key;
}

}  // namespace

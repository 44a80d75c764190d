// What a screen reader reads of the layout's controls, and the keys of the icon slots.
#include "view/access.h"

#include <gtest/gtest.h>

#include "view/keys.h"

namespace {

TEST(Access, EveryControlThatTakesTheKeyboardHasAName) {
  // Each pair is a control and the name a screen reader should hear; an empty expected name means
  // accessible_name gives none of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"超级列表框1", "工具列表"},
      {"修改_工具名", "工具名"},
      {"添加_工具名", "工具名"},  // its label ends in an ASCII colon
      {"修改_说明", "说明"},
      {"添加_路径", "路径"},
      {"修改_目录", "目录"},
      {"组合框1", "分类"},
      {"修改_工具箱内显示的工具名", "工具名"},
      {"修改后的工具名预览编辑框", "修改后的工具名预览"},
      {"动画框1", "图标"},
      {"关闭按钮_查看修改", "关闭"},
      {"超级按钮1", "浏览…"},
      {"一键提取图标按钮", "一键提取文件图标"},
      {"外形框3", "添加工具"},
      {"保存修改按钮", ""},  // read from its caption
  };
  for (const auto& [control, name] : cases)
    EXPECT_EQ(view::accessible_name(control), name) << control;

  for (const view::Control& c : view::controls()) {
    // Only controls that take the keyboard are checked.
    if (!view::takes_focus(c)) continue;
    // A flat button with a caption passes without a name of its own, since its caption is read in
    // its place.
    const bool captioned = c.kind == view::Kind::flat_button && !c.caption.empty();
    EXPECT_TRUE(captioned || !view::accessible_name(c).empty()) << c.name;
  }
  // slot_name counts from 0, so slot 2 is the third and largest slot, and 3 lies past the last and
  // gives an empty name.
  EXPECT_EQ(view::slot_name(0), "32 像素图标");
  EXPECT_EQ(view::slot_name(2), "48 像素图标");
  EXPECT_EQ(view::slot_name(3), "");
}

TEST(Access, MenusShowTheirAccessKeysAndTheSlotsTakeTheirKeys) {
  // The letter after & in each caption is the menu's access key.
  EXPECT_EQ(view::menu_bar_caption(view::menus()[0]), "分类(&C)");
  EXPECT_EQ(view::menu_bar_caption(view::menus()[1]), "编辑(&E)");
  EXPECT_EQ(view::menu_bar_caption(view::menus()[2]), "帮助(&H)");
  EXPECT_EQ(view::slot_event_for_key("Enter"), view::Event::slot_double_clicked);
  EXPECT_EQ(view::slot_event_for_key("Space"), view::Event::slot_double_clicked);
  EXPECT_EQ(view::slot_event_for_key("Delete"), view::Event::slot_cleared);
  EXPECT_EQ(view::slot_event_for_key("Shift+F10"), view::Event::slot_right_pressed);
  // A key with no slot meaning gives nullopt rather than a slot event.
  EXPECT_EQ(view::slot_event_for_key("Tab"), std::nullopt);
}

}  // namespace

// The Qt window for a screen reader and for the keyboard alone: every control's accessible
// name and role, a missing program said in words, Tab round each panel through the icon
// slots and never onto the list, the focus colour of edit boxes and buttons, access keys, and
// high contrast.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "ui/widgets.h"
#include "view/access.h"
#include "view/focus.h"
#include "view/names.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;
namespace names = view::names;

TEST_F(AccessWindowTest, EveryControlReadsItsNameAndRole) {
  const std::pair<view::Kind, QAccessible::Role> roles[] = {
      {view::Kind::edit, QAccessible::EditableText},
      {view::Kind::combo, QAccessible::ComboBox},
      {view::Kind::flat_button, QAccessible::Button},
      {view::Kind::animation_box, QAccessible::Grouping},
      {view::Kind::list_view, QAccessible::Tree},
      {view::Kind::panel, QAccessible::Grouping},
      {view::Kind::label, QAccessible::StaticText},
  };
  for (const view::Control& c : view::controls()) {
    for (const auto& [kind, role] : roles) {
      if (c.kind != kind) continue;
      QAccessibleInterface* r = reader(widget(c.name));
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_EQ(r->role(), role) << c.name;
      const std::string name = view::accessible_name(c);
      if (!name.empty()) {
        EXPECT_EQ(r->text(QAccessible::Name), q(name)) << c.name;
      }
      if (view::takes_focus(c)) {
        EXPECT_FALSE(r->text(QAccessible::Name).isEmpty()) << c.name;
      }
    }
  }
  const std::pair<const char*, const char*> spoken[] = {
      {"修改_工具名", "工具名"},
      {"添加_说明", "说明"},
      {"组合框1", "分类"},
      {"超级列表框1", "工具列表"},
      {"关闭按钮_查看修改", "关闭"},
      {"超级按钮2", "浏览…"},
      {"一键提取图标按钮", "一键提取文件图标"},
      {"保存修改按钮", "保存修改"},
  };
  for (const auto& [control, name] : spoken)
    EXPECT_EQ(reader(widget(control))->text(QAccessible::Name), q(name)) << control;

  // An edit box is labelled by the label before it.
  const auto labels = reader(widget("修改_说明"))->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->object(), widget("标签3"));

  // A row whose program is missing says so, not by colour alone.
  QAccessibleTableInterface* rows = reader(window.tool_list())->tableInterface();
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(
      rows->cellAt(1, 0)->text(QAccessible::Description).startsWith(q("找不到这个工具的程序：")));
  EXPECT_TRUE(rows->cellAt(0, 0)->text(QAccessible::Description).isEmpty());

  // Each icon slot by its size, with its state.
  auto* slots_box = qobject_cast<ui::AnimationBox*>(widget(names::kViewSlots));
  ASSERT_EQ(slots_box->slot_count(), 3);
  for (int slot = 0; slot < 3; ++slot) {
    QAccessibleInterface* r = reader(slots_box->slot_label(slot));
    EXPECT_EQ(r->role(), QAccessible::Graphic);
    EXPECT_EQ(r->text(QAccessible::Name), q(view::slot_name(slot)));
    EXPECT_EQ(r->text(QAccessible::Description), q("空"));
  }
  port.select_row(names::kToolList, 0);
  choose_menu_item(names::kItemModify);
  EXPECT_EQ(reader(slots_box->slot_label(2))->text(QAccessible::Name), q("48 像素图标"));
  EXPECT_EQ(reader(slots_box->slot_label(2))->text(QAccessible::Description), q("已设置"));
}

// Tab and Shift+Tab go round the shown panel in its reading order, through the icon slots
// and never onto the list under it; on the slots Delete clears the chosen one.
TEST_F(AccessWindowTest, TabGoesRoundEachPanelThroughTheSlotsNeverTheList) {
  struct Way {
    const char* name;
    std::function<void()> open;
    std::string_view panel;
  };
  const Way ways[] = {
      {"Ctrl+N", [&] { key(Qt::Key_N, Qt::ControlModifier); }, names::kAddPanel},
      {"Enter", [&] { key(Qt::Key_Return); }, names::kViewPanel},
      {"F2",
       [&] {
         key(Qt::Key_Return);
         key(Qt::Key_F2);
       },
       names::kRenamePanel},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    widget(names::kToolList)->setFocus();
    port.select_row(names::kToolList, 0);
    way.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_FALSE(widget(names::kEditorOverlay)->isHidden());
    ASSERT_EQ(focused(), q(view::first_edit(way.panel)));
    const std::vector<std::string_view> order = view::tab_order(way.panel);
    const size_t first =
        std::find(order.begin(), order.end(), view::first_edit(way.panel)) - order.begin();
    for (size_t step = 1; step <= order.size(); ++step) {
      key(Qt::Key_Tab);
      EXPECT_EQ(focused(), q(order[(first + step) % order.size()]));
    }
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), q(order[(first + order.size() - 1) % order.size()]));
    key(Qt::Key_Escape);
    if (!widget(names::kEditorOverlay)->isHidden()) key(Qt::Key_Escape);
    EXPECT_TRUE(widget(names::kEditorOverlay)->isHidden());
  }

  port.select_row(names::kToolList, 0);
  widget(names::kToolList)->setFocus();
  key(Qt::Key_Return);
  widget(names::kViewSlots)->setFocus();
  key(Qt::Key_Right);
  key(Qt::Key_Delete);
  auto* slots_box = qobject_cast<ui::AnimationBox*>(widget(names::kViewSlots));
  EXPECT_EQ(reader(slots_box->slot_label(1))->text(QAccessible::Description), q("空"));
  EXPECT_EQ(reader(slots_box->slot_label(0))->text(QAccessible::Description), q("已设置"));
  EXPECT_EQ(box.read("CPU工具").size(), 2u);  // the menu's 删除 never ran
}

// The row the list's keyboard is on is selected from the start, never only outlined, so
// Enter opens it rather than saying nothing is selected; after a box the list has the
// keyboard back with its row still selected.
TEST_F(AccessWindowTest, TheKeyboardsRowIsSelectedFromTheStartAndAfterABox) {
  EXPECT_EQ(focused(), q(names::kToolList));
  EXPECT_EQ(port.selected_row(names::kToolList), 0);
  key(Qt::Key_Return);
  EXPECT_FALSE(widget(names::kEditorOverlay)->isHidden());
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget(names::kViewName))->text(), q("在"));
  key(Qt::Key_Escape);

  port.select_row(names::kToolList, 1);
  choose_menu_item(names::kItemHelp);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(focused(), q(names::kToolList));
  EXPECT_EQ(port.selected_row(names::kToolList), 1);
}

TEST_F(AccessWindowTest, FocusedEditsShowTheFocusColourAndF10OpensTheMenuBar) {
  port.select_row(names::kToolList, 0);
  choose_menu_item(names::kItemModify);
  QWidget* name = widget(names::kViewName);
  QWidget* path = widget(names::kViewPath);
  name->setFocus();
  EXPECT_EQ(pixel(name, 0, 10), view::layout_data::kFocusLine);
  EXPECT_EQ(pixel(path, 0, 10), view::layout_data::kFrameGrey);
  key(Qt::Key_Escape);

  QWidget* opened = nullptr;
  boxes.on_popup = [&](QMenu* up) { opened = up; };
  key(Qt::Key_F10);
  (void)QTest::qWaitFor([&] { return opened != nullptr; }, 1000);
  EXPECT_EQ(opened, window.menu(q("分类")));
}

// The desktop's high-contrast scheme reaches every control; the layout's colours come back
// with the ordinary scheme.
TEST_F(AccessWindowTest, HighContrastDrawsWithTheDesktopsColours) {
  const QPalette ordinary = QApplication::palette();
  QPalette contrast;
  for (auto [role, colour] : {std::pair{QPalette::Window, 0x000000u},
                              {QPalette::WindowText, 0xFFFFFFu},
                              {QPalette::Base, 0x000000u},
                              {QPalette::Text, 0xFFFFFFu},
                              {QPalette::Button, 0x000000u},
                              {QPalette::ButtonText, 0xFFFF00u},
                              {QPalette::Highlight, 0x00FFFFu},
                              {QPalette::HighlightedText, 0x000000u}})
    contrast.setColor(role, ui::rgb(colour));
  port.select_row(names::kToolList, 0);
  choose_menu_item(names::kItemModify);
  QWidget* edit = widget(names::kViewPath);
  auto* save = qobject_cast<ui::FlatButton*>(widget(names::kViewSave));
  auto* panel = qobject_cast<ui::HolderWidget*>(widget(names::kViewPanel));
  auto check = [&](uint32_t text, uint32_t background, uint32_t line, uint32_t button_text,
                   uint32_t warning) {
    EXPECT_EQ(pixel(edit, 0, 10), line);
    EXPECT_EQ(pixel(edit, 20, 2), background);
    EXPECT_EQ(save->current_colours().text, button_text);
    EXPECT_EQ(panel->fill_colour(), background);
    EXPECT_EQ(window.tool_list()->palette().color(QPalette::Active, QPalette::Text), ui::rgb(text));
    EXPECT_EQ(widget("标签2")->palette().color(QPalette::WindowText), ui::rgb(text));
    EXPECT_EQ(window.tool_list()->topLevelItem(1)->foreground(0).color(), ui::rgb(warning));
  };
  const uint32_t warning = view::layout_data::kRowWarning;
  check(0xC0C0C0, 0x2D2D2D, 0x808080, 0xFFFFFF, warning);
  QApplication::setPalette(contrast);
  QApplication::processEvents();
  check(0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFF00, 0xFFFFFF);
  QApplication::setPalette(ordinary);
  QApplication::processEvents();
  check(0xC0C0C0, 0x2D2D2D, 0x808080, 0xFFFFFF, warning);
}

// A flat button with the keyboard shows it: a line inside its edge in the focus colour.
TEST_F(PanelsWindowTest, AFocusedButtonShowsTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(activate());
  port.select_row("超级列表框1", 0);
  choose_menu_item("修改");
  auto* save = qobject_cast<QPushButton*>(window.widget(q("保存修改按钮")));
  ASSERT_NE(save, nullptr);
  const QColor line = ui::rgb(view::layout_data::kFocusLine);
  EXPECT_NE(save->grab().toImage().pixelColor(1, 1), line);
  save->setFocus();
  EXPECT_EQ(save->grab().toImage().pixelColor(1, 1), line);
  EXPECT_EQ(save->grab().toImage().pixelColor(0, 0), ui::rgb(0x606060));
}

}  // namespace

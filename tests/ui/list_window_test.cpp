// The list and its order in the real window on the offscreen platform: the categories from
// the menu, rows whose program is missing and the filter showing only them, the popup and its
// submenus, a change the host made in place, dragged rows, and the keys that run the list's
// commands, and several rows at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "ui/widgets.h"
#include "window_test_base.h"

namespace {

using namespace ui_test;

// A tool whose program is missing is drawn in the warning colour with its tooltip; the popup's
// submenus grey the open category and copy a tool into another.
TEST_F(WindowTest, BrokenRowsShowAndThePopupsSubmenusCopy) {
  app_test::Tool here = sample_tool("在");
  here.path = "岚澄工具箱目录\\here.exe";
  write_file("here.exe", "MZ");
  box.create("CPU工具", {here, sample_tool("缺")});
  box.create("主板工具", {});
  ASSERT_FALSE(start().has_value());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  for (int c = 0; c < list->columnCount(); ++c) {
    EXPECT_EQ(list->topLevelItem(1)->foreground(c).color(),
              ui::rgb(view::layout_data::kRowWarning));
    EXPECT_TRUE(list->topLevelItem(1)->toolTip(c).startsWith(q("找不到这个工具的程序：")));
    EXPECT_EQ(list->topLevelItem(0)->foreground(c).style(), Qt::NoBrush);
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(c).isEmpty());
  }

  port.select_row("超级列表框1", 0);
  QMenu* popup = nullptr;
  bool open_greyed = false, other_enabled = false;
  BoxAnswers boxes;  // the popup, then the copy's box
  boxes.on_popup = [&](QMenu* up) {
    popup = up;
    open_greyed = !window.action(q("复制到/CPU工具"))->isEnabled();
    other_enabled = window.action(q("复制到/主板工具"))->isEnabled();
    // Chosen in the submenu.
    choose_menu_item("复制到/主板工具");
  };
  emit list->customContextMenuRequested(QPoint(5, 5));
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(open_greyed);
  EXPECT_TRUE(other_enabled);
  EXPECT_EQ(box.read("主板工具"), (std::vector<app_test::Tool>{here}));
}

// 只显示缺少程序的工具 in 编辑 counts the missing tools, shows only them and all again; a
// missing tool's row says so in words, to the eye and to a screen reader.
TEST_F(WindowTest, TheMissingFilterCountsAndShowsOnlyTheMissingTools) {
  write_file("Tools/在.exe", "MZ");
  box.create("CPU工具", {sample_tool("在"), sample_tool("缺"), sample_tool("也在")});
  write_file("Tools/也在.exe", "MZ");
  ASSERT_FALSE(start().has_value());
  QAction* only = window.action(q("只显示缺少程序的工具"));
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->text(), q("只显示缺少程序的工具 (1)"));
  EXPECT_TRUE(only->isEnabled());
  EXPECT_FALSE(only->isChecked());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(1)->text(4), q("缺少程序"));
  EXPECT_EQ(list->topLevelItem(0)->text(4), q("双击查看"));
  EXPECT_TRUE(list->topLevelItem(1)
                  ->data(0, Qt::AccessibleDescriptionRole)
                  .toString()
                  .startsWith(q("找不到这个工具的程序：")));

  choose_menu_item("只显示缺少程序的工具");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), q("缺"));
  EXPECT_TRUE(only->isChecked());
  EXPECT_FALSE(window.action(q("上移"))->isEnabled());

  choose_menu_item("只显示缺少程序的工具");
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_FALSE(only->isChecked());
  EXPECT_TRUE(window.action(q("上移"))->isEnabled());
}

// The selected tool, renamed in place by the host (no record added, the header unchanged),
// shows in the list once the one-second watcher has run, still selected.
TEST_F(WindowTest, TheListFollowsAnInPlaceChangeByTheHost) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  ASSERT_FALSE(start().has_value());
  port.select_row("超级列表框1", 1);
  host_writes("CPU工具", 2, "工具名", "乙改");
  QTreeWidget* list = window.tool_list();
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItem(1)->text(0) == q("乙改"); }, 3000))
      << list->topLevelItem(1)->text(0).toStdString();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(port.selected_row("超级列表框1"), 1);
}

// Several rows picked with the mouse and the keys (a click, Shift+Down, Ctrl+click) and deleted
// with the Delete key after one question; one 撤销 puts them all back. Ctrl+A takes every row.
TEST_F(WindowTest, SeveralRowsPickedWithCtrlAndShiftGoWithOneDeleteAndComeBackWithOneUndo) {
  const std::vector<app_test::Tool> four = {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"),
                                            sample_tool("丁")};
  box.create("CPU工具", four);
  ASSERT_FALSE(start().has_value());
  ASSERT_NO_FATAL_FAILURE(activate());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  auto click_row = [&](int row, Qt::KeyboardModifiers modifiers) {
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
  };
  list->setFocus();
  click_row(0, Qt::NoModifier);
  QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
  click_row(3, Qt::ControlModifier);
  EXPECT_EQ(port.selected_rows("超级列表框1"), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(port.selected_row("超级列表框1"), 3);  // the row clicked last has the keyboard

  BoxAnswers boxes;
  boxes.answer(Answer::yes);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(boxes.texts(), QStringList{q("是否确定删除“甲”、“乙”、“丁”这 3 个工具？")});
  EXPECT_EQ(box.read("CPU工具"), std::vector<app_test::Tool>{sample_tool("丙")});
  ASSERT_EQ(list->topLevelItemCount(), 1);

  ASSERT_NO_FATAL_FAILURE(activate());
  QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(boxes.texts().size(), 1);
  EXPECT_EQ(box.read("CPU工具"), four);
  ASSERT_EQ(list->topLevelItemCount(), 4);

  list->setFocus();
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(port.selected_rows("超级列表框1"), (std::vector<int>{0, 1, 2, 3}));
}

// Through the port and the shell: a menu click switches the category, a help box opens
// with its caption, a right-click pops up 编辑 without 添加工具.
TEST_F(WindowTest, MenuActionsRunTheirCommands) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  box.create("主板工具", {sample_tool("丙")});
  ASSERT_FALSE(start().has_value());
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), q("乙"));
  EXPECT_EQ(list->topLevelItem(1)->text(4), q("缺少程序"));  // 乙's program is not there
  EXPECT_EQ(window.widget(q("外形框1"))->pos(), QPoint(0, 0));
  EXPECT_EQ(window.timer(q("时钟1"))->interval(), 1000);

  EXPECT_TRUE(window.action(q("CPU工具"))->isChecked());
  EXPECT_EQ(window.windowTitle(), q("岚澄工具箱工具管理器 - CPU工具"));
  choose_menu_item("主板工具");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), q("丙"));
  // The open category shows in 分类 and in the title.
  EXPECT_TRUE(window.action(q("主板工具"))->isChecked());
  EXPECT_FALSE(window.action(q("CPU工具"))->isChecked());
  EXPECT_EQ(window.windowTitle(), q("岚澄工具箱工具管理器 - 主板工具"));

  {
    BoxAnswers boxes;
    boxes.answer(Answer::ok);
    choose_menu_item("查看帮助");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].caption, q("信息："));
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(q("在分类菜单中可以选择需要修改的分类。\n")));
  }

  port.select_row("超级列表框1", 0);
  EXPECT_EQ(port.selected_row("超级列表框1"), 0);
  QMenu* popup = nullptr;
  bool add_visible_in_popup = true;
  BoxAnswers boxes;
  boxes.on_popup = [&](QMenu* up) {
    popup = up;
    add_visible_in_popup = window.action(q("添加工具"))->isVisible();
  };
  emit list->customContextMenuRequested(QPoint(5, 5));
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(add_visible_in_popup);
  EXPECT_TRUE(window.action(q("添加工具"))->isVisible());
}

// A row dragged from last to first moves its tool there in the table, with the drop indicator
// between rows; files dropped on the list still reach the add panel.
TEST_F(PanelsWindowTest, ADraggedRowMovesItsToolAndFilesStillDropOnTheList) {
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->dragEnabled());
  EXPECT_TRUE(list->showDropIndicator());
  port.select_row("超级列表框1", 1);
  std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(1, 0)}));
  const QPoint top = list->visualItemRect(list->topLevelItem(0)).topLeft() + QPoint(5, 1);
  QDragEnterEvent enter(top, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(top, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(top), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  QApplication::processEvents();
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].name, "CPU-Z");
  EXPECT_EQ(tools[1], sample_tool("甲"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), q("CPU-Z"));
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(port.selected_row("超级列表框1"), 0);
  EXPECT_TRUE(shell().history().can_undo());

  const std::string file = write_file("c/three.exe");
  ASSERT_TRUE(drop_on(list->viewport(), {file}));
  EXPECT_EQ(page(), 1);
  EXPECT_EQ(text_of("添加_工具名"), q("three"));
}

// Rows picked with a click and a Ctrl-click are dragged together by a press on one of them:
// dropped on the last row's lower half they gather after it in the list's order, still
// selected, and one 撤销 takes them back.
TEST_F(WindowTest, SelectedRowsDraggedTogetherGatherAtTheLine) {
  box.create("CPU工具",
             {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), sample_tool("丁")});
  ASSERT_FALSE(start().has_value());
  const std::vector<app_test::Tool> before = box.read("CPU工具");
  QTreeWidget* list = window.tool_list();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  auto centre = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2));
  // The press that starts the drag keeps the selection.
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
  ASSERT_EQ(port.selected_rows("超级列表框1"), (std::vector<int>{0, 2}));
  std::unique_ptr<QMimeData> data(
      list->model()->mimeData({list->model()->index(0, 0), list->model()->index(2, 0)}));
  const QPoint lower = centre(3) + QPoint(0, 2);
  QDragEnterEvent enter(lower, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  QDragMoveEvent move(lower, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  QDropEvent drop(QPointF(lower), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  QApplication::processEvents();
  EXPECT_EQ(box.read("CPU工具"),
            (std::vector<app_test::Tool>{before[1], before[3], before[0], before[2]}));
  EXPECT_EQ(list->topLevelItem(2)->text(0), q("甲"));
  EXPECT_EQ(port.selected_rows("超级列表框1"), (std::vector<int>{2, 3}));
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));

  choose_menu_item("撤销");
  EXPECT_EQ(box.read("CPU工具"), before);
}

// Real key presses in the shown window reach the same handlers as the menu items and the
// panels' cancel buttons; Enter in a panel's edit box submits nothing.
TEST_F(PanelsWindowTest, KeysRunTheirCommands) {
  ASSERT_NO_FATAL_FAILURE(activate());
  QTreeWidget* list = window.tool_list();
  EXPECT_EQ(window.action(q("删除"))->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(window.action(q("下移"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));

  port.select_row("超级列表框1", 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(list->topLevelItem(1)->text(0), q("甲"));
  EXPECT_EQ(port.selected_row("超级列表框1"), 1);

  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(text_of("修改_工具名"), q("甲"));
  // The panel opened with the keyboard in its first edit box.
  EXPECT_EQ(QApplication::focusWidget(), window.findChild<QLineEdit*>(q("修改_工具名")));
  auto* directory = control<QLineEdit>("修改_目录");
  directory->setFocus();
  QTest::keyClick(directory, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_FALSE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(page(), 0);
  QTest::keyClick(directory, Qt::Key_Escape);
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(box.read("CPU工具").size(), 2u);  // nothing written on the way
  EXPECT_EQ(box.read("CPU工具")[1].name, "甲");

  // Enter in an edit box submits the panel.
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_FALSE(window.widget(q("外形框1"))->isHidden());
  auto* description = control<QLineEdit>("修改_说明");
  description->setFocus();
  description->setText(q("回车保存"));
  QTest::keyClick(description, Qt::Key_Return);
  EXPECT_TRUE(window.widget(q("外形框1"))->isHidden());
  EXPECT_EQ(box.read("CPU工具")[1].description, "回车保存");
}

// 编辑 → 查找…: typing into the find box lists the tools of every category; choosing one opens
// its category with its row selected.
TEST_F(WindowTest, FindListsToolsOfEveryCategoryAndOpensTheOneChosen) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  box.create("主板工具", {sample_tool("主板甲"), sample_tool("分区助手")});
  ASSERT_FALSE(start().has_value());
  QStringList found;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* up = QApplication::activeModalWidget();
    if (!up || up->objectName() != q("列表框")) return;
    poll.stop();
    auto* field = up->findChild<QLineEdit*>(q("列表框_查找"));
    auto* list = up->findChild<QTreeWidget*>(q("列表框_列表"));
    auto* accept = up->findChild<QAbstractButton*>(q("列表框_确定"));
    ASSERT_TRUE(field && list && accept);
    field->setText(q("分区"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      found << list->topLevelItem(i)->text(0) + "/" + list->topLevelItem(i)->text(1);
    list->setCurrentItem(list->topLevelItem(0));
    accept->click();
  });
  poll.start(20);
  choose_menu_item("查找…");
  EXPECT_EQ(found, QStringList{q("主板工具/分区助手")});
  EXPECT_EQ(shell().open_category(), "主板工具");
  EXPECT_EQ(port.selected_row("超级列表框1"), 1);
}

}  // namespace

// Undo, the run's history and the backups in the real window on the offscreen platform: the
// whole run taken back from the menu around the host's own work, an undo the host's change
// refuses, and a backup chosen in the list of what changed since each.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QTimer>
#include <QTreeWidget>

#include "window_test_base.h"

namespace {

using namespace ui_test;

// 撤销本次全部修改 from the window's menu: a Yes/No box naming the category and its steps, No its
// default; yes takes this run's steps back and keeps the tool the host added meanwhile.
TEST_F(WindowTest, UndoingTheRunPutsTheCategoryBack) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  ASSERT_FALSE(start().has_value());
  BoxAnswers boxes;
  EXPECT_FALSE(window.action(q("撤销本次全部修改"))->isEnabled());  // nothing changed yet
  port.select_row("超级列表框1", 0);
  boxes.answer(Answer::yes);
  choose_menu_item("删除");
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 1);
  EXPECT_TRUE(window.action(q("撤销本次全部修改"))->isEnabled());
  // The host, another program, adds a tool and changes the other's 说明.
  ASSERT_NO_FATAL_FAILURE(host_appends("CPU工具", "丙"));
  host_writes("CPU工具", 1, "说明", "主机改过");
  boxes.answer(Answer::yes);
  choose_menu_item("撤销本次全部修改");
  const QStringList texts = boxes.texts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[1].startsWith(q("是否撤销本次运行对“CPU工具”的全部修改")))
      << texts[1].toStdString();
  EXPECT_TRUE(texts[1].contains(q("1 步修改：删除“甲”。"))) << texts[1].toStdString();
  EXPECT_EQ(boxes.seen()[1].default_button, q("否(&N)"));
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 3);
  EXPECT_EQ(window.tool_list()->topLevelItem(0)->text(0), q("甲"));
  EXPECT_EQ(window.tool_list()->topLevelItem(2)->text(0), q("丙"));
  EXPECT_EQ(box.read("CPU工具")[0], sample_tool("甲"));
  EXPECT_EQ(box.read("CPU工具")[1].name, "乙");
  EXPECT_EQ(box.read("CPU工具")[1].description, "主机改过");
  EXPECT_EQ(box.read("CPU工具")[2].name, "丙");
  EXPECT_FALSE(window.action(q("撤销本次全部修改"))->isEnabled());
  EXPECT_TRUE(window.action(q("重做"))->isEnabled());
}

// Undo of a move whose tool the host changed in the target category touches neither table,
// where it once put the tool back in the source and left it in both.
TEST_F(WindowTest, UndoingAMoveTheHostChangedInTheTargetLeavesBothTables) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")});
  box.create("主板工具", {sample_tool("主板")});
  ASSERT_FALSE(start().has_value());
  BoxAnswers boxes;
  port.select_row("超级列表框1", 1);
  choose_menu_item("移动到/主板工具");
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 2);
  host_writes("主板工具", 2, "说明", "主机改过");
  const auto source = box.read("CPU工具"), target = box.read("主板工具");
  ASSERT_EQ(target.size(), 2u);
  const qsizetype before = boxes.texts().size();
  choose_menu_item("撤销");
  EXPECT_EQ(box.read("CPU工具"), source);
  EXPECT_EQ(box.read("主板工具"), target);
  EXPECT_EQ(boxes.texts().mid(before).join(q(" | ")).toStdString(),
            "“乙”已被其他程序修改，无法撤销，未做任何更改。");
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 2);
  EXPECT_EQ(window.tool_list()->topLevelItem(1)->text(0), q("丙"));
  EXPECT_FALSE(window.action(q("撤销"))->isEnabled());
}

// 编辑 → 备份…: a list box of the category's backups saying what changed since each; the one
// chosen goes back after the Yes/No box naming what it would lose.
TEST_F(WindowTest, TheBackupsListSaysWhatChangedAndPutsTheChosenOneBack) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  ASSERT_FALSE(start().has_value());
  BoxAnswers boxes;
  port.select_row("超级列表框1", 0);
  boxes.answer(Answer::yes);
  choose_menu_item("删除");
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 1);

  // The list box is the window's own dialog: read and answered here.
  QStringList rows;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* up = QApplication::activeModalWidget();
    if (!up || up->objectName() != q("列表框")) return;
    poll.stop();
    auto* list = up->findChild<QTreeWidget*>(q("列表框_列表"));
    auto* accept = up->findChild<QAbstractButton*>(q("列表框_确定"));
    ASSERT_TRUE(list && accept);
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(2);
    list->setCurrentItem(list->topLevelItem(0));
    accept->click();
  });
  poll.start(20);
  boxes.answer(Answer::yes);
  choose_menu_item("备份…");
  EXPECT_EQ(rows, QStringList{q("删除 1 个：“甲”")});
  ASSERT_GE(boxes.texts().size(), 2);
  EXPECT_TRUE(boxes.texts()[1].contains(q("之后删除的工具将重新出现：“甲”")))
      << boxes.texts()[1].toStdString();
  ASSERT_EQ(window.tool_list()->topLevelItemCount(), 2);
  EXPECT_EQ(window.tool_list()->topLevelItem(0)->text(0), q("甲"));
  EXPECT_EQ(box.read("CPU工具").size(), 2u);
}

}  // namespace

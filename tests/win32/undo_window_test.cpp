// Undo, the run's history and the backups in the Win32 window, under Wine with a display: the
// whole run taken back from the menu, around the host's own work, an undo the host's change
// refuses, and a backup chosen in the list of what changed since each.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <string>
#include <vector>

#include "window_test_base.h"

namespace {

using namespace win32_test;

// 撤销本次全部修改 through the window's own menu: after a named question answered yes, the
// category is as it was before this run's first change.
TEST_F(WindowTest, UndoingTheRunPutsTheCategoryBack) {
  BoxAnswers boxes;
  const UINT undo_run = window().menu_bar().item_id("撤销本次全部修改");
  const auto greyed = [&] {
    return (GetMenuState(GetMenu(window().handle()), undo_run, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  EXPECT_TRUE(greyed());  // nothing changed yet
  select_row(1);
  boxes.answer(Answer::yes);
  choose_menu_item("删除");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  EXPECT_FALSE(greyed());
  boxes.answer(Answer::yes);
  choose_menu_item("撤销本次全部修改");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  ASSERT_EQ(boxes.texts().size(), 2u);
  EXPECT_EQ(boxes.texts()[1].rfind("是否撤销本次运行对“CPU工具”的全部修改", 0), 0u)
      << boxes.texts()[1];
  EXPECT_EQ(boxes.seen()[1].default_button, L"否(&N)");
  EXPECT_EQ(box.read("CPU工具")[1], sample_tool("旧工具"));
}

// The host adds a tool and changes another's 说明 after our delete: taking back the run
// brings the deleted tool back and keeps both.
TEST_F(WindowTest, UndoingTheRunKeepsTheHostsWork) {
  BoxAnswers boxes;
  select_row(1);
  boxes.answer(Answer::yes);
  choose_menu_item("删除");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  host_appends("CPU工具", "丙");
  host_writes("CPU工具", 1, "说明", "主机改过");
  boxes.answer(Answer::yes);
  choose_menu_item("撤销本次全部修改");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "丙"}));
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].description, "主机改过");
  EXPECT_EQ(tools[1], sample_tool("旧工具"));
  EXPECT_EQ(tools[2].name, "丙");
}

// Undo of a move whose tool the host changed in the target category touches neither table
// and says so.
TEST_F(WindowTest, UndoingAMoveTheHostChangedInTheTargetLeavesBothTables) {
  BoxAnswers boxes;
  select_row(1);
  choose_menu_item("移动到/主板工具");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  host_writes("主板工具", 2, "说明", "主机改过");
  const auto source = box.read("CPU工具"), target = box.read("主板工具");
  ASSERT_EQ(target.size(), 2u);
  const size_t before = boxes.texts().size();
  choose_menu_item("撤销");
  EXPECT_EQ(box.read("CPU工具"), source);
  EXPECT_EQ(box.read("主板工具"), target);
  ASSERT_EQ(boxes.texts().size(), before + 1);
  EXPECT_EQ(boxes.texts().back(), "“旧工具”已被其他程序修改，无法撤销，未做任何更改。");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
}

// 编辑 → 备份…: a list box of the category's backups saying what changed since each; the one
// chosen goes back after the Yes/No box naming what it would lose.
TEST_F(WindowTest, TheBackupsListSaysWhatChangedAndPutsTheChosenOneBack) {
  BoxAnswers boxes;
  select_row(1);
  boxes.answer(Answer::yes);
  choose_menu_item("删除");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));

  // The list box: its rows read, the first chosen, then the question answered yes.
  std::vector<std::string> changes;
  boxes.while_up = [&](HWND up) {
    HWND list = FindWindowExW(up, nullptr, WC_LISTVIEWW, nullptr);
    if (!list) return;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
      wchar_t cell[256] = {};
      ListView_GetItemText(list, row, 2, cell, 256);
      changes.push_back(win32::utf8_of_wide(cell));
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  };
  boxes.answer(Answer::ok);
  boxes.answer(Answer::yes);
  choose_menu_item("备份…");
  EXPECT_EQ(changes, (std::vector<std::string>{"删除 1 个：“旧工具”"}));
  ASSERT_GE(boxes.texts().size(), 3u);
  EXPECT_NE(boxes.texts()[2].find("之后删除的工具将重新出现：“旧工具”"), std::string::npos)
      << boxes.texts()[2];
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  EXPECT_EQ(box.read("CPU工具")[1], sample_tool("旧工具"));
}

}  // namespace

// The Win32 window's list and its order, under Wine with a display: rows dragged, alone or
// together (and the list scrolled at its edge), a change the host made in place, the keys that
// move and open a tool, the categories from the menu, the edit menu's submenus, a row whose
// program is missing and several rows at once.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "win32/text.h"
#include "win32/tool_list.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

// A row dragged from last to first: an insertion line follows the mouse between the rows, and
// the drop moves the tool there in the table, the selection with it; 撤销 takes it back.
TEST_F(WindowTest, ADraggedRowMovesItsTool) {
  HWND list = control(names::kToolList);
  select_row(1);
  NMLISTVIEW begin{{list, 0, LVN_BEGINDRAG}};
  begin.iItem = 1;
  SendMessageW(GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
  RECT first{};
  ASSERT_TRUE(ListView_GetItemRect(list, 0, &first, LVIR_BOUNDS));
  const LPARAM top = MAKELPARAM(first.left + 5, first.top + 1);
  win32::ToolList* tool_list = window().tool_list(list);
  ASSERT_NE(tool_list, nullptr);
  const LPARAM below = MAKELPARAM(first.left + 5, first.bottom + 40);
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, below);
  EXPECT_EQ(tool_list->insert_line(), 2);  // after the last row
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, top);
  EXPECT_EQ(tool_list->insert_line(), 0);
  SendMessageW(list, WM_LBUTTONUP, 0, top);
  pump();
  EXPECT_EQ(tool_list->insert_line(), -1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"旧工具", "甲"}));
  EXPECT_EQ(box.read("CPU工具"),
            (std::vector<app_test::Tool>{sample_tool("旧工具"), sample_tool("甲")}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 0);

  choose_menu_item("撤销");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
}

// Rows picked together are dragged together from one of them: dropped on the last row's lower
// half they gather after it in the list's order, still selected, and one 撤销 takes them back.
// A drag from a row outside the selection takes that row alone.
TEST_F(WindowTest, SelectedRowsDraggedTogetherGatherAtTheLine) {
  box.create("内存工具",
             {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), sample_tool("丁")});
  choose_menu_item("内存工具");
  HWND list = control(names::kToolList);
  ASSERT_EQ(ListView_GetItemCount(list), 4);
  // Pressed on row `from`, let go on the lower half of row `onto`: the line after it.
  auto drag = [&](int from, int onto) {
    NMLISTVIEW begin{{list, 0, LVN_BEGINDRAG}};
    begin.iItem = from;
    SendMessageW(GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
    RECT r{};
    ASSERT_TRUE(ListView_GetItemRect(list, onto, &r, LVIR_BOUNDS));
    const LPARAM at = MAKELPARAM(r.left + 5, r.bottom - 2);
    SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    pump();
  };
  auto& port = manager->port();
  port.select_rows(names::kToolList, {0, 2});
  drag(2, 3);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"乙", "丁", "甲", "丙"}));
  EXPECT_EQ(box.read("内存工具"),
            (std::vector<app_test::Tool>{sample_tool("乙"), sample_tool("丁"), sample_tool("甲"),
                                         sample_tool("丙")}));
  EXPECT_EQ(port.selected_rows(names::kToolList), (std::vector<int>{2, 3}));
  choose_menu_item("撤销");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));

  port.select_rows(names::kToolList, {0, 1});
  drag(3, 0);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "丁", "乙", "丙"}));
  EXPECT_EQ(port.selected_rows(names::kToolList), (std::vector<int>{1}));
}

// A row dragged to the list's edge scrolls the rows under it, and the line follows the rows a
// wheel turn scrolls without waiting for the mouse to move.
TEST_F(WindowTest, ADraggedRowScrollsTheListAtItsEdge) {
  std::vector<app_test::Tool> many;
  for (int i = 0; i < 60; ++i) many.push_back(sample_tool("内存" + std::to_string(i)));
  box.create("内存工具", many);
  choose_menu_item("内存工具");
  HWND list = control(names::kToolList);
  ASSERT_EQ(ListView_GetItemCount(list), 60);
  win32::ToolList* tool_list = window().tool_list(list);
  ASSERT_NE(tool_list, nullptr);
  NMLISTVIEW begin{{list, 0, LVN_BEGINDRAG}};
  begin.iItem = 0;
  SendMessageW(GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
  RECT client{};
  GetClientRect(list, &client);
  const int x = client.left + 20;
  // Held at the bottom edge: the rows scroll, the line under the mouse with them.
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, client.bottom - 2));
  const int line_at_edge = tool_list->insert_line();
  for (int i = 0; i < 20 && ListView_GetTopIndex(list) < 3; ++i) pump();
  EXPECT_GE(ListView_GetTopIndex(list), 3);
  EXPECT_GT(tool_list->insert_line(), line_at_edge);
  // Back in the middle it stops.
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (client.top + client.bottom) / 2));
  const int top = ListView_GetTopIndex(list);
  pump();
  pump();
  EXPECT_EQ(ListView_GetTopIndex(list), top);
  // A wheel turn towards the user scrolls down; the line stays under the still mouse.
  const int line = tool_list->insert_line();
  POINT on_screen{x, (client.top + client.bottom) / 2};
  ClientToScreen(list, &on_screen);
  SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, -WHEEL_DELTA),
               MAKELPARAM(on_screen.x, on_screen.y));
  pump();
  const int scrolled = ListView_GetTopIndex(list) - top;
  ASSERT_GT(scrolled, 0);
  EXPECT_EQ(tool_list->insert_line(), line + scrolled);
  // Let go: the dragged first tool lands where the line stood.
  SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, (client.top + client.bottom) / 2));
  pump();
  EXPECT_EQ(box.read("内存工具")[line + scrolled - 1].name, "内存0");
}

// The selected tool, renamed in place by the host (no record added, the header unchanged),
// shows in the list once the one-second watcher has run, still selected.
TEST_F(WindowTest, TheListFollowsAnInPlaceChangeByTheHost) {
  select_row(1);
  host_writes("CPU工具", 2, "工具名", "旧工具改");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (names_in_list().at(1) != "旧工具改" && std::chrono::steady_clock::now() < until) pump();
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具改"}));
  EXPECT_EQ(selected_row(), 1);
}

// Keys as the keyboard gives them (the key state included): Ctrl+Down and Ctrl+Up move the
// selected tool, Enter opens it, keys in an edit box edit it, Enter there saves.
TEST_F(WindowTest, KeysTypedOnTheKeyboardRunTheirCommands) {
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  select_row(0);
  type({VK_CONTROL, VK_DOWN});
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"旧工具", "甲"}));
  type({VK_CONTROL, VK_UP});
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  type({VK_RETURN});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(utf8_of(names::kViewName), "甲");
  // Typing in the panel's last edit box: Delete and Enter edit, nothing is submitted.
  SetFocus(control(names::kViewDirectory));
  SendMessageW(control(names::kViewDirectory), EM_SETSEL, 0, -1);
  type({VK_DELETE});
  type({'X'});
  EXPECT_EQ(utf8_of(names::kViewDirectory), "x");
  EXPECT_EQ(box.read("CPU工具")[0].directory, sample_tool("甲").directory);
  // Enter in an edit box submits the panel.
  type({VK_RETURN});
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(box.read("CPU工具")[0].directory, "x");
}

// Shift+Down takes the next row too and Ctrl+A every row; Delete removes the rows selected
// after one question naming them, and one 撤销 puts them all back.
TEST_F(WindowTest, SeveralRowsPickedWithTheKeysGoWithOneDeleteAndComeBackWithOneUndo) {
  activate();
  SetFocus(control(names::kToolList));
  select_row(0);
  type({VK_SHIFT, VK_DOWN});
  EXPECT_EQ(manager->port().selected_rows(names::kToolList), (std::vector<int>{0, 1}));
  select_row(1);
  type({VK_CONTROL, 'A'});
  EXPECT_EQ(manager->port().selected_rows(names::kToolList), (std::vector<int>{0, 1}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 1);

  BoxAnswers boxes;
  boxes.answer(Answer::yes);
  type({VK_DELETE});
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否确定删除“甲”、“旧工具”这 2 个工具？"});
  EXPECT_TRUE(names_in_list().empty());
  EXPECT_TRUE(box.read("CPU工具").empty());
  choose_menu_item("撤销");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
}

TEST_F(WindowTest, CategoryMenuAndComboSwitchTheList) {
  const HWND w = window().handle();
  auto checked = [&](const char* item) {
    const UINT id = window().menu_bar().item_id(item);
    return (GetMenuState(GetMenu(w), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_TRUE(checked("CPU工具"));
  choose_menu_item("主板工具");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"主板甲"}));
  // The open category: its check mark in 分类, its name in the title.
  EXPECT_TRUE(checked("主板工具"));
  EXPECT_FALSE(checked("CPU工具"));
  EXPECT_EQ(win32::utf8_of_wide(win32::window_text(w)), "岚澄工具箱工具管理器 - 主板工具");
  BoxAnswers boxes;
  boxes.answer(Answer::ok);
  // A category the toolbox lacks: the error box and an empty list.
  choose_menu_item("游戏工具");
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].caption), "错误");
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].text).rfind("打开数据库失败。", 0), 0u);
  EXPECT_TRUE(names_in_list().empty());
  EXPECT_TRUE(checked("游戏工具"));
}

// 编辑, which is also the list's popup, opens the categories from 移动到 and 复制到 with the
// open one greyed, and a row chosen there copies the tool. A row whose program is missing is
// drawn in the warning colour with its tooltip.
TEST_F(WindowTest, TheEditMenusSubmenusAndABrokenRowsColour) {
  const HWND w = window().handle();
  HMENU edit = GetSubMenu(GetMenu(w), 1);
  std::map<std::string, HMENU> submenus;
  for (int i = 0; i < GetMenuItemCount(edit); ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(edit, i, text, 64, MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(edit, i)) submenus[win32::utf8_of_wide(text)] = sub;
  }
  ASSERT_EQ(submenus.size(), 2u);
  for (const auto& [opener, sub] : submenus) {
    ASSERT_TRUE(opener == "移动到" || opener == "复制到") << opener;
    EXPECT_EQ(GetMenuItemCount(sub), 11);
    const UINT open = window().menu_bar().item_id(opener + "/CPU工具");
    const UINT other = window().menu_bar().item_id(opener + "/主板工具");
    EXPECT_NE(GetMenuState(sub, open, MF_BYCOMMAND) & MF_GRAYED, 0u) << opener;
    EXPECT_EQ(GetMenuState(sub, other, MF_BYCOMMAND) & MF_GRAYED, 0u) << opener;
  }
  // A greyed row does nothing even when its command arrives.
  select_row(0);
  choose_menu_item("复制到/CPU工具");
  EXPECT_EQ(box.read("CPU工具").size(), 2u);
  {
    BoxAnswers boxes;
    choose_menu_item("复制到/主板工具");
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"已复制到“主板工具”。"}));
  }
  EXPECT_EQ(box.read("主板工具"),
            (std::vector<app_test::Tool>{sample_tool("主板甲"), sample_tool("甲")}));

  // Both tools' programs are missing until 甲's is there and the list is read again.
  write_file("Tools\\甲.exe", "MZ");
  choose_menu_item("CPU工具");
  HWND list = control(names::kToolList);
  auto text_colour = [&](int row) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)),
                     static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageW(w, WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw)),
              CDRF_NOTIFYITEMDRAW);
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.clrText = CLR_DEFAULT;
    SendMessageW(w, WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  };
  auto tip = [&](int row) {
    wchar_t text[512] = {};
    NMLVGETINFOTIPW info{};
    info.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)),
                static_cast<UINT>(LVN_GETINFOTIPW)};
    info.iItem = row;
    info.pszText = text;
    info.cchTextMax = 512;
    SendMessageW(w, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    return win32::utf8_of_wide(text);
  };
  EXPECT_EQ(text_colour(0), CLR_DEFAULT);
  EXPECT_EQ(tip(0), "");
  EXPECT_EQ(text_colour(1), win32::colour_ref(view::layout_data::kRowWarning));
  EXPECT_EQ(tip(1).rfind("找不到这个工具的程序：岚澄工具箱目录\\Tools\\旧工具.exe", 0), 0u)
      << tip(1);
}

// 编辑 → 查找…: typing into the find box lists the tools of every category; choosing one opens
// its category with its row selected.
TEST_F(WindowTest, FindListsToolsOfEveryCategoryAndOpensTheOneChosen) {
  BoxAnswers boxes;
  std::vector<std::string> found;
  boxes.while_up = [&](HWND up) {
    HWND field = FindWindowExW(up, nullptr, L"EDIT", nullptr);
    HWND list = FindWindowExW(up, nullptr, WC_LISTVIEWW, nullptr);
    if (!field || !list) return;
    SetWindowTextW(field, win32::wide_of_utf8("主板").c_str());  // EN_CHANGE searches
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
      wchar_t category[64] = {}, name[64] = {};
      ListView_GetItemText(list, row, 0, category, 64);
      ListView_GetItemText(list, row, 1, name, 64);
      found.push_back(win32::utf8_of_wide(category) + "/" + win32::utf8_of_wide(name));
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  };
  boxes.answer(Answer::ok);
  choose_menu_item("查找…");
  EXPECT_EQ(found, (std::vector<std::string>{"主板工具/主板甲"}));
  EXPECT_EQ(shell().open_category(), "主板工具");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"主板甲"}));
  EXPECT_EQ(selected_row(), 0);
}

}  // namespace

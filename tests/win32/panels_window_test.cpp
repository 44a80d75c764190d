// The Win32 window's editor panels and adding tools, under Wine with a display: a whole session
// (a dropped executable added, changed, renamed, moved and deleted, then the table checked with
// edb.exe), the add panel's category list, the icon slots' mouse buttons and GIF playback,
// closing on a changed panel, the menus greyed under a panel, and drops held while a box is up.
// A picture of the add panel goes to $TOOLMGR_WINDOW_SCREENSHOTS when set.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <set>
#include <utility>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "slot_cases.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

TEST_F(WindowTest, AddChangeRenameMoveAndDeleteATool) {
  const std::string exe =
      write_file("Tools\\新工具.exe",
                 fixtures::pe_file({{1,
                                     {{48, 48, 32, fixtures::solid_png(48, 48, 0xFF3366CC)},
                                      {32, 32, 32, fixtures::solid_png(32, 32, 0xFFCC3366)}}}}));
  BoxAnswers boxes;

  // A dropped executable opens the add panel, filled from the file.
  drop({exe});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kAddPage);
  EXPECT_EQ(utf8_of(names::kAddName), "新工具");
  EXPECT_EQ(utf8_of(names::kAddPath), "岚澄工具箱目录\\Tools\\新工具.exe");
  EXPECT_EQ(utf8_of(names::kAddDirectory), "岚澄工具箱目录\\Tools\\");
  win32::AnimationBox* slots = window().animation_box(names::kAddSlots);
  ASSERT_NE(slots, nullptr);
  ASSERT_EQ(slots->slot_count(), 3);
  for (int slot = 0; slot < 3; ++slot) {
    const int size = slot == 0 ? 32 : slot == 1 ? 40 : 48;
    EXPECT_EQ(slots->slot_size(slot).cx, size) << slot;
    EXPECT_EQ(slots->slot_size(slot).cy, size) << slot;
  }
  EXPECT_FALSE(window().menu_bar().menu_enabled("编辑"));
  save_picture("windows-add-panel.png");
  set_text(names::kAddDescription, "拖进来的工具");
  boxes.answer(Answer::ok);
  click(names::kAddConfirm);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"成功加入~"}));
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_TRUE(window().menu_bar().menu_enabled("编辑"));
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "新工具"}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 2);
  std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[2].description, "拖进来的工具");
  EXPECT_EQ(tools[2].path, "岚澄工具箱目录\\Tools\\新工具.exe");
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon32), (imaging::ImageSize{32, 32}));
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon40), (imaging::ImageSize{40, 40}));
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon48), (imaging::ImageSize{48, 48}));

  // 修改 on the selected row: the view panel, then a changed description saved.
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kViewPage);
  EXPECT_EQ(utf8_of(names::kViewName), "新工具");
  set_text(names::kViewDescription, "改过的说明");
  click(names::kViewSave);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(box.read("CPU工具")[2].description, "改过的说明");

  // A double-click on the view panel's title opens the rename panel; typing previews.
  select_row(2);
  choose_menu_item("修改");
  SendMessageW(control(names::kViewTitle), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kRenamePage);
  set_text(names::kRenameText, "新的/换行/名字");
  EXPECT_EQ(utf8_of(names::kRenamePreview), "新的\r\n名字");
  click(names::kRenameSave);
  EXPECT_EQ(box.read("CPU工具")[2].display_name, "新的/换行/名字");

  // Escape closes the open panel as its 取消 does.
  select_row(2);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  press_key(names::kViewName, VK_ESCAPE);
  EXPECT_FALSE(shown(names::kEditorOverlay));

  // 上移 through the menu, then the Delete key with its question answered yes.
  select_row(2);
  choose_menu_item("上移");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "新工具", "旧工具"}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 1);
  boxes.answer(Answer::yes);
  press_key(names::kToolList, VK_DELETE);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[1].buttons, (std::vector<std::wstring>{L"是(&Y)", L"否(&N)"}));
  EXPECT_EQ(boxes.texts()[1], "是否确定删除“新工具”？");
  EXPECT_EQ(boxes.seen()[1].default_button, L"否(&N)");

  // The table is sound and holds the two first tools as they were.
  manager.reset();
  const test_process::ProcessResult check =
      test_process::run_process(test_process::beside_test_program(EDB_FROM_TEST),
                                {"check", box.table("CPU工具"), "--password", "kestrova907"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0], sample_tool("甲"));
  EXPECT_EQ(tools[1], sample_tool("旧工具"));
}

// Ctrl+N opens the add panel; its category combo box with its list dropped takes Escape and
// Enter itself, and a category chosen there is the list's.
TEST_F(WindowTest, TheDroppedCategoryListTakesItsOwnKeys) {
  BoxAnswers boxes;
  boxes.answer(Answer::ok);  // the hint of 添加工具
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  type({VK_CONTROL, 'N'});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kAddPage);
  HWND combo = control(names::kCategoryCombo);
  // A dropped list follows the mouse: the cursor stays off it.
  SetCursorPos(0, 0);
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  type({VK_ESCAPE});
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(shown(names::kEditorOverlay));
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  type({VK_DOWN});
  type({VK_RETURN});
  EXPECT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_index(names::kCategoryCombo), 1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"主板甲"}));
}

TEST_F(WindowTest, IconSlotsReportLeftDoubleClicksAndRightPresses) {
  std::vector<std::pair<view::Event, int>> events;
  manager->shell().events().bind(names::kViewSlots, view::Event::slot_right_pressed, [&](int slot) {
    events.push_back({view::Event::slot_right_pressed, slot});
  });
  manager->shell().events().bind(names::kViewSlots, view::Event::slot_double_clicked,
                                 [&](int slot) {
                                   events.push_back({view::Event::slot_double_clicked, slot});
                                 });
  HWND slots = control(names::kViewSlots);
  SendMessageW(slots, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 5));    // the 40 px slot
  SendMessageW(slots, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(125, 10));    // the 48 px slot
  SendMessageW(slots, WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(5, 5));     // nothing
  SendMessageW(slots, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 40));  // between slots
  EXPECT_EQ(events,
            (std::vector<std::pair<view::Event, int>>{{view::Event::slot_double_clicked, 1},
                                                      {view::Event::slot_right_pressed, 2}}));
}

TEST_F(WindowTest, AnimatedGifPlaysForGoodAndAStillPictureDoesNot) {
  // Two frames of 100 ms, one pass.
  const std::string gif = fixtures::gif_file(
      4, 4, {0xFF0000, 0x00FF00},
      {{0, 0, 4, 4, [](int, int) { return 0; }}, {0, 0, 4, 4, [](int, int) { return 1; }}});
  win32::AnimationBox* slots = window().animation_box(names::kAddSlots);
  ASSERT_NE(slots, nullptr);
  manager->port().set_slot_picture(names::kAddSlots, 0, gif, true);
  manager->port().set_slot_picture(names::kAddSlots, 1, gif, false);
  manager->port().set_slot_picture(names::kAddSlots, 2, "not a picture", true);
  EXPECT_TRUE(slots->playing(0));
  EXPECT_FALSE(slots->playing(1));
  EXPECT_FALSE(slots->playing(2));
  EXPECT_EQ(slots->slot_size(2).cx, 32);  // shows as empty
  // Frames go round more than once although the file asks for one pass.
  std::set<int> frames;
  const DWORD start = GetTickCount();
  int changes = 0, last = slots->shown_frame(0);
  while (GetTickCount() - start < 2000 && changes < 5) {
    pump();
    if (slots->shown_frame(0) != last) {
      ++changes;
      last = slots->shown_frame(0);
    }
  }
  EXPECT_GE(changes, 5);
  EXPECT_EQ(slots->shown_frame(1), 0);
}

// Closing the window on a changed panel asks 保存 / 不保存 / 取消; 取消 keeps it open.
TEST_F(WindowTest, ClosingOnAChangedPanelAsksFirst) {
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  SetWindowTextW(control(names::kViewDescription), L"改过");
  BoxAnswers boxes;
  boxes.answer(Answer::cancel);
  SendMessageW(window().handle(), WM_CLOSE, 0, 0);
  pump();
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], "当前面板中的修改尚未保存，是否保存？");
  EXPECT_EQ(boxes.seen()[0].buttons,
            (std::vector<std::wstring>{L"保存(&S)", L"不保存(&N)", L"取消"}));
  EXPECT_TRUE(IsWindow(window().handle()));
  EXPECT_TRUE(shown(names::kEditorOverlay));
}

// An open panel greys every menu on the bar, 帮助 too, and closing it gives them back.
TEST_F(WindowTest, AnOpenPanelGreysEveryMenuOnTheBar) {
  HMENU bar = GetMenu(window().handle());
  auto greyed = [&] {
    std::vector<bool> out;
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
      out.push_back((GetMenuState(bar, i, MF_BYPOSITION) & MF_GRAYED) != 0);
    return out;
  };
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(greyed(), (std::vector<bool>{false, false, false}));
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(greyed(), (std::vector<bool>{true, true, true}));
  click(names::kViewClose);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(greyed(), (std::vector<bool>{false, false, false}));
}

// Drops that come while a box is up wait for it, then each runs once, in order: a batch of
// two programs, then a single file that opens the add panel.
TEST_F(WindowTest, DropsWaitWhileAMessageBoxIsUpThenRunOnceEach) {
  const std::string first = write_file("Tools\\批一.exe", "x");
  const std::string second = write_file("Tools\\批二.exe", "x");
  const std::string late = write_file("Tools\\晚到的工具.exe", "x");
  BoxAnswers boxes;
  int boxes_up = 0;
  bool panel_shown_under_the_box = true;
  std::vector<std::string> rows_under_the_box;
  boxes.while_up = [&](HWND) {
    if (++boxes_up != 1) return;
    drop({first, second}, false);
    drop({late}, false);
    // The box's own loop runs the drops' messages now.
    pump();
    panel_shown_under_the_box = shown(names::kEditorOverlay);
    rows_under_the_box = names_in_list();
  };
  choose_menu_item("查看帮助");
  pump();
  EXPECT_FALSE(panel_shown_under_the_box);
  EXPECT_EQ(rows_under_the_box, (std::vector<std::string>{"甲", "旧工具"}));
  // The help box, then the batch's summary.
  EXPECT_EQ(boxes_up, 2);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "批一", "批二"}));
  EXPECT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(utf8_of(names::kAddName), "晚到的工具");
  // Nothing is left to run again.
  click(names::kAddCancel);
  pump();
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(names_in_list().size(), 4u);
}

// A slot shows what imaging::slot_picture makes of its bytes, hostile ones too: the same size,
// frames and pixels as the rule, and nothing of GDI+'s own decoding.
TEST_F(WindowTest, EachPictureShowsAsTheSlotRuleSays) {
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  win32::AnimationBox* slots = window().animation_box(names::kViewSlots);
  ASSERT_NE(slots, nullptr);
  const view::Control* entry = view::find_control(names::kViewSlots);
  ASSERT_NE(entry, nullptr);
  for (const fixtures::SlotCase& c : fixtures::slot_cases()) {
    SCOPED_TRACE(c.name);
    const imaging::SlotPicture rule = imaging::slot_picture(c.bytes, c.animate);
    manager->port().set_slot_picture(names::kViewSlots, 1, c.bytes, c.animate);
    const imaging::ImageSize extent = imaging::slot_extent(rule, entry->width, entry->height);
    EXPECT_EQ(slots->slot_size(1).cx, extent.width);
    EXPECT_EQ(slots->slot_size(1).cy, extent.height);
    EXPECT_EQ(slots->frame_count(1), static_cast<int>(rule.frames.size()));
    EXPECT_EQ(slots->playing(1), rule.animated());
    EXPECT_EQ(slots->shown_frame(1), rule.empty() ? -1 : 0);
    EXPECT_EQ(slots->has_picture(1), !c.bytes.empty());
    if (rule.empty()) continue;
    // The slot's first pixel as drawn: the rule's (opaque in every case).
    const std::uint8_t* px = rule.frames[0].rgba.data();
    ASSERT_EQ(px[3], 255);
    RedrawWindow(slots->handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT place = slots->slot_rect(1);
    HDC dc = GetDC(slots->handle());
    const COLORREF drawn = GetPixel(dc, place.left, place.top);
    ReleaseDC(slots->handle(), dc);
    EXPECT_EQ(drawn, RGB(px[0], px[1], px[2]));
  }
  manager->port().set_slot_picture(names::kViewSlots, 1, {}, false);
  EXPECT_EQ(slots->slot_size(1).cx, imaging::kEmptySlotSize);
}

}  // namespace

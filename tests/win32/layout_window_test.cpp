// The Win32 window as the layout draws it, under Wine with a display: every control at its
// place, captions, menus and their keys, the layout at 96, 120 and 144 dpi, the layout's colours
// where the system would draw its own, names the layout lacks, and the port's texts. Pictures of
// the main window go to $TOOLMGR_WINDOW_SCREENSHOTS when set.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <gtest/gtest-spi.h>

#include <set>
#include <vector>

#include "fixtures.h"
#include "platform/gbk.h"
#include "view/layout.h"
#include "win32/dpi.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

TEST_F(WindowTest, OpensAsTheLayoutDrawsIt) {
  HWND w = window().handle();
  // The layout's caption and the open category.
  EXPECT_EQ(win32::utf8_of_wide(win32::window_text(w)), "岚澄工具箱工具管理器 - CPU工具");
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 1018);
  EXPECT_EQ(client.bottom, 450);
  EXPECT_NE(GetMenu(w), nullptr);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  HWND list = control(names::kToolList);
  wchar_t icon_cell[32] = {};
  ListView_GetItemText(list, 0, 4, icon_cell, 32);
  EXPECT_EQ(win32::utf8_of_wide(icon_cell), "缺少程序");  // 甲's program is not there

  // Every control with a window stands where the layout puts it, in its parent (start-up
  // moves the two holders, below).
  for (const view::Control& c : view::controls()) {
    HWND h = window().control(c.name);
    if (!h || c.name == names::kEditorOverlay || c.name == names::kNoticeHolder) continue;
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    const int height = c.kind == view::Kind::combo ? r.top + c.height : r.bottom;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right - r.left}),
              (std::vector<int>{c.left, c.top, c.width}))
        << c.name;
    if (c.kind != view::Kind::combo) {
      EXPECT_EQ(height - r.top, c.height) << c.name;
    }
    EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0, c.visible) << c.name;
    if (c.kind == view::Kind::edit) {
      EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0, c.read_only) << c.name;
    }
  }
  EXPECT_TRUE(view::find_control(names::kRenamePreview)->read_only);
  // Start-up moved both holders to the origin, still hidden.
  RECT overlay{};
  GetWindowRect(control(names::kEditorOverlay), &overlay);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&overlay), 2);
  EXPECT_EQ(overlay.left, 0);
  EXPECT_EQ(overlay.top, 0);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  // Menus with the keys shown after a tab.
  wchar_t item[64] = {};
  GetMenuStringW(GetMenu(w), window().menu_bar().item_id("添加工具"), item, 64, MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "添加工具\tCtrl+N");
  // The notice counts down from 10 every second.
  EXPECT_EQ(manager->port().timer_interval(names::kNoticeTimer), 1000);
  save_picture("windows-main-window.png");
}

// The base's own check: a control clicked or a menu item chosen by a name the layout or the
// menus lack fails the test and says which name, rather than clicking nothing.
TEST_F(WindowTest, ANameTheLayoutLacksFailsTheTestAndSaysSo) {
  EXPECT_NONFATAL_FAILURE(click("确定按钮_查看修改"),
                          "the layout has no control named 确定按钮_查看修改");
  EXPECT_NONFATAL_FAILURE(choose_menu_item("删除工具"), "the menus have no item named 删除工具");
}

TEST_F(WindowTest, NamesTheLayoutLacksAreCaughtAndDoNothing) {
  manager->port().set_text("不存在的控件", "x");
  manager->port().set_enabled(names::kToolList, true);
  manager->port().set_current_page(names::kToolList, 1);  // a list is no page container
  EXPECT_EQ(manager->port().unknown_names(),
            (std::set<std::string, std::less<>>{"不存在的控件", std::string(names::kToolList)}));
}

// ----- the window at 100, 125 and 150 %

// Every control at its layout place scaled to the dpi (edges scaled, so neighbours meet as
// in the layout), fonts, borders, columns and icon slots scaled, the window's icons at the
// dpi's sizes, and no caption cut that fits at 100 %. A change of monitor reaches the window
// as WM_DPICHANGED with the rectangle Windows suggests, which the window takes.
TEST_F(WindowTest, EveryControlStandsAtItsPlaceScaledToTheDpi) {
  HWND w = window().handle();
  // A 48 px icon in the 48 px slot of the view panel, to be seen grown with the scale.
  manager->port().set_slot_picture(names::kViewSlots, 2, fixtures::solid_png(48, 48, 0xFFFF0000),
                                   false);
  auto caption_fits = [&](HWND h) -> bool {
    const std::wstring text = win32::window_text(h);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    RECT need{0, 0, 0, 0}, have{};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    GetClientRect(h, &have);
    return need.right <= have.right && need.bottom <= have.bottom;
  };
  std::set<std::string_view> fit_at_100;
  for (const view::Control& c : view::controls())
    if ((c.kind == view::Kind::label || c.kind == view::Kind::flat_button) &&
        window().control(c.name) && caption_fits(window().control(c.name)))
      fit_at_100.insert(c.name);
  EXPECT_GT(fit_at_100.size(), 20u);

  ASSERT_EQ(window().dpi(), 96);
  for (int dpi : {96, 120, 144}) {
    SCOPED_TRACE(dpi);
    if (dpi != window().dpi()) {
      RECT outer{};
      GetWindowRect(w, &outer);
      const RECT suggested{outer.left + 10, outer.top + 20,
                           outer.left + 10 + win32::scaled(1024, dpi),
                           outer.top + 20 + win32::scaled(500, dpi)};
      SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      pump();
      // The rectangle taken, as far as the screen lets a window grow (this test's X screen is
      // 1280 px wide).
      RECT now{};
      GetWindowRect(w, &now);
      EXPECT_EQ(
          (std::vector<long>{now.left, now.top, now.right - now.left, now.bottom - now.top}),
          (std::vector<long>{
              suggested.left, suggested.top,
              std::min<long>(suggested.right - suggested.left, GetSystemMetrics(SM_CXMAXTRACK)),
              std::min<long>(suggested.bottom - suggested.top, GetSystemMetrics(SM_CYMAXTRACK))}));
    }
    EXPECT_EQ(window().dpi(), dpi);
    for (const view::Control& c : view::controls()) {
      HWND h = window().control(c.name);
      if (!h) continue;
      RECT r{};
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
      // Start-up moved the two holders to the origin.
      const bool moved = c.name == names::kEditorOverlay || c.name == names::kNoticeHolder;
      const RECT expected =
          win32::scaled_rect(moved ? 0 : c.left, moved ? 0 : c.top, c.width, c.height, dpi);
      EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
                (std::vector<long>{expected.left, expected.top, expected.right, expected.bottom}))
          << c.name;
      const int pixels = view::font_pixel_height(c.font);
      if (pixels > 0 && c.kind != view::Kind::combo) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -win32::scaled(pixels, dpi)) << c.name;
      }
      if (fit_at_100.count(c.name)) {
        EXPECT_TRUE(caption_fits(h)) << c.name;
      }
      // The edit boxes' border is the layout's line, a pixel wide per 96 dpi.
      if (c.kind == view::Kind::edit) {
        RECT client{};
        GetClientRect(h, &client);
        EXPECT_EQ(client.right, expected.right - expected.left - 2 * win32::line_width(dpi))
            << c.name;
      }
    }
    // The title bar and its × end at the same scaled edge; the path box and its "..." overlap
    // by the layout's one pixel, scaled.
    RECT title{}, close{};
    GetWindowRect(control(names::kViewTitle), &title);
    GetWindowRect(control(names::kViewClose), &close);
    EXPECT_EQ(title.right, close.right);
    // The list's columns end where the layout's end.
    HWND list = control(names::kToolList);
    int left = 0;
    for (int i = 0; i < 5; ++i) {
      const int width = view::list_columns()[i].width;
      EXPECT_EQ(ListView_GetColumnWidth(list, i),
                win32::scaled(left + width, dpi) - win32::scaled(left, dpi));
      left += width;
    }
    // The 48 px slot shows its icon 48 x scale px wide, drawn at that size.
    win32::AnimationBox* slots = window().animation_box(names::kViewSlots);
    const RECT slot = slots->slot_rect(2);
    EXPECT_EQ(slot.left, win32::scaled(122, dpi));
    EXPECT_EQ(slot.right - slot.left, win32::scaled(48, dpi));
    // The window's own icons at the sizes of this dpi.
    for (auto [which, metric] :
         {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
      HICON icon = reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, which, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bitmap{};
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, win32::system_metric(metric, dpi));
      if (info.hbmColor) DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
  }
}

// A one-line box keeps its text in the middle of its height at every dpi; the room above and
// below is the box's background.
TEST_F(WindowTest, OneLineBoxesCentreTheirText) {
  select_row(0);
  choose_menu_item("修改");
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    RECT suggested{};
    GetWindowRect(window().handle(), &suggested);
    SendMessageW(window().handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    pump();
    HWND edit = control(names::kViewName);
    RECT outer{}, inner{};
    GetWindowRect(edit, &outer);
    GetClientRect(edit, &inner);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    const int above = inner.top - outer.top, below = outer.bottom - inner.bottom;
    ASSERT_GT(outer.bottom - outer.top, metrics.tmHeight + 4);  // room to centre in
    EXPECT_LE(std::abs(above - below), 1);
    EXPECT_LE(inner.bottom - inner.top - metrics.tmHeight, 1);
  }
}

// The layout's colours where the system would draw its own: the edit boxes' border, the
// combo box's flat field with its border and its 34 px; the menus' keys in a column, in
// Chinese where they have a Chinese name.
TEST_F(WindowTest, BordersFieldsAndMenuKeysInTheLayoutsColoursAndWords) {
  select_row(0);
  choose_menu_item("修改");
  BoxAnswers boxes;
  drop({write_file("a.exe", "x")});
  auto pixel = [&](std::string_view name, int x, int y) {
    HWND h = control(name);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    HDC dc = GetWindowDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
  };
  // The box with the keyboard shows its border in the focus colour.
  SetFocus(control(names::kAddName));
  EXPECT_EQ(pixel(names::kAddName, 0, 0), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(pixel(names::kAddDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kAddDescription, 5, 23), RGB(0x80, 0x80, 0x80));
  RECT combo{};
  GetWindowRect(control(names::kCategoryCombo), &combo);
  EXPECT_EQ(combo.bottom - combo.top, 34);
  EXPECT_EQ(pixel(names::kCategoryCombo, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kCategoryCombo, 3, 3), RGB(0x2D, 0x2D, 0x2D));
  EXPECT_EQ(pixel(names::kCategoryCombo, 0, 20), RGB(0x80, 0x80, 0x80));

  wchar_t item[64] = {};
  // The menus on the bar with their access keys.
  const char* bar[] = {"分类(&C)", "编辑(&E)", "帮助(&H)"};
  for (int i = 0; i < 3; ++i) {
    GetMenuStringW(GetMenu(window().handle()), i, item, 64, MF_BYPOSITION);
    EXPECT_EQ(win32::utf8_of_wide(item), bar[i]);
  }
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("修改"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "修改\tEnter");
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("删除"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "删除\tDel");
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("上移"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "上移\tCtrl+Up");
}

TEST_F(WindowText, UnstoredTextsRoundTripAndRefusalsNameTheCharacter) {
  box.create("CPU工具", {});
  ASSERT_FALSE(start().has_value());
  view::WindowPort& port = manager->port();
  // A stored text cut in the middle of a character goes back byte for byte.
  const std::string cut = platform::gbk_literal("工具") + "\xB9";
  port.set_text(names::kAddName, cut);
  EXPECT_EQ(port.text(names::kAddName), cut);
  EXPECT_EQ(port.text_refusal(names::kAddName), "");
  SetWindowTextW(control(names::kAddName), L"A\U0001F600");
  EXPECT_EQ(port.text(names::kAddName), "");
  EXPECT_NE(platform::gbk_to_utf8(port.text_refusal(names::kAddName)).find("U+1F600"),
            std::string::npos);
  // The measuring font gives the widths the display names are cut by.
  EXPECT_GT(port.text_width(platform::gbk_literal("工具")), port.text_width("ab"));
  EXPECT_EQ(port.text_width(""), 0);
}

}  // namespace

// The Win32 window for the keyboard alone, a screen reader and high contrast, under Wine with
// a display: the keyboard's row and where the keyboard goes after a box, the context key,
// Tab round each panel after each way of opening it, the icon slots from the keyboard, every
// control's name and role through AccessibleObjectFromWindow, and the system's colours.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "view/access.h"
#include "view/focus.h"
#include "win32/accessible.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

// The row the list's keyboard is on is selected, never only outlined: from the start, Enter
// opens it rather than saying that nothing is selected, and so it does again after a box.
TEST_F(WindowTest, TheKeyboardsRowIsSelectedFromTheStart) {
  activate();
  HWND list = control(names::kToolList);
  EXPECT_EQ(focused(), names::kToolList);
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
  BoxAnswers boxes;
  boxes.answer(Answer::ok);
  type({VK_RETURN});
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(shown(names::kEditorOverlay));
}

TEST_F(WindowTest, AMessageBoxGivesTheKeyboardBackToTheControlThatHadIt) {
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  BoxAnswers boxes;
  boxes.answer(Answer::ok);
  choose_menu_item("查看帮助");
  ASSERT_EQ(boxes.seen().size(), 1u);
  // The window's keys go on working without a click first.
  EXPECT_EQ(GetFocus(), control(names::kToolList));
}

// The context key and Shift+F10 open the list's popup menu at the row with the keyboard, as
// a right click opens it at the mouse; the popup starts with an item, not a separator.
TEST_F(WindowTest, TheContextKeyOpensTheRowsMenuAtTheRow) {
  std::vector<RECT> menus;
  bool separator_first = false;
  const HMENU edit = GetSubMenu(GetMenu(window().handle()), 1);
  BoxAnswers boxes;  // closes each popup menu once it is read
  boxes.on_popup = [&](HWND popup) {
    RECT r{};
    GetWindowRect(popup, &r);
    menus.push_back(r);
    separator_first = (GetMenuState(edit, 0, MF_BYPOSITION) & MF_SEPARATOR) != 0;
  };
  activate();
  HWND list = control(names::kToolList);
  SetFocus(list);
  select_row(1);
  RECT row{LVIR_BOUNDS};
  ListView_GetItemRect(list, 1, &row, LVIR_BOUNDS);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
  type({VK_APPS});
  type({VK_SHIFT, VK_F10});
  ASSERT_EQ(menus.size(), 2u);
  for (const RECT& menu : menus) {
    EXPECT_NEAR(menu.top, row.bottom, 2);
    EXPECT_GE(menu.left, row.left);
    EXPECT_LT(menu.left, row.left + 40);
  }
  EXPECT_FALSE(separator_first);
  EXPECT_FALSE(shown(names::kEditorOverlay));  // nothing was chosen
}

// ----- the keyboard

// The list has the keyboard from the start; each way of opening a panel puts it in the
// panel's first edit box; Tab then goes round the panel in reading order, Shift+Tab back,
// never onto the list under it; a focused button shows the focus line.
TEST_F(WindowTest, TheKeyboardGoesWhereTheEyeDoes) {
  activate();
  EXPECT_EQ(focused(), names::kToolList);
  type({VK_DOWN});  // from the keyboard's row, selected from the start
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 1);

  BoxAnswers boxes;
  const std::string exe = write_file("Tools\\工具.exe", "x");
  struct Way {
    const char* name;
    std::function<void()> open;
    std::string_view panel;
  };
  const Way ways[] = {
      {"Ctrl+N",
       [&] {
         type({VK_CONTROL, 'N'});
       },
       names::kAddPanel},
      {"drop", [&] { drop({exe}); }, names::kAddPanel},
      {"Enter", [&] { type({VK_RETURN}); }, names::kViewPanel},
      {"double-click",
       [&] {
         NMITEMACTIVATE click{{control(names::kToolList), 0, NM_DBLCLK}};
         click.iItem = 0;
         SendMessageW(GetParent(control(names::kToolList)), WM_NOTIFY, 0,
                      reinterpret_cast<LPARAM>(&click));
         pump();
       },
       names::kViewPanel},
      {"F2",
       [&] {
         type({VK_RETURN});
         type({VK_F2});
       },
       names::kRenamePanel},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    activate();
    SetFocus(control(names::kToolList));
    select_row(0);
    way.open();
    ASSERT_TRUE(shown(names::kEditorOverlay));
    EXPECT_EQ(focused(), view::first_edit(way.panel));
    const std::vector<std::string_view> order = view::tab_order(way.panel);
    const size_t first = std::find(order.begin(), order.end(), focused()) - order.begin();
    for (size_t step = 1; step <= order.size(); ++step) {
      type({VK_TAB});
      EXPECT_EQ(focused(), order[(first + step) % order.size()]);
    }
    type({VK_SHIFT, VK_TAB});
    EXPECT_EQ(focused(), order[(first + order.size() - 1) % order.size()]);
    type({VK_ESCAPE});
    if (shown(names::kEditorOverlay)) type({VK_ESCAPE});
    EXPECT_FALSE(shown(names::kEditorOverlay));
    EXPECT_EQ(focused(), names::kToolList);
  }

  // A button with the keyboard shows a line of the focus colour inside its edge.
  type({VK_RETURN});
  HWND save = control(names::kViewSave);
  SetFocus(save);
  RedrawWindow(save, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(save);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x60, 0x60, 0x60));
  ReleaseDC(save, dc);
}

// The icon slots from the keyboard: Left and Right choose, Enter and Space stand for the
// double-click, the context key for the right press.
TEST_F(WindowTest, TheIconSlotsAnswerTheKeyboard) {
  std::vector<std::pair<view::Event, int>> events;
  for (view::Event e : {view::Event::slot_double_clicked, view::Event::slot_right_pressed,
                        view::Event::slot_cleared})
    manager->shell().events().bind(names::kViewSlots, e, [&events, e](int slot) {
      events.push_back({e, slot});
    });
  activate();
  select_row(0);
  type({VK_RETURN});
  SetFocus(control(names::kViewSlots));
  type({VK_RIGHT});
  type({VK_RIGHT});
  type({VK_RETURN});
  type({VK_LEFT});
  type({VK_SPACE});
  type({VK_APPS});
  type({VK_RIGHT});
  type({VK_RIGHT});  // round to the first
  type({VK_SHIFT, VK_F10});
  type({VK_DELETE});  // the slot's, not the menu's 删除
  EXPECT_EQ(events, (std::vector<std::pair<view::Event, int>>{{view::Event::slot_double_clicked, 2},
                                                              {view::Event::slot_double_clicked, 1},
                                                              {view::Event::slot_right_pressed, 1},
                                                              {view::Event::slot_right_pressed, 0},
                                                              {view::Event::slot_cleared, 0}}));
}

// ----- screen readers and high contrast

// What a screen reader reads through the system's accessibility interface: every control's
// name and role, each icon slot by its size with its state, a missing program in words.
TEST_F(WindowTest, AScreenReaderReadsEveryControlsNameAndRole) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(com));
  auto reader = [&](std::string_view name) {
    IAccessible* acc = nullptr;
    EXPECT_EQ(AccessibleObjectFromWindow(control(name), OBJID_CLIENT, win32::kAccessibleIid,
                                         reinterpret_cast<void**>(&acc)),
              S_OK)
        << name;
    return acc;
  };
  auto child = [](long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
  };
  auto text = [](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* acc,
                 long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    BSTR s = nullptr;
    std::string out;
    if (SUCCEEDED((acc->*get)(v, &s)) && s)
      out = win32::utf8_of_wide(std::wstring(s, SysStringLen(s)));
    SysFreeString(s);
    return out;
  };
  auto role = [&](IAccessible* acc, long id) {
    VARIANT r;
    VariantInit(&r);
    return SUCCEEDED(acc->get_accRole(child(id), &r)) && r.vt == VT_I4 ? r.lVal : -1L;
  };
  const std::pair<view::Kind, long> roles[] = {
      {view::Kind::edit, ROLE_SYSTEM_TEXT},
      {view::Kind::combo, ROLE_SYSTEM_COMBOBOX},
      {view::Kind::flat_button, ROLE_SYSTEM_PUSHBUTTON},
      {view::Kind::animation_box, ROLE_SYSTEM_GROUPING},
      {view::Kind::list_view, ROLE_SYSTEM_LIST},
      {view::Kind::panel, ROLE_SYSTEM_GROUPING},
      {view::Kind::label, ROLE_SYSTEM_STATICTEXT},
  };
  for (const view::Control& c : view::controls()) {
    for (const auto& [kind, expected] : roles) {
      if (c.kind != kind) continue;
      IAccessible* acc = reader(c.name);
      if (!acc) continue;
      EXPECT_EQ(role(acc, CHILDID_SELF), expected) << c.name;
      const std::string name = view::accessible_name(c);
      const std::string read = text(&IAccessible::get_accName, acc, CHILDID_SELF);
      if (!name.empty()) {
        EXPECT_EQ(read, name) << c.name;
      }
      if (c.kind == view::Kind::flat_button && name.empty()) {
        EXPECT_EQ(read, c.caption) << c.name;
      }
      acc->Release();
    }
  }
  const std::pair<const char*, const char*> spoken[] = {
      {"修改_工具名", "工具名"},   {"组合框1", "分类"},
      {"超级列表框1", "工具列表"}, {"关闭按钮_查看修改", "关闭"},
      {"超级按钮2", "浏览…"},      {"一键提取图标按钮", "一键提取文件图标"},
  };
  for (const auto& [control, name] : spoken) {
    IAccessible* acc = reader(control);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(text(&IAccessible::get_accName, acc, CHILDID_SELF), name) << control;
    acc->Release();
  }

  // Row 1 (child 2): its program is missing.
  IAccessible* list = reader(names::kToolList);
  EXPECT_TRUE(
      text(&IAccessible::get_accDescription, list, 2).starts_with("找不到这个工具的程序："));
  list->Release();

  IAccessible* slots = reader(names::kViewSlots);
  long count = 0;
  EXPECT_EQ(slots->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  for (long id = 1; id <= 3; ++id) {
    EXPECT_EQ(text(&IAccessible::get_accName, slots, id), view::slot_name(id - 1));
    EXPECT_EQ(role(slots, id), ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(text(&IAccessible::get_accDescription, slots, id), "空");
  }
  select_row(0);
  choose_menu_item("修改");
  EXPECT_EQ(text(&IAccessible::get_accDescription, slots, 3), "已设置");
  slots->Release();
  CoUninitialize();
}

// When the system asks for high contrast the window draws with the system's colours, and
// with the layout's again once it no longer does.
TEST_F(WindowTest, HighContrastDrawsWithTheSystemsColours) {
  select_row(0);
  choose_menu_item("修改");
  auto pixel = [&](std::string_view name, int x, int y) {
    HWND h = control(name);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ERASE);
    HDC dc = GetWindowDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
  };
  // Wine keeps no high-contrast setting (SPI_SETHIGHCONTRAST fails): the test answers for the
  // system and tells the window as Windows does.
  bool asked = false;
  window().set_high_contrast_asked([&asked] { return asked; });
  auto set_high_contrast = [&](bool on) {
    asked = on;
    SendMessageW(window().handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    pump();
  };
  const COLORREF window_colour = GetSysColor(COLOR_WINDOW),
                 text_colour = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kViewDescription, 3, 3), RGB(0x2D, 0x2D, 0x2D));
  set_high_contrast(true);
  EXPECT_NE(window().system_colours(), nullptr);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), text_colour);
  EXPECT_EQ(pixel(names::kViewDescription, 3, 3), window_colour);
  EXPECT_EQ(pixel(names::kViewCancel, 5, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ListView_GetBkColor(control(names::kToolList)), window_colour);
  set_high_contrast(false);
  EXPECT_EQ(window().system_colours(), nullptr);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(ListView_GetBkColor(control(names::kToolList)), RGB(0x2D, 0x2D, 0x2D));
}

}  // namespace

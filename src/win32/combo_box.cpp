// The category combo box: the system's drop-down list, owner-drawn in the layout's colours.
#include <algorithm>
#include <string>

#include "win32/text.h"
#include "win32/widgets.h"

namespace win32 {

HWND make_combo_box(const view::Control& c, HWND parent) {
  // The height of a combo box window includes its dropped list.
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"",
                               WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL |
                                   CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                               c.left, c.top, c.width, c.height + c.drop_height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))),
                               instance(), nullptr);
  for (const view::MenuItem& item : c.items)
    SendMessageW(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide_of_utf8(item.caption).c_str()));
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  return combo;
}

bool measure_combo_item(MEASUREITEMSTRUCT& item) {
  const view::Control* c = control_of_id(static_cast<int>(item.CtlID));
  if (item.CtlType != ODT_COMBOBOX || !c) return false;
  // The closed box as tall as the layout draws it; the rows of its list a line each.
  item.itemHeight = item.itemID == static_cast<UINT>(-1) ? std::max(c->height - 6, 8)
                                                         : view::font_pixel_height(c->font) + 8;
  return true;
}

// The row under the mouse as a flat button under the mouse.
void draw_combo_item(ControlHost& host, const DRAWITEMSTRUCT& item) {
  const view::Control* c = host.spec_of(item.hwndItem);
  if (!c) return;
  const bool highlighted = (item.itemState & ODS_SELECTED) && !(item.itemState & ODS_COMBOBOXEDIT);
  const view::ColourPair colours = highlighted
                                       ? view::ColourPair{0xFFFFFF, view::layout_data::kTitleGrey}
                                       : view::ColourPair{c->text_colour, c->background};
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, host.brush(colours.background));
  if (item.itemID == static_cast<UINT>(-1)) return;
  const LRESULT n = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
  if (n <= 0) return;
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour_ref(colours.text));
  r.left += 4;
  DrawTextW(item.hDC, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace win32

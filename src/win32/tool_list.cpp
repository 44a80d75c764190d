#include "win32/tool_list.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>

#include "win32/dpi.h"
#include "win32/text.h"
#include "win32/widgets.h"

namespace win32 {

ToolList::ToolList(const view::Control& c, HWND parent) {
  list_ = CreateWindowExW(0, WC_LISTVIEWW, L"",
                          WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                              LVS_NOSORTHEADER | LVS_OWNERDATA,
                          c.left, c.top, c.width, c.height, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(),
                          nullptr);
  ListView_SetExtendedListViewStyle(list_,
                                    LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
  int i = 0;
  for (const view::Column& col : view::list_columns()) {
    std::wstring header = wide_of_utf8(col.header);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.cx = col.width;
    column.pszText = header.data();
    ListView_InsertColumn(list_, i++, &column);
  }
  ListView_SetBkColor(list_, colour_ref(c.background));
  ListView_SetTextBkColor(list_, colour_ref(c.background));
  ListView_SetTextColor(list_, colour_ref(c.text_colour));
}

void ToolList::set_dpi(int dpi) {
  int i = 0, left = 0;
  for (const view::Column& col : view::list_columns()) {
    // Edges scaled, so the columns end where the layout's end.
    ListView_SetColumnWidth(list_, i++, scaled(left + col.width, dpi) - scaled(left, dpi));
    left += col.width;
  }
}

void ToolList::clear() {
  rows_.clear();
  warnings_.clear();
  untold_ = false;
  ListView_SetItemCountEx(list_, 0, 0);
}

bool ToolList::append(std::vector<std::wstring> cells) {
  rows_.push_back(std::move(cells));
  warnings_.emplace_back();
  if (untold_) return false;
  untold_ = true;
  return true;
}

void ToolList::sync() {
  if (!untold_) return;
  untold_ = false;
  ListView_SetItemCountEx(list_, count(), LVSICF_NOSCROLL);
}

void ToolList::give_cell(NMLVDISPINFOW& info) const {
  if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0) return;
  const int row = info.item.iItem, column = info.item.iSubItem;
  std::wstring_view text;
  if (row >= 0 && row < count() && column >= 0 && column < static_cast<int>(rows_[row].size()))
    text = rows_[row][column];
  const size_t n = std::min(text.size(), static_cast<size_t>(info.item.cchTextMax) - 1);
  text.copy(info.item.pszText, n);
  info.item.pszText[n] = L'\0';
}

void ToolList::set_warning(int row, std::wstring tip) {
  if (row < 0 || row >= count()) return;
  warnings_[row] = std::move(tip);
  if (!untold_) ListView_RedrawItems(list_, row, row);
}

const std::wstring& ToolList::warning(int row) const {
  static const std::wstring kNone;
  return row >= 0 && row < count() ? warnings_[row] : kNone;
}

LRESULT ToolList::custom_draw(NMLVCUSTOMDRAW& draw) const {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  if (warning(static_cast<int>(draw.nmcd.dwItemSpec)).empty()) return CDRF_DODEFAULT;
  draw.clrText = colour_ref(view::layout_data::kRowWarning);
  return CDRF_NEWFONT;
}

void ToolList::give_tip(NMLVGETINFOTIPW& tip) const {
  if (!tip.pszText || tip.cchTextMax <= 0) return;
  const std::wstring& text = warning(tip.iItem);
  // Our text in place of the cell's own (which the list puts there when it is cut).
  const size_t n = std::min(text.size(), static_cast<size_t>(tip.cchTextMax) - 1);
  if (n == 0) return;
  text.copy(tip.pszText, n);
  tip.pszText[n] = L'\0';
}

}  // namespace win32

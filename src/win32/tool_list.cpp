/*
 * Runs the tool list as a virtual report list view. Rows and warnings live in rows_ and warnings_,
 * are appended freely, and are announced to the control by sync; the control then reads them cell
 * by cell through LVN_GETDISPINFOW. The parent's notifications arrive at on_notify. The subclass
 * proc handles the drag that LVN_BEGINDRAG starts: mouse capture, an insertion line painted after
 * each WM_PAINT, an edge-scroll timer, and on release a row_dragged report with the target line.
 * drag_from_, line_before_ and scrolling_ are the drag's shared state, and end_drag resets them
 * together.
 */
#include "win32/tool_list.h"

// After windows.h, which it needs.
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "win32/dpi.h"
#include "win32/text.h"
#include "win32/widgets.h"

namespace win32 {

HWND ToolList::create(HWND parent) {
  const view::Control& c = entry_;
  // LVS_OWNERDATA: the control holds only a row count and asks give_cell for every text it draws.
  list_ = CreateWindowExW(0, WC_LISTVIEWW, L"",
                          WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                              LVS_NOSORTHEADER | LVS_OWNERDATA,
                          c.left, c.top, c.width, c.height, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))), instance(),
                          nullptr);
  if (!list_) return nullptr;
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
  follow_colours();
  // proc reads this object back from the reference data on every message the list receives.
  SetWindowSubclass(list_, proc, 0, reinterpret_cast<DWORD_PTR>(this));
  return list_;
}

void ToolList::follow_colours() {
  const view::ControlColours colours = host_.colours_of(entry_);
  ListView_SetBkColor(list_, colour_ref(colours.background));
  ListView_SetTextBkColor(list_, colour_ref(colours.background));
  ListView_SetTextColor(list_, colour_ref(colours.text));
  line_colour_ = colour_ref(colours.text);
  warning_colour_ = colour_ref(colours.warning_text);
  InvalidateRect(list_, nullptr, TRUE);
}

bool ToolList::on_notify(NMHDR& header, LRESULT* result) {
  switch (header.code) {
    case LVN_GETDISPINFOW:
      give_cell(reinterpret_cast<NMLVDISPINFOW&>(header));
      return true;
    case NM_CUSTOMDRAW:
      *result = custom_draw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
      return true;
    case LVN_GETINFOTIPW:
      give_tip(reinterpret_cast<NMLVGETINFOTIPW&>(header));
      return true;
    case NM_DBLCLK:
      // An event the layout does not ask for is left unhandled, so the list's default behaviour
      // applies.
      if (!entry_.reports(view::Event::double_clicked)) return false;
      report(view::Event::double_clicked);
      return true;
    case NM_RCLICK:
      if (!entry_.reports(view::Event::right_clicked)) return false;
      report(view::Event::right_clicked);
      return true;
    case LVN_BEGINDRAG:
      if (!entry_.reports(view::Event::row_dragged)) return false;
      begin_drag(reinterpret_cast<const NMLISTVIEW&>(header).iItem);
      return true;
    default:
      return false;
  }
}

void ToolList::begin_drag(int row) {
  if (row < 0 || row >= count() || !entry_.reports(view::Event::row_dragged)) return;
  drag_from_ = row;
  // Capture keeps mouse moves and the button's release coming to the list while the mouse is
  // outside it.
  SetCapture(list_);
}

int ToolList::insert_before(POINT at) const {
  const int n = ListView_GetItemCount(list_);
  LVHITTESTINFO hit{};
  hit.pt = at;
  const int row = ListView_HitTest(list_, &hit);
  if (row >= 0) {
    RECT r{};
    ListView_GetItemRect(list_, row, &r, LVIR_BOUNDS);
    // The upper half of a row puts the line before it and the lower half after it. With a row
    // spanning y 40 to 60, y 55 is at or below the middle 50 and gives row + 1.
    return at.y >= (r.top + r.bottom) / 2 ? row + 1 : row;
  }
  // Above the first row shown (on the header), the line goes before it; anywhere else after
  // the last.
  const int top = ListView_GetTopIndex(list_);
  RECT first{};
  if (n > 0 && ListView_GetItemRect(list_, top, &first, LVIR_BOUNDS) && at.y < first.top)
    return top;
  return n;
}

RECT ToolList::line_rect() const {
  RECT line{};
  const int n = ListView_GetItemCount(list_);
  if (line_before_ < 0 || n == 0) return line;
  RECT row{};
  ListView_GetItemRect(list_, std::min(line_before_, n - 1), &row, LVIR_BOUNDS);
  // Two pixels on the rows' edge, inside the rows where the edge is the header's.
  const int y = line_before_ < n ? row.top : row.bottom;
  // For a first shown row whose top is at y 20, the band is 20 to 22. For any other row at y 20 it
  // is 19 to 21, straddling the edge.
  const int top = line_before_ == ListView_GetTopIndex(list_) ? y : y - 1;
  RECT client{};
  GetClientRect(list_, &client);
  return RECT{client.left, top, client.right, top + 2};
}

void ToolList::draw_line() {
  const RECT line = line_rect();
  if (IsRectEmpty(&line)) return;
  HDC dc = GetDC(list_);
  HBRUSH brush = CreateSolidBrush(line_colour_);
  FillRect(dc, &line, brush);
  DeleteObject(brush);
  ReleaseDC(list_, dc);
}

void ToolList::show_insert_line(POINT at) {
  const int before = insert_before(at);
  // A move that keeps the same line repaints nothing.
  if (before == line_before_) return;
  // Erased too: the list paints its rows, not the margins beside them.
  RECT old = line_rect();
  InvalidateRect(list_, &old, TRUE);
  line_before_ = before;
  RECT now = line_rect();
  InvalidateRect(list_, &now, TRUE);
  // UpdateWindow paints now, so WM_PAINT draws the new line before the next mouse move.
  UpdateWindow(list_);
}

namespace {
constexpr UINT_PTR kEdgeScrollTimer = 1;
constexpr UINT kEdgeScrollMs = 60;
}  // namespace

int ToolList::edge_direction(POINT at) const {
  const int n = ListView_GetItemCount(list_);
  RECT first{};
  if (n == 0 || !ListView_GetItemRect(list_, ListView_GetTopIndex(list_), &first, LVIR_BOUNDS))
    return 0;
  const int row = first.bottom - first.top;
  RECT client{};
  GetClientRect(list_, &client);
  // The top zone reaches down to the first shown row's bottom, and it scrolls only when rows are
  // hidden above.
  if (at.y < first.top + row && ListView_GetTopIndex(list_) > 0) return -1;
  const int below = ListView_GetTopIndex(list_) + ListView_GetCountPerPage(list_);
  // below is the first row past the page. The one-row-high bottom zone scrolls only when such a
  // row exists.
  if (at.y >= client.bottom - row && below < n) return 1;
  return 0;
}

void ToolList::follow_mouse(POINT at) {
  mouse_ = at;
  show_insert_line(at);
  const int direction = edge_direction(at);
  // The timer is started or stopped only when the direction changes, so steady moves do not
  // restart its period.
  if (direction == scrolling_) return;
  scrolling_ = direction;
  if (direction != 0)
    SetTimer(list_, kEdgeScrollTimer, kEdgeScrollMs, nullptr);
  else
    KillTimer(list_, kEdgeScrollTimer);
}

void ToolList::hide_line() {
  RECT old = line_rect();
  line_before_ = -1;
  InvalidateRect(list_, &old, TRUE);
  UpdateWindow(list_);
}

void ToolList::scroll_a_row(int direction) {
  RECT first{};
  if (!ListView_GetItemRect(list_, ListView_GetTopIndex(list_), &first, LVIR_BOUNDS)) return;
  hide_line();
  // Scrolls by one row's height in pixels. follow_mouse then recomputes the line and the edge
  // direction at the unchanged mouse point, now over the moved rows.
  ListView_Scroll(list_, 0, direction * (first.bottom - first.top));
  follow_mouse(mouse_);
}

int ToolList::end_drag() {
  const int from = drag_from_;
  // drag_from_ is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED. proc then sees no
  // drag and does not end it a second time.
  drag_from_ = -1;
  if (scrolling_ != 0) KillTimer(list_, kEdgeScrollTimer);
  scrolling_ = 0;
  RECT old = line_rect();
  line_before_ = -1;
  InvalidateRect(list_, &old, TRUE);
  if (GetCapture() == list_) ReleaseCapture();
  return from;
}

LRESULT CALLBACK ToolList::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                DWORD_PTR self_ptr) {
  auto* self = reinterpret_cast<ToolList*>(self_ptr);
  if (self->dragging()) {
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
      case WM_MOUSEMOVE:
        self->follow_mouse(at);
        return 0;
      case WM_TIMER:
        if (wparam != kEdgeScrollTimer) break;
        if (self->scrolling_ != 0) self->scroll_a_row(self->scrolling_);
        return 0;
      case WM_MOUSEWHEEL: {
        self->hide_line();
        // The default scroll runs first, so the line is then placed against the rows at their new
        // positions.
        const LRESULT scrolled = DefSubclassProc(hwnd, message, wparam, lparam);
        // The wheel's point is on the screen.
        POINT in_list = at;
        ScreenToClient(hwnd, &in_list);
        self->follow_mouse(in_list);
        return scrolled;
      }
      case WM_PAINT: {
        const LRESULT painted = DefSubclassProc(hwnd, message, wparam, lparam);
        // The line is painted over the rows the default paint has just drawn; it is not part of
        // the control's own painting.
        self->draw_line();
        return painted;
      }
      case WM_LBUTTONUP: {
        // The target is read from the release point before end_drag clears the drag state.
        const int line = self->insert_before(at);
        const int from = self->end_drag();
        if (from >= 0) self->dropped(from, line);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Capture taken by another window cancels the drag without a drop. The message still goes
        // on to the default handling.
        self->end_drag();
        break;
      case WM_KEYDOWN:
        // Escape cancels the drag without reporting it.
        if (wparam == VK_ESCAPE) {
          self->end_drag();
          return 0;
        }
        break;
      default:
        break;
    }
  }
  // The list view selects several rows with Ctrl and Shift but knows no Ctrl+A of its own.
  if (message == WM_KEYDOWN && wparam == 'A' && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0) {
    // GetKeyState is negative while a key is down, so this needs Ctrl held with Shift and Alt up.
    // Item -1 sets the state on every row.
    ListView_SetItemState(hwnd, -1, LVIS_SELECTED, LVIS_SELECTED);
    return 0;
  }
  if (message == WM_SETFOCUS) {
    const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
    // Runs after the default handling has given the list the focus, since select_keyboard_row
    // checks GetFocus.
    self->select_keyboard_row();
    return result;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// A row dragged from a selection of several drags them all, as the press on a selected row
// left them; a row outside it is dragged alone.
void ToolList::dropped(int from, int line) {
  if (!(ListView_GetItemState(list_, from, LVIS_SELECTED) & LVIS_SELECTED)) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list_, from, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // line is the row the insertion line stood before, or the row count for after the last row. The
  // dragged rows are whatever is selected now.
  report(view::Event::row_dragged, line);
}

void ToolList::select_keyboard_row() {
  if (GetFocus() != list_ || count() == 0 || ListView_GetSelectedCount(list_) > 0) return;
  const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  // A focused index outside the rows falls back to the first row.
  const int row = focused >= 0 && focused < count() ? focused : 0;
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void ToolList::place(const RECT& r, int dpi) {
  Control::place(r, dpi);
  set_dpi(dpi);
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
  // The control's count drops to 0 at once. told_once_ stays set, so later rows are not selected
  // automatically again.
  ListView_SetItemCountEx(list_, 0, 0);
}

bool ToolList::append(std::vector<std::wstring> cells) {
  rows_.push_back(std::move(cells));
  warnings_.emplace_back();
  // untold_ stays set until sync, so only the first row appended since the last sync or clear
  // returns true.
  if (untold_) return false;
  untold_ = true;
  return true;
}

void ToolList::sync() {
  if (!untold_) return;
  untold_ = false;
  // LVSICF_NOSCROLL keeps the scroll position while the count grows.
  ListView_SetItemCountEx(list_, count(), LVSICF_NOSCROLL);
  // The list has the keyboard from the start, before its first rows: it lands on one then.
  if (!told_once_ && count() > 0) {
    // This happens once per object; rows filled in later are not selected again.
    told_once_ = true;
    select_keyboard_row();
  }
}

void ToolList::give_cell(NMLVDISPINFOW& info) const {
  if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0) return;
  const int row = info.item.iItem, column = info.item.iSubItem;
  std::wstring_view text;
  if (row >= 0 && row < count() && column >= 0 && column < static_cast<int>(rows_[row].size()))
    text = rows_[row][column];
  // One place is kept for the terminator: an 8-character text with cchTextMax 5 copies 4
  // characters. A cell outside rows_ gives an empty text.
  const size_t n = std::min(text.size(), static_cast<size_t>(info.item.cchTextMax) - 1);
  text.copy(info.item.pszText, n);
  info.item.pszText[n] = L'\0';
}

void ToolList::set_warning(int row, std::wstring tip) {
  if (row < 0 || row >= count()) return;
  warnings_[row] = std::move(tip);
  // While appended rows wait for sync, no redraw is asked here.
  if (!untold_) ListView_RedrawItems(list_, row, row);
}

void ToolList::set_cell(int row, int column, std::wstring text) {
  if (row < 0 || row >= count() || column < 0 || column >= static_cast<int>(rows_[row].size()))
    return;
  rows_[row][column] = std::move(text);
  if (!untold_) ListView_RedrawItems(list_, row, row);
}

const std::wstring& ToolList::warning(int row) const {
  static const std::wstring kNone;
  // Rows out of range share one static empty string, so a reference can always be returned.
  return row >= 0 && row < count() ? warnings_[row] : kNone;
}

LRESULT ToolList::custom_draw(NMLVCUSTOMDRAW& draw) const {
  // Asking for item notifications at prepaint is what brings the CDDS_ITEMPREPAINT stage handled
  // below.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  if (warning(static_cast<int>(draw.nmcd.dwItemSpec)).empty()) return CDRF_DODEFAULT;
  draw.clrText = warning_colour_;
  // CDRF_NEWFONT makes the control use the changed clrText.
  return CDRF_NEWFONT;
}

void ToolList::give_tip(NMLVGETINFOTIPW& tip) const {
  if (!tip.pszText || tip.cchTextMax <= 0) return;
  const std::wstring& text = warning(tip.iItem);
  // Our text in place of the cell's own (which the list puts there when it is cut).
  const size_t n = std::min(text.size(), static_cast<size_t>(tip.cchTextMax) - 1);
  // An empty warning leaves the buffer as the list filled it.
  if (n == 0) return;
  text.copy(tip.pszText, n);
  tip.pszText[n] = L'\0';
}

}  // namespace win32

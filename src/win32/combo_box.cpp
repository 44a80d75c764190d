// The category combo box: the system's drop-down list, drawn flat in the layout's colours.
// The closed field is painted here whole (field, border, current row, arrow), since the
// system's frame and arrow take no colours; the rows of the dropped list are owner-drawn.
#include "win32/widgets.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "win32/dpi.h"
#include "win32/fonts.h"
#include "win32/text.h"

namespace win32 {

namespace {

std::wstring row_text(HWND combo, int row) {
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
  if (row < 0 || n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// The combo box keeps no font of its own (a font given to it would size its field by the
// font): its field and rows are drawn in the layout's small font at the window's scale.
HFONT font_at(const view::Control& c, int dpi) {
  return layout_font(scaled(view::font_pixel_height(c.font), dpi));
}

int row_height(const view::Control& c, int dpi) {
  return std::max(scaled(view::font_pixel_height(c.font) + 8, dpi), 8);
}

class ComboBox : public Control {
 public:
  using Control::Control;

  HWND create(HWND parent) override;
  HWND handle() const override { return combo_; }
  // The dropped list is a window of its own.
  bool owns(HWND window) const override;
  // Its closed field exactly the layout's height, its list at least the layout's drop height,
  // the rows a line of its font each.
  void place(const RECT& r, int dpi) override;

  bool on_command(UINT code) override;
  // Sent while the combo box is made, before it is known by its window.
  bool on_measure_item(MEASUREITEMSTRUCT& item) override;
  // The rows of the dropped list.
  bool on_draw_item(const DRAWITEMSTRUCT& item) override;

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void paint_field();

  HWND combo_ = nullptr;
};

void ComboBox::paint_field() {
  ControlHost& host = host_;
  HWND combo = combo_;
  const view::Control& c = entry_;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(combo, &ps);
  const int dpi = host.dpi(), line = line_width(dpi);
  RECT r;
  GetClientRect(combo, &r);
  const view::ControlColours colours = host.colours_of(c);
  FillRect(dc, &r, host.brush(colours.background));
  // The edit boxes' border; the keyboard's place in the focus colour.
  const uint32_t border = GetFocus() == combo ? colours.focus_line : colours.line;
  RECT frame = r;
  for (int i = 0; i < line; ++i) {
    FrameRect(dc, &frame, host.brush(border));
    InflateRect(&frame, -1, -1);
  }
  // The arrow: a triangle pointing down at the right end.
  const int half = scaled(5, dpi), right = r.right - scaled(12, dpi);
  const int middle = (r.top + r.bottom) / 2;
  const COLORREF text_colour =
      colour_ref(IsWindowEnabled(combo) ? colours.text : darker(colours.text));
  const POINT arrow[3] = {{right - 2 * half, middle - half / 2},
                          {right, middle - half / 2},
                          {right - half, middle + half / 2 + 1}};
  HBRUSH fill = CreateSolidBrush(text_colour);
  HPEN pen = CreatePen(PS_SOLID, 1, text_colour);
  HGDIOBJ old_brush = SelectObject(dc, fill), old_pen = SelectObject(dc, pen);
  Polygon(dc, arrow, 3);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(fill);
  DeleteObject(pen);

  const std::wstring text =
      row_text(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
  RECT place = r;
  place.left += line + scaled(4, dpi);
  place.right = right - 2 * half - scaled(4, dpi);
  HGDIOBJ old_font = SelectObject(dc, font_at(c, dpi));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text_colour);
  DrawTextW(dc, text.c_str(), -1, &place,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old_font);
  EndPaint(combo, &ps);
}

LRESULT CALLBACK ComboBox::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                DWORD_PTR data) {
  auto* self = reinterpret_cast<ComboBox*>(data);
  switch (message) {
    case WM_PAINT:
      self->paint_field();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    // No frame of the system's (a sunken edge): the whole window is the field we paint.
    case WM_NCCALCSIZE:
      return 0;
    case WM_NCPAINT:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_WINDOWPOSCHANGED:
    case CB_SETCURSEL: {
      const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, proc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

HWND ComboBox::create(HWND parent) {
  const view::Control& c = entry_;
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"",
                               WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL |
                                   CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                               c.left, c.top, c.width, c.height + c.drop_height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c))),
                               instance(), nullptr);
  if (!combo) return nullptr;
  for (const view::MenuItem& item : c.items)
    SendMessageW(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide_of_utf8(item.caption).c_str()));
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  combo_ = combo;
  SetWindowSubclass(combo, proc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetWindowPos(combo, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return combo;
}

bool ComboBox::owns(HWND window) const {
  if (!window) return false;
  if (window == combo_) return true;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo_, &info) && info.hwndList == window;
}

bool ComboBox::on_command(UINT code) {
  if (code != CBN_SELCHANGE) return false;
  report(view::Event::item_selected, static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0)));
  return true;
}

// The layout's own place (a combo box is never moved); it keeps no font (font_at).
void ComboBox::place(const RECT&, int dpi) {
  HWND combo = combo_;
  const view::Control& c = entry_;
  const RECT r = scaled_rect(c, dpi);
  const int height = r.bottom - r.top;
  SendMessageW(combo, CB_SETITEMHEIGHT, 0, row_height(c, dpi));
  // The height a combo box window is given is its dropped list's extent.
  SetWindowPos(combo, nullptr, r.left, r.top, r.right - r.left,
               scaled(c.top + c.height + c.drop_height, dpi) - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The closed field's height follows its item height, corrected until the field is exactly
  // the layout's height.
  // (The height read back need not be the height given: each step moves the given one.)
  LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 4 && field != CB_ERR; ++attempt) {
    RECT now;
    GetWindowRect(combo, &now);
    const int off = height - (now.bottom - now.top);
    if (off == 0) break;
    field = std::max<LRESULT>(field + off, 1);
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

bool ComboBox::on_measure_item(MEASUREITEMSTRUCT& item) {
  if (item.CtlType != ODT_COMBOBOX) return false;
  // Corrected for the dpi by place.
  item.itemHeight = item.itemID == static_cast<UINT>(-1) ? std::max(entry_.height - 6, 8)
                                                         : view::font_pixel_height(entry_.font) + 8;
  return true;
}

// The row under the mouse as a flat button under the mouse.
bool ComboBox::on_draw_item(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_COMBOBOX) return false;
  if (item.itemState & ODS_COMBOBOXEDIT) {
    // The field is painted whole, in its own time.
    InvalidateRect(item.hwndItem, nullptr, FALSE);
    return true;
  }
  const bool highlighted = (item.itemState & ODS_SELECTED) != 0;
  const view::ControlColours k = host_.colours_of(entry_);
  const view::ColourPair colours =
      highlighted
          ? (host_.system_colours() ? k.hover
                                    : view::ColourPair{0xFFFFFF, view::layout_data::kTitleGrey})
          : view::ColourPair{k.text, k.background};
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, host_.brush(colours.background));
  if (item.itemID == static_cast<UINT>(-1)) return true;
  const std::wstring text = row_text(item.hwndItem, static_cast<int>(item.itemID));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, colour_ref(colours.text));
  r.left += scaled(4, host_.dpi());
  HGDIOBJ old_font = SelectObject(item.hDC, font_at(entry_, host_.dpi()));
  DrawTextW(item.hDC, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, old_font);
  return true;
}

std::unique_ptr<Control> make_combo_box(ControlHost& host, const view::Control& c) {
  return std::make_unique<ComboBox>(host, c);
}

}  // namespace win32

/*
 * Runs a modal dialog made from a template built in memory. The `Box` on `run_list_choice`'s stack
 * goes in as the init parameter and is kept in `DWLP_USER`. On `WM_INITDIALOG` the prompt, an
 * optional find field, the report list and two buttons are created and laid out, then the columns
 * are added. The list is filled either by `search`, which runs again on every change to the field,
 * or once from the choice's fixed rows. Enter, the accept button or a double click records the
 * selected row and ends the dialog with `IDOK`. The index returned refers to the rows shown last:
 * search results when searching, the fixed rows otherwise.
 */
#include "win32/list_choice_box.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/gbk.h"
#include "win32/text.h"

namespace win32 {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Child identifiers; the buttons use `IDOK` and `IDCANCEL` instead, so the dialog manager maps
// Enter and Escape to them.
enum : int { kPrompt = 100, kField = 101, kList = 102 };
// Identifier of the find field's subclass, used both when adding and when removing it.
constexpr UINT_PTR kFieldSubclass = 1;

// `chosen` stays -1 until a row is chosen.
struct Box {
  const view::ListChoice* choice = nullptr;
  HWND prompt = nullptr, field = nullptr, list = nullptr, accept = nullptr, cancel = nullptr;
  int chosen = -1;
};

// The dialog's template: a caption and the system's dialog font, no controls (they are made
// in WM_INITDIALOG, to the number of columns the choice has). Sizes in dialog units.
std::vector<WORD> dialog_template(const std::wstring& caption) {
  // The fixed header is 18 bytes, nine WORDs. A vector of WORDs keeps the WORD alignment that the
  // variable-length parts after it need.
  std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
  // `DS_SHELLFONT` requires the point size and face name that are appended at the end.
  d->style = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  d->cdit = 0;
  d->cx = 420;
  d->cy = 250;
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  // The caption follows as UTF-16 units, terminated by zero.
  for (wchar_t c : caption) t.push_back(static_cast<WORD>(c));
  t.push_back(0);
  // The point size comes before the face name.
  t.push_back(9);  // points
  for (wchar_t c : std::wstring(L"MS Shell Dlg 2")) t.push_back(static_cast<WORD>(c));
  t.push_back(0);
  return t;
}

void fill(Box& b, const Rows& rows) {
  // Painting is suspended while the list is refilled, then turned back on and invalidated at the
  // end.
  SendMessageW(b.list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(b.list);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      std::wstring text = wide_of_host(rows[r][c]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(r);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      // Cell 0 inserts the item for row r; later cells set its subitems.
      if (c == 0)
        SendMessageW(b.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      else
        SendMessageW(b.list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
    }
  }
  // The first row is selected and focused, so Enter chooses it at once. An empty result selects
  // nothing, and the accept button is disabled below.
  if (!rows.empty())
    ListView_SetItemState(b.list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(b.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(b.list, nullptr, TRUE);
  EnableWindow(b.accept, !rows.empty());
}

void search(Box& b) {
  std::string gbk;
  // A character GBK lacks is in no tool.
  fill(b, platform::utf8_to_gbk(utf8_of_wide(window_text(b.field)), &gbk) ? b.choice->search(gbk)
                                                                          : Rows{});
}

// The find field hands the keys that walk a list to the list, so the keyboard never has to
// leave the field to pick a row.
LRESULT CALLBACK field_proc(HWND field, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                            DWORD_PTR list) {
  // Only these four keys are passed on, and returning 0 keeps them from the edit control; Left,
  // Right, Home and End still move the caret in the field.
  if (message == WM_KEYDOWN && (w == VK_UP || w == VK_DOWN || w == VK_PRIOR || w == VK_NEXT)) {
    SendMessageW(reinterpret_cast<HWND>(list), WM_KEYDOWN, w, l);
    return 0;
  }
  // The subclass is taken off on the field's last message.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(field, field_proc, kFieldSubclass);
  return DefSubclassProc(field, message, w, l);
}

HWND child(HWND box, const wchar_t* window_class, const std::wstring& text, DWORD style, int id,
           DWORD extended = 0) {
  // Children start at zero size; `lay_out` places them afterwards.
  HWND w = CreateWindowExW(extended, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                           0, 0, 0, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  // Without this, children created with `CreateWindowExW` would not get the dialog font from the
  // template.
  SendMessageW(w, WM_SETFONT, SendMessageW(box, WM_GETFONT, 0, 0), TRUE);
  return w;
}

void lay_out(Box& b, HWND box) {
  RECT r;
  GetClientRect(box, &r);
  RECT unit{0, 0, 4, 8};  // a margin, a line and a button in dialog units
  // Four by eight dialog units map to one average character width and one character height in
  // pixels.
  MapDialogRect(box, &unit);
  const int margin = unit.right * 2, line = unit.bottom + unit.bottom / 2;
  // Example: a unit mapped to 7 by 15 pixels gives a margin of 14, a line of 22, and buttons 98
  // wide and 26 high.
  const int button_w = unit.right * 14, button_h = unit.bottom * 14 / 8;
  const int width = r.right - 2 * margin;
  int y = margin;
  MoveWindow(b.prompt, margin, y, width, line * 2, TRUE);
  y += line * 2;
  if (b.field) {
    MoveWindow(b.field, margin, y, width, button_h, TRUE);
    y += button_h + margin / 2;
  }
  const int buttons_y = r.bottom - margin - button_h;
  // The list takes the space from `y` down to one margin above the buttons.
  MoveWindow(b.list, margin, y, width, buttons_y - margin - y, TRUE);
  MoveWindow(b.cancel, r.right - margin - button_w, buttons_y, button_w, button_h, TRUE);
  // The accept button sits half a margin left of cancel; with a client width of 600, margin 14 and
  // button width 98, cancel starts at 488 and accept at 383, ending at 481.
  MoveWindow(b.accept, r.right - 2 * (margin / 2 + button_w) - margin / 2, buttons_y, button_w,
             button_h, TRUE);
}

void make_controls(Box& b, HWND box) {
  const view::ListChoice& c = *b.choice;
  b.prompt = child(box, L"STATIC", wide_of_host(c.prompt), SS_LEFT, kPrompt);
  if (c.search)
    b.field = child(box, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kField, WS_EX_CLIENTEDGE);
  b.list =
      child(box, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
            kList, WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(b.list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  b.accept = child(box, L"BUTTON", wide_of_host(c.accept), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  b.cancel = child(box, L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  // Laid out before the columns are added, so the list's client width is known when they are
  // sized.
  lay_out(b, box);

  RECT list;
  GetClientRect(b.list, &list);
  for (size_t i = 0; i < c.columns.size(); ++i) {
    std::wstring header = wide_of_host(c.columns[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = header.data();
    // The first column (a category) narrow, the others sharing what is left.
    const int rest = c.columns.size() > 1 ? static_cast<int>(c.columns.size()) - 1 : 1;
    // Example: a list 600 wide with three columns gives a first column of 100 and two columns of
    // 248 each.
    column.cx = i == 0 ? list.right / 6 : (list.right - list.right / 6) / rest - 2;
    SendMessageW(b.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  if (b.field) {
    // The list's handle is the reference data that `field_proc` sends the keys to.
    SetWindowSubclass(b.field, field_proc, kFieldSubclass, reinterpret_cast<DWORD_PTR>(b.list));
    // The first search runs on the empty field, so the list is filled before the dialog shows.
    search(b);
  } else {
    // Rows that stay as they are: each column as wide as what it holds.
    fill(b, c.rows);
    for (size_t i = 0; i < c.columns.size(); ++i)
      ListView_SetColumnWidth(b.list, static_cast<int>(i), LVSCW_AUTOSIZE_USEHEADER);
  }
}

void choose(Box& b, HWND box) {
  // Searching from -1 finds the first selected row; none returns -1.
  const int row = ListView_GetNextItem(b.list, -1, LVNI_SELECTED);
  if (row < 0) return;  // only a row can be chosen
  b.chosen = row;
  EndDialog(box, IDOK);
}

INT_PTR CALLBACK box_proc(HWND box, UINT message, WPARAM w, LPARAM l) {
  // Messages that come before `WM_INITDIALOG` find `DWLP_USER` still 0, which is why the notify
  // branch checks `b`.
  Box* b = reinterpret_cast<Box*>(GetWindowLongPtrW(box, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(box, DWLP_USER, l);
      b = reinterpret_cast<Box*>(l);
      make_controls(*b, box);
      SetFocus(b->field ? b->field : b->list);
      // Returning FALSE tells the dialog manager not to set the default focus over the focus just
      // set.
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) choose(*b, box);
      if (LOWORD(w) == IDCANCEL) EndDialog(box, IDCANCEL);
      // `EN_CHANGE` comes on each change to the field's text, so every keystroke runs the search
      // again.
      if (LOWORD(w) == kField && HIWORD(w) == EN_CHANGE) search(*b);
      return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(l);
      // Only the list's notifications are handled here.
      if (b && n->hwndFrom == b->list) {
        if (n->code == NM_DBLCLK) choose(*b, box);
        if (n->code == LVN_ITEMCHANGED)
          EnableWindow(b->accept, ListView_GetNextItem(b->list, -1, LVNI_SELECTED) >= 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<int> run_list_choice(HWND owner, const view::ListChoice& choice) {
  Box b;
  b.choice = &choice;
  std::vector<WORD> t = dialog_template(wide_of_host(choice.caption));
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()),
                              owner, box_proc, reinterpret_cast<LPARAM>(&b));
  // Cancel, Escape, closing from the system menu, or a dialog that could not be created (-1) all
  // give no value.
  if (result != IDOK || b.chosen < 0) return std::nullopt;
  return b.chosen;
}

}  // namespace win32

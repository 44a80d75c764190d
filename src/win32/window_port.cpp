/*
 * Carries the layout's port calls over to the Win32 main window. Most calls first check the name
 * for the target kind with known, then find the control's window through MainWindow. They work it
 * with the system's messages or with the holder, tool list, menu bar and animation box objects.
 * Host texts arrive as GBK and are widened with wide_of_host, and every stored row keeps its host
 * bytes so cells read back exactly as given. Key and Tab handling are handed to the window at
 * construction and taken back at destruction. Message boxes and dialogs run between begin_modal
 * and end_modal.
 */
#include "win32/window_port.h"

#include <commctrl.h>

#include <algorithm>

#include "view/file_types.h"
#include "view/focus.h"
#include "view/keys.h"
#include "win32/dialogs.h"
#include "win32/fonts.h"
#include "win32/list_choice_box.h"
#include "win32/text.h"

namespace win32 {

Win32WindowPort::Win32WindowPort(MainWindow& window) : window_(window) {
  // A key with no command returns false, so the window handles it as usual; one with a command is
  // reported as that command's control and event, and counts as handled.
  window_.set_key_handler([this](std::string_view key, std::string_view focused) {
    std::optional<view::KeyCommand> command = view::command_for_key(*this, key, focused);
    if (!command) return false;
    window_.report(command->control, command->event);
    return true;
  });
  // The control to focus after `focused` comes from view::next_focus; backwards reverses the
  // order.
  window_.set_focus_mover([this](std::string_view focused, bool backwards) {
    return view::next_focus(*this, focused, backwards);
  });
}

// Both handlers capture this, so they are emptied before the port goes while the window may still
// call them.
Win32WindowPort::~Win32WindowPort() {
  window_.set_key_handler({});
  window_.set_focus_mover({});
}

void Win32WindowPort::warn(const std::string& note) {
  // Goes to the debugger's output only, one line per note.
  OutputDebugStringW(wide_of_utf8(note + "\n").c_str());
}

// nullptr for a name that is not a known list.
ToolList* Win32WindowPort::list_of(std::string_view list) {
  HWND w = window_of(view::Target::list, list);
  return w ? window_.tool_list(w) : nullptr;
}

// nullptr unless known accepts the name for that target, even when the window has a control of
// that name.
HWND Win32WindowPort::window_of(view::Target target, std::string_view control) {
  return known(target, control) ? window_.control(control) : nullptr;
}

bool Win32WindowPort::show_text(std::string_view control, const std::string& utf8) {
  // Looked up without known: any control with a window takes text, and false means there was none.
  HWND w = window_.control(control);
  if (!w) return false;
  // Edit boxes, labels and the flat buttons all take CR LF as a line break.
  SetWindowTextW(w, wide_of_utf8(utf8).c_str());
  // Only a flat button is invalidated after its text changes, without erasing its background.
  if (window_.entry_of(w)->kind == view::Kind::flat_button) InvalidateRect(w, nullptr, FALSE);
  return true;
}

std::string Win32WindowPort::shown_text(std::string_view control) {
  HWND w = window_.control(control);
  return w ? utf8_of_wide(window_text(w)) : std::string();
}

void Win32WindowPort::set_enabled(std::string_view control, bool enabled) {
  if (HWND w = window_of(view::Target::control, control)) EnableWindow(w, enabled);
}

bool Win32WindowPort::enabled(std::string_view control) {
  HWND w = window_of(view::Target::control, control);
  return w && IsWindowEnabled(w);
}

void Win32WindowPort::set_visible(std::string_view control, bool visible) {
  // SW_SHOWNA shows the control without activating it, so the focus stays where it was.
  if (HWND w = window_of(view::Target::control, control))
    ShowWindow(w, visible ? SW_SHOWNA : SW_HIDE);
}

// Visible as the layout means it: the control's own flag, whether or not the window is
// on screen yet.
bool Win32WindowPort::visible(std::string_view control) {
  HWND w = window_of(view::Target::control, control);
  return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE);
}

void Win32WindowPort::set_focus(std::string_view control) {
  if (HWND w = window_of(view::Target::control, control)) SetFocus(w);
}

void Win32WindowPort::move(std::string_view control, int left, int top) {
  // Only a holder moves, and it moves through the window rather than by a direct window call.
  if (HWND w = window_of(view::Target::holder, control)) window_.move_holder(w, left, top);
}

void Win32WindowPort::set_holder_colours(std::string_view control, uint32_t line, uint32_t fill) {
  if (HWND w = window_of(view::Target::holder, control)) window_.holder(w)->set_colours(line, fill);
}

void Win32WindowPort::set_current_page(std::string_view control, int page) {
  if (HWND w = window_of(view::Target::pages, control)) window_.holder(w)->set_page(page);
}

int Win32WindowPort::current_page(std::string_view control) {
  HWND w = window_of(view::Target::pages, control);
  return w ? window_.holder(w)->current_page() : -1;
}

void Win32WindowPort::set_current_index(std::string_view control, int index) {
  HWND w = window_of(view::Target::combo, control);
  if (!w) return;
  const int count = static_cast<int>(SendMessageW(w, CB_GETCOUNT, 0, 0));
  // An index outside 0..count-1 becomes -1, which clears the selection: with 3 items, index 3 or
  // -2 leaves the combo box showing none.
  SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < count ? index : -1), 0);
}

int Win32WindowPort::current_index(std::string_view control) {
  HWND w = window_of(view::Target::combo, control);
  // CB_GETCURSEL gives -1 when nothing is selected, the same answer as for an unknown name.
  return w ? static_cast<int>(SendMessageW(w, CB_GETCURSEL, 0, 0)) : -1;
}

void Win32WindowPort::clear_rows(std::string_view list) {
  if (ToolList* l = list_of(list)) {
    l->clear();
    // The stored cells are cleared with the control, so they stay row for row with the list.
    rows_.clear();
  }
}

void Win32WindowPort::append_row(std::string_view list, const std::vector<std::string>& cells) {
  ToolList* l = list_of(list);
  if (!l) return;
  // Cells beyond the list's columns are dropped from both the shown row and the stored one: 5
  // cells over 3 columns keep the first 3.
  const size_t columns = std::min(cells.size(), view::list_columns().size());
  std::vector<std::wstring> shown;
  for (size_t column = 0; column < columns; ++column) shown.push_back(wide_of_host(cells[column]));
  window_.append_row(*l, std::move(shown));
  // The stored copy keeps the host bytes, so cell() returns them without a round trip through
  // UTF-16.
  rows_.emplace_back(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(columns));
}

void Win32WindowPort::set_row_warning(std::string_view list, int row, std::string_view text) {
  if (ToolList* l = list_of(list)) l->set_warning(row, wide_of_host(text));
}

void Win32WindowPort::set_cell(std::string_view list, int row, int column, std::string_view text) {
  ToolList* l = list_of(list);
  // Bounds come from the stored rows, not the control: a cell outside them is neither stored nor
  // shown.
  if (!l || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
      column >= static_cast<int>(rows_[row].size()))
    return;
  // Store and control change together, so cell() reads back what is shown.
  rows_[row][column] = std::string(text);
  l->set_cell(row, column, wide_of_host(text));
}

int Win32WindowPort::row_count(std::string_view list) {
  ToolList* l = list_of(list);
  // Counted on the control; 0 for a name that is not a known list.
  return l ? l->count() : 0;
}

std::string Win32WindowPort::cell(std::string_view list, int row, int column) {
  // Read from the stored host bytes; an empty string for an unknown list or for a row or column
  // outside them.
  if (!list_of(list) || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
      column >= static_cast<int>(rows_[row].size()))
    return {};
  return rows_[row][column];
}

int Win32WindowPort::selected_row(std::string_view list) {
  ToolList* l = list_of(list);
  if (!l) return -1;
  l->sync();
  HWND w = l->handle();
  // The focused row wins when it is also selected; otherwise the lowest selected row, or -1 when
  // there is none. With rows 1 and 4 selected, focus on 4 gives 4, and focus on unselected 2 gives
  // 1.
  const int focused = ListView_GetNextItem(w, -1, LVNI_FOCUSED);
  if (focused >= 0 && (ListView_GetItemState(w, focused, LVIS_SELECTED) & LVIS_SELECTED))
    return focused;
  return ListView_GetNextItem(w, -1, LVNI_SELECTED);
}

void Win32WindowPort::select_row(std::string_view list, int row) {
  ToolList* l = list_of(list);
  if (!l || row < 0 || row >= l->count()) return;
  select_rows(list, {row});
}

std::vector<int> Win32WindowPort::selected_rows(std::string_view list) {
  std::vector<int> rows;
  ToolList* l = list_of(list);
  if (!l) return rows;
  l->sync();
  // Walks the selected rows in ascending order; the vector is empty when none is selected.
  for (int row = ListView_GetNextItem(l->handle(), -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(l->handle(), row, LVNI_SELECTED))
    rows.push_back(row);
  return rows;
}

void Win32WindowPort::select_rows(std::string_view list, const std::vector<int>& rows) {
  ToolList* l = list_of(list);
  if (!l) return;
  l->sync();
  HWND w = l->handle();
  // Selected, the first focused, without scrolling.
  ListView_SetItemState(w, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  bool first = true;
  for (int row : rows) {
    // Rows out of range are skipped and do not take the focus: for {9, 2, 5} over 4 rows, 2 is
    // focused and marked, then 5 is selected as well. An empty vector leaves nothing selected.
    if (row < 0 || row >= l->count()) continue;
    const UINT state = first ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
    ListView_SetItemState(w, row, state, state);
    // The selection mark is the anchor a later Shift-click extends from.
    if (first) ListView_SetSelectionMark(w, row);
    first = false;
  }
}

void Win32WindowPort::set_menu_enabled(std::string_view name, bool enabled) {
  // Menus and items both take enabling; the other menu calls accept items only.
  if (known(view::Target::menu_or_item, name))
    window_.menu_bar().set_menu_enabled(name, enabled, window_.handle());
}

bool Win32WindowPort::menu_enabled(std::string_view name) {
  return known(view::Target::menu_or_item, name) && window_.menu_bar().menu_enabled(name);
}

void Win32WindowPort::set_menu_item_visible(std::string_view item, bool visible) {
  if (known(view::Target::menu_item, item)) window_.menu_bar().set_item_visible(item, visible);
}

bool Win32WindowPort::menu_item_visible(std::string_view item) {
  return known(view::Target::menu_item, item) && window_.menu_bar().item_visible(item);
}

void Win32WindowPort::set_menu_item_checked(std::string_view item, bool checked) {
  if (known(view::Target::menu_item, item)) window_.menu_bar().set_item_checked(item, checked);
}

bool Win32WindowPort::menu_item_checked(std::string_view item) {
  return known(view::Target::menu_item, item) && window_.menu_bar().item_checked(item);
}

void Win32WindowPort::set_menu_item_text(std::string_view item, std::string_view utf8) {
  if (known(view::Target::menu_item, item)) window_.menu_bar().set_item_text(item, utf8);
}

std::string Win32WindowPort::menu_item_text(std::string_view item) {
  return known(view::Target::menu_item, item) ? window_.menu_bar().item_text(item) : std::string();
}

void Win32WindowPort::set_window_title(std::string_view text) {
  if (HWND w = window_.handle()) SetWindowTextW(w, wide_of_host(text).c_str());
}

std::string Win32WindowPort::window_title() {
  std::string gbk;
  HWND w = window_.handle();
  // The title is read back as host bytes, going UTF-16 to UTF-8 to GBK; an empty string when the
  // GBK conversion fails.
  return w && platform::utf8_to_gbk(utf8_of_wide(window_text(w)), &gbk) ? gbk : std::string();
}

void Win32WindowPort::popup_menu(std::string_view menu) {
  if (known(view::Target::menu, menu)) window_.popup_menu(menu);
}

void Win32WindowPort::set_timer_interval(std::string_view timer, int ms) {
  if (known(view::Target::timer, timer)) window_.set_timer(timer, ms);
}

int Win32WindowPort::timer_interval(std::string_view timer) {
  return known(view::Target::timer, timer) ? window_.timer_interval(timer) : 0;
}

int Win32WindowPort::add_slot(std::string_view box, int left, int top) {
  AnimationBox* b = known(view::Target::icon_slots, box) ? window_.animation_box(box) : nullptr;
  // -1 when the name is not a known icon slot box or the window has no animation box of that name.
  return b ? b->add_slot(left, top) : -1;
}

void Win32WindowPort::set_slot_picture(std::string_view box, int slot, std::string_view bytes,
                                       bool animate) {
  if (AnimationBox* b = known(view::Target::icon_slots, box) ? window_.animation_box(box) : nullptr)
    b->set_picture(slot, bytes, animate);
}

view::MessageAnswer Win32WindowPort::show_message(const view::Message& message) {
  // save_discard_cancel is shown as Yes/No/Cancel, where Yes stands for save and No for discard.
  const bool save = message.buttons == view::MessageButtons::save_discard_cancel;
  UINT flags = message.buttons == view::MessageButtons::yes_no ? MB_YESNO
               : save                                          ? MB_YESNOCANCEL
                                                               : MB_OK;
  // Only the yes/no box can default to its second button; the others default to the first.
  if (message.buttons == view::MessageButtons::yes_no &&
      message.preferred == view::MessageAnswer::no)
    flags |= MB_DEFBUTTON2;
  switch (message.icon) {
    case view::MessageIcon::none:
      break;
    case view::MessageIcon::warning:
      flags |= MB_ICONWARNING;
      break;
    case view::MessageIcon::error:
      flags |= MB_ICONERROR;
      break;
    case view::MessageIcon::question:
      flags |= MB_ICONQUESTION;
      break;
  }
  // A box without an owner gives the keyboard back to no one when it closes: the control
  // that had it gets it again, so the window's keys go on working.
  HWND focus = GetFocus();
  window_.begin_modal();
  const int answer =
      show_message_box(wide_of_host(message.text), wide_of_host(message.caption), flags);
  window_.end_modal();
  // Only when the main window is visible: the saved control gets the focus if it still exists and
  // is visible, the main window otherwise.
  if (HWND main = window_.handle(); main && IsWindowVisible(main)) {
    SetActiveWindow(main);
    SetFocus(focus && IsWindow(focus) && IsWindowVisible(focus) ? focus : main);
  }
  // An OK box answers ok whatever closed it. In the save box any answer other than Yes or No,
  // Cancel or closing, is cancel; in the yes/no box anything but Yes is no.
  if (message.buttons == view::MessageButtons::ok) return view::MessageAnswer::ok;
  if (save)
    return answer == IDYES  ? view::MessageAnswer::save
           : answer == IDNO ? view::MessageAnswer::discard
                            : view::MessageAnswer::cancel;
  return answer == IDYES ? view::MessageAnswer::yes : view::MessageAnswer::no;
}

std::optional<std::string> Win32WindowPort::choose_open_file(std::string_view dialog) {
  // An unknown dialog name shows nothing and answers nullopt.
  if (!known(view::Target::dialog, dialog)) return std::nullopt;
  window_.begin_modal();
  std::optional<std::string> chosen = choose_file_to_open(
      window_.handle(), view::file_types(platform::gbk_to_utf8(dialog_filter(dialog))),
      dialog_folder(dialog));
  window_.end_modal();
  return chosen;
}

std::optional<int> Win32WindowPort::choose_in_list(const view::ListChoice& choice) {
  // The focus is saved and restored as in show_message, but the main window is not reactivated.
  HWND focus = GetFocus();
  window_.begin_modal();
  const std::optional<int> chosen = run_list_choice(window_.handle(), choice);
  window_.end_modal();
  if (HWND main = window_.handle(); main && IsWindowVisible(main))
    SetFocus(focus && IsWindow(focus) && IsWindowVisible(focus) ? focus : main);
  return chosen;
}

int Win32WindowPort::text_width(std::string_view text) {
  return measure_text_width(text);
}

void Win32WindowPort::close_window() {
  // Posted, not sent: the window closes from its message loop after the caller has returned;
  // nothing is posted when there is no handle.
  if (window_.handle()) PostMessageW(window_.handle(), WM_CLOSE, 0, 0);
}

}  // namespace win32

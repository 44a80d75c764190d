// The tool list: a report list view with the layout's columns that keeps no rows of its own.
// It draws from this copy and learns of appended rows once, when it is next asked or the
// window's loop runs, so that thousands of tools fill at once. Its double-clicks, right clicks
// and dragged rows are reported where the layout asks.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <string>
#include <vector>

#include "view/colours.h"
#include "view/layout.h"
#include "win32/widgets.h"

namespace win32 {

class ToolList : public Control {
 public:
  using Control::Control;

  HWND create(HWND parent) override;
  HWND handle() const override { return list_; }
  // The columns at their widths at `dpi` (the rows follow the font).
  void place(const RECT& r, int dpi) override;
  // Its text, background, lines and warning rows in the control's colours now.
  void follow_colours() override;
  // Cells, tooltips and the warning rows' colour the list asks for; double-clicks, right
  // clicks and the start of a drag.
  bool on_notify(NMHDR& header, LRESULT* result) override;

  void clear();
  // True when the list has not been told of rows before this one.
  bool append(std::vector<std::wstring> cells);
  int count() const { return static_cast<int>(rows_.size()); }
  // Tells the list of the rows appended since; before anything asks it about its rows.
  void sync();
  // While the list has the keyboard and rows but none is selected, the keyboard's row (the
  // first when none) is selected: a row only outlined would make Enter say nothing is.
  void select_keyboard_row();
  // A row drawn in the warning colour with a tooltip; "" for a normal row.
  void set_warning(int row, std::wstring tip);
  void set_cell(int row, int column, std::wstring text);
  const std::wstring& warning(int row) const;

  // A row dragged (LVN_BEGINDRAG) follows the mouse with an insertion line between the rows
  // until the button is let go: then the dragged rows (the selection when the row is in it,
  // else the row alone, selected) are reported with the row the line stands before. The list
  // draws the line itself, in its text colour: not every list view draws an insert mark
  // (LVM_SETINSERTMARK). Held within a row of the list's top or bottom edge, the mouse scrolls
  // the rows a row at a time; the line follows the rows a wheel turn scrolls.
  void begin_drag(int row);
  bool dragging() const { return drag_from_ >= 0; }
  // The row the insertion line stands before for a point of the list's client area (the row
  // count after the last).
  int insert_before(POINT at) const;
  // The row the insertion line stands before while a row is dragged; -1 for none.
  int insert_line() const { return line_before_; }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                               DWORD_PTR self);
  // The list asks for a cell it draws.
  void give_cell(NMLVDISPINFOW& info) const;
  // The list's custom draw: a marked row's text in the warning colour.
  LRESULT custom_draw(NMLVCUSTOMDRAW& draw) const;
  // The list asks for a row's tooltip.
  void give_tip(NMLVGETINFOTIPW& tip) const;
  // Its columns' widths at `dpi`.
  void set_dpi(int dpi);
  // The drag from row `from` was dropped on the line before row `line`.
  void dropped(int from, int line);
  void show_insert_line(POINT at);
  // While dragging: -1 or 1 when `at` is within a row of the top or bottom edge (scrolling
  // that way), else 0.
  int edge_direction(POINT at) const;
  // The mouse moved or the rows scrolled under it: the line and the edge scroll follow.
  void follow_mouse(POINT at);
  void scroll_a_row(int direction);
  // Erases the line before the rows move, so that no copy of it scrolls along.
  void hide_line();
  // The line's rectangle in the client area, empty when none is shown.
  RECT line_rect() const;
  void draw_line();
  // Ends the drag, its line gone; the row it started from (-1 when there was none).
  int end_drag();

  int drag_from_ = -1;
  int line_before_ = -1;
  POINT mouse_{};      // the last point of the drag, in client coordinates
  int scrolling_ = 0;  // the edge scroll's direction, 0 when its timer is off
  COLORREF line_colour_ = 0, warning_colour_ = 0;
  bool told_once_ = false;  // rows were shown once
  HWND list_ = nullptr;
  std::vector<std::vector<std::wstring>> rows_;
  std::vector<std::wstring> warnings_;  // by row; as long as rows_
  bool untold_ = false;
};

}  // namespace win32

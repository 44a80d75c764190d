// The window port over the Win32 main window. Texts are converted between the host's bytes
// (GBK) and the window's UTF-16 here and nowhere else.
#pragma once

#include <string>
#include <vector>

#include "app/checked_port.h"
#include "win32/main_window.h"

namespace win32 {

// The port's calls on the main window's controls, menus, timers and dialogs, most checked by name
// through known from CheckedPort before they act.
class Win32WindowPort : public app::CheckedPort {
 public:
  // Hands the window's keys to view::command_for_key and what they stand for to its sink,
  // and Tab to view::next_focus.
  explicit Win32WindowPort(MainWindow& window);
  // Empties the key handler and the focus mover it gave the window.
  ~Win32WindowPort() override;

  void set_enabled(std::string_view control, bool enabled) override;
  bool enabled(std::string_view control) override;
  void set_visible(std::string_view control, bool visible) override;
  bool visible(std::string_view control) override;
  void set_focus(std::string_view control) override;
  void move(std::string_view control, int left, int top) override;
  void set_holder_colours(std::string_view control, uint32_t line, uint32_t fill) override;
  void set_current_page(std::string_view control, int page) override;
  int current_page(std::string_view control) override;
  // An index out of range clears the combo box's selection.
  void set_current_index(std::string_view control, int index) override;
  int current_index(std::string_view control) override;
  void clear_rows(std::string_view list) override;
  void append_row(std::string_view list, const std::vector<std::string>& cells) override;
  int row_count(std::string_view list) override;
  std::string cell(std::string_view list, int row, int column) override;
  // The focused row when it is selected, else the lowest selected row; -1 when none is.
  int selected_row(std::string_view list) override;
  void select_row(std::string_view list, int row) override;
  std::vector<int> selected_rows(std::string_view list) override;
  // Replaces the whole selection; the first row in range gets the focus.
  void select_rows(std::string_view list, const std::vector<int>& rows) override;
  void set_row_warning(std::string_view list, int row, std::string_view text) override;
  void set_cell(std::string_view list, int row, int column, std::string_view text) override;
  void set_menu_enabled(std::string_view menu, bool enabled) override;
  bool menu_enabled(std::string_view menu) override;
  void set_menu_item_visible(std::string_view item, bool visible) override;
  bool menu_item_visible(std::string_view item) override;
  void set_menu_item_checked(std::string_view item, bool checked) override;
  bool menu_item_checked(std::string_view item) override;
  void set_menu_item_text(std::string_view item, std::string_view utf8) override;
  std::string menu_item_text(std::string_view item) override;
  void set_window_title(std::string_view text) override;
  std::string window_title() override;
  void popup_menu(std::string_view menu) override;
  void set_timer_interval(std::string_view timer, int ms) override;
  int timer_interval(std::string_view timer) override;
  int add_slot(std::string_view box, int left, int top) override;
  void set_slot_picture(std::string_view box, int slot, std::string_view bytes,
                        bool animate) override;
  view::MessageAnswer show_message(const view::Message& message) override;
  std::optional<std::string> choose_open_file(std::string_view dialog) override;
  std::optional<int> choose_in_list(const view::ListChoice& choice) override;
  int text_width(std::string_view text) override;

 private:
  // Private overrides: they are reached through the CheckedPort base, not called on the port
  // itself.
  bool show_text(std::string_view control, const std::string& utf8) override;
  std::string shown_text(std::string_view control) override;
  void close_window() override;
  void warn(const std::string& note) override;
  // nullptr unless known accepts the name for that target kind.
  HWND window_of(view::Target target, std::string_view control);
  ToolList* list_of(std::string_view list);

  // Held by reference: the window must outlive the port, whose destructor still calls it.
  MainWindow& window_;
  // The host bytes of every row's cells.
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace win32

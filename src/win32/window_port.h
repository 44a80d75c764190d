// The window port over the Win32 main window. Texts are converted between the host's bytes
// (GBK) and the window's UTF-16 here and nowhere else.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "view/window_port.h"
#include "win32/main_window.h"

namespace win32 {

class Win32WindowPort : public view::WindowPort {
 public:
  // Hands the window's keys to view::command_for_key and what they stand for to its sink.
  explicit Win32WindowPort(MainWindow& window);
  ~Win32WindowPort() override { window_.set_key_handler({}); }

  void set_text(std::string_view control, std::string_view text) override;
  std::string text(std::string_view control) override;
  std::string text_refusal(std::string_view control) override;
  void set_enabled(std::string_view control, bool enabled) override;
  bool enabled(std::string_view control) override;
  void set_visible(std::string_view control, bool visible) override;
  bool visible(std::string_view control) override;
  void set_focus(std::string_view control) override;
  void move(std::string_view control, int left, int top) override;
  void set_holder_colors(std::string_view control, uint32_t line, uint32_t fill) override;
  void set_current_page(std::string_view control, int page) override;
  int current_page(std::string_view control) override;
  void set_current_index(std::string_view control, int index) override;
  int current_index(std::string_view control) override;
  void clear_rows(std::string_view list) override;
  void append_row(std::string_view list, const std::vector<std::string>& cells) override;
  int row_count(std::string_view list) override;
  std::string cell(std::string_view list, int row, int column) override;
  int selected_row(std::string_view list) override;
  void select_row(std::string_view list, int row) override;
  void set_menu_enabled(std::string_view menu, bool enabled) override;
  bool menu_enabled(std::string_view menu) override;
  void set_menu_item_visible(std::string_view item, bool visible) override;
  bool menu_item_visible(std::string_view item) override;
  void popup_menu(std::string_view menu) override;
  void set_timer_interval(std::string_view timer, int ms) override;
  int timer_interval(std::string_view timer) override;
  int add_slot(std::string_view box, int left, int top) override;
  void set_slot_picture(std::string_view box, int slot, std::string_view bytes,
                        bool animate) override;
  view::MessageAnswer show_message(const view::Message& message) override;
  void set_dialog_filter(std::string_view dialog, std::string_view filter) override;
  std::string dialog_filter(std::string_view dialog) override;
  std::optional<std::string> choose_open_file(std::string_view dialog) override;
  int text_width(std::string_view text) override;
  void request_close() override;

  bool close_requested() const { return close_requested_; }
  // Every name given that the layout lacks (or has as another kind); such a call does
  // nothing, and debug builds say so once per name on the debugger's output.
  const std::set<std::string, std::less<>>& unknown_names() const { return unknown_names_; }

 private:
  bool known(view::Target target, std::string_view name);
  HWND window_of(view::Target target, std::string_view control);
  std::string shown_text(std::string_view control);
  // The host bytes of what a text control shows (UTF-8 in *shown); false when GBK cannot
  // hold it.
  bool host_text(std::string_view control, std::string* gbk, std::string* shown);

  MainWindow& window_;
  // Host bytes of every text set through the port, so unedited texts go back unchanged; and
  // of every row's cells.
  std::map<std::string, platform::EditableText, std::less<>> texts_;
  std::vector<std::vector<std::string>> rows_;
  std::map<std::string, std::string, std::less<>> filters_;
  std::set<std::string, std::less<>> unknown_names_;
  bool close_requested_ = false;
};

}  // namespace win32

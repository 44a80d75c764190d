// The window port over the Qt main window. Texts are converted between the host's bytes
// (GBK) and Qt's strings here and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/checked_port.h"
#include "ui/main_window.h"
#include "view/file_types.h"

// Forward declarations are enough here, since this header uses these classes only through
// pointers.
class QAction;
class QMenu;
class QTimer;

namespace ui {

// Converts GBK host bytes into a QString by way of UTF-8.
QString from_host(std::string_view gbk);

// Implements app::CheckedPort by resolving layout names to the MainWindow's Qt objects. A failed
// lookup makes a setter a no-op and a getter return its empty value.
class QtWindowPort : public app::CheckedPort {
 public:
  // Hands the window's keys to view::command_for_key and what they stand for to its sink,
  // and Tab to view::next_focus.
  explicit QtWindowPort(MainWindow& window);
  // Detaches the key handler and the focus mover from the window.
  ~QtWindowPort() override;

  void set_enabled(std::string_view control, bool enabled) override;
  bool enabled(std::string_view control) override;
  void set_visible(std::string_view control, bool visible) override;
  bool visible(std::string_view control) override;
  void set_focus(std::string_view control) override;
  void move(std::string_view control, int left, int top) override;
  void set_holder_colours(std::string_view control, uint32_t line, uint32_t fill) override;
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
  std::vector<int> selected_rows(std::string_view list) override;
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
  // Overrides the base's private hooks. They stay private here, so code holding a QtWindowPort
  // reaches them only through the base interface.
  bool show_text(std::string_view control, const std::string& utf8) override;
  std::string shown_text(std::string_view control) override;
  void close_window() override;
  void warn(const std::string& note) override;
  // These helpers return null when `known` rejects the name for the target kind or the window
  // holds no such object.
  QWidget* widget(view::Target target, std::string_view control);
  QMenu* menu(std::string_view name);
  QAction* action(std::string_view name);
  QTimer* timer(std::string_view name);
  QObject* dialog(std::string_view name);

  // The port keeps only a reference, so the window must outlive it; the destructor still touches
  // the window.
  MainWindow& window_;
};

// The file-type choices (view::file_types) in Qt's form: "描述 (*.png *.gif);;...".
QString qt_filter(const std::vector<view::FileType>& types);
// The same of the host's file-dialog filter ("描述|*.png|...").
QString qt_filter(const QString& host_filter);

}  // namespace ui

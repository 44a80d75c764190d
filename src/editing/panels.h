// The three editor panels on the editor overlay: add a tool, view/modify the selected tool,
// and rename its display name. They share the held icons and close_editor.
//
// The panels drive the window through the window port only and reach the shell through
// PanelHost, so this layer needs nothing of the application library. The application binds
// each handler below to its control's event.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/history.h"
#include "editing/panel_fields.h"
#include "editing/tool_table.h"
#include "view/window_port.h"

namespace editing {

struct FileTool;
struct PickedFile;

// What the panels need of the shell.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  virtual view::WindowPort& port() = 0;
  // The open category's table.
  virtual ToolTable& tool_table() = 0;
  // Native directory of the program, without a trailing separator.
  virtual const std::string& program_directory() = 0;
  // Catalogue row of the open category.
  virtual int open_category_row() = 0;
  // The handler of the category combo box: switches to the category of its current row.
  virtual void on_category_combo_selected() = 0;
  virtual void reload_category() = 0;
  // The tool a row of the list shows, as it was listed; nullopt for no such row.
  virtual std::optional<ToolRef> listed_tool(int row) = 0;
  // Selects the row listing the tool in `record`; none when the list does not show it.
  virtual void select_record(int64_t record) = 0;
  // After a change refused because its record holds another tool by now: reloads the list
  // and says so.
  virtual void report_moved_tool() = 0;
  // The manager's undo history: the tools of one drop become one step of it.
  virtual History& history() = 0;
  // After a change that failed: when the toolbox folder's List is gone (a stick pulled), says
  // so and returns true; a permission message would blame the wrong thing.
  virtual bool report_gone_toolbox() = 0;
};

// Slot sizes in the order the slots were added to each animation box.
inline constexpr const std::array<int, 3>& kSlotSizes = view::kIconSlotSizes;

// The help text of both 注意事项 buttons (UTF-8; lines joined by CR LF).
std::string_view panel_help_text();

class Panels {
 public:
  explicit Panels(PanelHost& host) : host_(host) {}
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;

  // Add panel. `native_path` may be empty (the menu) or name a file, folder or shortcut.
  void open_add_panel(std::string_view native_path);
  // Files dropped on the window: one file opens the add panel; several, or a folder, are added
  // at once (editing/batch_add.h) and summed up.
  void on_drop(const std::vector<std::string>& native_paths);
  // The tools the last drop of several files added, as one record for taking them back.
  const std::vector<ToolRef>& last_batch() const { return last_batch_; }
  void on_add_browse();   // "..."
  void on_add_confirm();  // 确定添加
  void on_add_cancel();   // 取消, × and Escape: typed changes are asked about first
  void on_add_slot_double_clicked(int slot);
  void on_add_slot_cleared(int slot);

  // View/modify panel.
  void open_view_panel();
  void on_view_save();    // 保存修改
  void on_view_cancel();  // the same
  void on_view_browse();
  void extract_slot_icons();
  void on_view_slot_double_clicked(int slot);
  void on_view_slot_right_pressed(int slot);
  void on_view_slot_cleared(int slot);
  void on_view_title_double_clicked();  // opens the rename panel

  // Rename panel.
  void on_rename_text_changed();
  void on_rename_save();
  void on_rename_close();

  void show_help();
  void close_editor();

  // Before the window closes or a drop fills the add panel: an open panel holding changes asks
  // whether to save them (保存 / 不保存 / 取消). True when the way is free (nothing to save,
  // saved, or let go); false to stay where the user was.
  bool settle_changes();

  // The held icons: 32, 40 and 48 px image files, written on add and save.
  const std::array<std::string, 3>& held_icons() const { return held_; }
  // The tool the view/modify panel edits, as it was read; record 0 when none was opened.
  const ToolRef& view_tool() const { return view_tool_; }

 private:
  // Closes the add panel as it stands.
  void drop_add_panel();
  enum class Variant { add, view };
  // Fills and shows the add panel.
  void fill_add_panel(const FileTool& tool);
  void choose_slot_image(Variant variant, int slot);
  // Delete on a slot: the tool keeps no icon of that size (the host shows its blank one).
  void clear_slot(Variant variant, int slot);
  // Shows the held icons still: only a picture just chosen for the 32 px slot plays.
  void show_held(std::string_view box);
  // The edit boxes of a panel's table (panel_fields.h): emptied, showing the fields of `tool`,
  // read into the fields of *tool (GBK), and their texts as they stand.
  void clear_fields(std::span<const PanelField> fields);
  void show_fields(std::span<const PanelField> fields, const ToolRecord& tool);
  // False after refusing a text that GBK cannot hold, with the message shown; *tool is then
  // untouched.
  bool read_fields(std::span<const PanelField> fields, ToolRecord* tool);
  std::vector<std::string> field_texts(std::span<const PanelField> fields);
  // One edit box's text (GBK), refused as read_fields refuses it.
  bool read_text(std::string_view control, std::string* out);
  // Refuses, with the message shown and the keyboard on the box, a text of `control` that GBK
  // cannot hold. True when refused.
  bool refuse_text(std::string_view control);
  // What the file dialog yields for the file the user picks; false when cancelled or after
  // refusing it.
  // The program dialog, opened in `native_folder` (empty: where the system chooses).
  bool pick_file(std::string_view dialog, std::string_view native_folder, PickedFile* picked);
  std::string host_program_directory();
  int text_width(std::string_view text);
  // Refuses, naming the field and its limit, a text of `tool` longer than its field: the
  // table would keep it cut, perhaps inside a character. With `display_name`, 处理后的工具名 is
  // computed from the name first, as the table will store it. True when refused.
  bool refuse_long_text(ToolRecord tool, bool display_name_from_name);
  // A table opened for reading only takes no change: says so. True when refused.
  bool refuse_read_only();
  // After a change the table refused for a tool moved by another program: closes the panel,
  // reloads and says so. False when the change failed otherwise.
  bool closed_for_moved_tool();
  view::MessageAnswer inform(std::string_view utf8, view::MessageIcon icon,
                             view::MessageButtons buttons = view::MessageButtons::ok);

  // What the open add or view panel showed when it was filled (its edit boxes' texts and the
  // held icons), to tell whether the user changed anything since; the rename panel keeps its
  // own, so that the view panel's stay while it is open.
  void remember_shown();
  bool holds_changes();

  PanelHost& host_;
  std::array<std::string, 3> held_;
  std::array<std::string, 3> shown_icons_;
  std::vector<std::string> shown_texts_;
  std::vector<std::string> shown_rename_;
  ToolRef view_tool_;
  std::vector<ToolRef> last_batch_;
};

}  // namespace editing

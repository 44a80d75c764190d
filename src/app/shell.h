// The application shell: start-up and shutdown, the open category and its table, the tool
// list, the list commands and the notice countdown. One shell drives one window through
// the window port; every handler runs to completion on the window's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_table.h"
#include "app/program_marks.h"
#include "editing/backups.h"
#include "editing/history.h"
#include "editing/tool_search.h"
#include "editing/tool_table.h"
#include "storage/database.h"
#include "view/window_port.h"

namespace app {

// What the editor panels and the file drop intake plug into the shell. An empty hook does
// nothing: until the panels exist, 添加工具 shows its hint and stops there, and 修改 and a
// double-click on a row open nothing.
struct ShellHooks {
  // Opens the add panel filled from a file (native path; empty from the menu).
  std::function<void(std::string_view native_path)> open_add_panel;
  // Opens the selected tool (row selected_row() is record selected_row() + 1) in the
  // view/modify panel. Runs only while a table is open.
  std::function<void()> open_view_panel;
  // The last start-up step (after the icon slots, the imaging library and the countdown),
  // e.g. attaching the drop hook; and the last shutdown step, after the imaging library
  // has stopped, e.g. detaching it.
  std::function<void()> started;
  std::function<void()> stopping;
};

// The text of the about box (UTF-8): the host's, ending with the program's name and version.
std::string about_text();

struct ShellOptions {
  // Directory of the executable as it was started (native, without a trailing slash): the
  // toolbox folder when it holds List and Skin.
  std::string program_dir;
  // The working directory: the toolbox folder when the program's own folder is none.
  std::string start_dir = ".";
  // Where those entries and the List folder are looked up: the file system the tables are
  // opened in.
  storage::FileSystem* file_system = &storage::native_file_system();
  // How long a list waits for the check of its tools' programs before it shows rows the check
  // then marks as it goes: a local disk's check is shown whole, a slow drive's never stalls
  // the window.
  int program_check_wait_ms = 150;
};

class Shell {
 public:
  Shell(view::WindowPort& port, storage::Database& db, ShellOptions options);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Binds the shell's own events and runs the start-up sequence. Returns the exit code
  // when the program must end at once (not started in a host toolbox folder).
  std::optional<int> start();
  void shutdown();

  // Makes `base_name` (UTF-8, one of the catalogue's) the open category and reloads it.
  void select_category(std::string_view base_name);
  // Closes the current table, opens the open category's table again and refills the list;
  // reports a failed open or a too old table itself.
  void reload_category();
  void fill_tool_list();
  // Handler of the combo box 组合框1: switches to the category of its current row.
  void on_category_combo_selected();

  // List commands.
  void add_tool();
  // 查找…: a tool of any category by a part of its name, note or path, opened where it is.
  void find_tool();
  // 重复的工具…: the tools kept twice (in two categories or twice in one) listed; the copy
  // chosen removed, as one undoable step.
  void remove_duplicate();
  // 历史…: this run's steps listed, newest first; those after the one chosen taken back.
  void show_history();
  // Removes `copy` of `group`'s tool once the user says yes, as one undoable step.
  void remove_copy(const editing::IndexedTool& copy, const editing::DuplicateGroup& group);
  // 删除, 上移, 下移, 移到顶部 and 移到底部 act on every selected row; 修改, 重新定位… and
  // 查找移动的工具 on the current one.
  void delete_tool();
  void move_up();
  void move_down();
  void move_to_top();
  void move_to_bottom();
  // The selected rows dropped on the insertion line before row `line` (the row count for after
  // the last). Several go as one block (gather_rows); one alone moves as move_row moves it. A
  // drop that would leave them where they are does nothing.
  void on_row_dragged(int line);
  // Moves the tool of row `from` to row `to`, the rows between shifting by one, and keeps it
  // selected; reports a failure itself.
  void move_row(int from, int to);
  // 撤销 and 重做: the last change made in the manager, in whichever category it was made.
  void undo();
  void redo();
  void modify_tool();
  // 撤销本次全部修改: takes back this run's steps of the open category, newest first, once the
  // user says yes, keeping what another program added or changed since
  // (editing::History::undo_table); says which steps it could not take back, and why.
  void undo_run_changes();
  // 备份…: lists the open category's backups, newest first, each with its time, its tools and
  // what changed since; puts the one chosen back once the user has seen what it would lose and
  // said yes; the category's undo and redo steps go (they were made on what it replaces).
  void restore_backup();
  // 移动到 ▸ and 复制到 ▸: the selected tools into another category's table, one step.
  void transfer_tool(std::string_view base_name, bool copy);
  // 重新定位…: picks the selected tool's new file; 查找移动的工具: looks for it in the toolbox.
  void relink_tool();
  void find_moved_tool();
  void show_help();
  void show_about();
  void on_list_right_clicked();
  void on_list_double_clicked();
  // Counts the notice down, then watches the open table (watch_table).
  void on_notice_tick();
  // When another program changed the open table since the list was read, reads it again and
  // keeps the selected tools selected. Not while a panel is open (its save checks its tool)
  // nor while another handler waits for the user.
  void watch_table();
  void on_notice_button();
  // 只显示缺少程序的工具: shows only the tools whose program is missing, or all again. The item
  // is greyed while none is missing, and the list shows all then.
  void toggle_only_missing();
  // The open category's tools whose program is missing, as the list was last read.
  int missing_count() const { return marks_.missing(); }
  bool only_missing() const { return only_missing_; }

  // Exchanges the tools of list rows a and b, carrying only the tool fields the table has.
  // Stops at the first failed write and puts back what was already written; reports a
  // failure itself. True when the tools were exchanged.
  bool exchange_rows(int a, int b);
  // The tool a row of the list shows, as the user sees it; nullopt for no such row.
  std::optional<editing::ToolRef> listed_tool(int row);
  // After a change refused because its record holds another tool by now: reloads the list and
  // says so.
  void report_moved_tool();
  // Selects the row of `tool` (by its stored id and name, or its name and path, else its id and
  // one of the two: renamed in place); none when it is gone or not shown.
  void select_tool(const editing::ToolRef& tool);
  // Selects the rows of `tools` as select_tool finds them, `current`'s row (else the first
  // found) current.
  void select_tools(const std::vector<editing::ToolRef>& tools,
                    const std::optional<editing::ToolRef>& current = std::nullopt);
  // The tools of the selected rows, in list order.
  std::vector<editing::ToolRef> selected_tools();
  // Selects the row listing the tool in `record` (1-based); none when it is not shown.
  void select_record(int64_t record);
  // After a change that failed: when the toolbox folder's List is gone (a stick pulled), says
  // so and returns true; the failure's own message would blame the wrong thing.
  bool report_gone_toolbox();
  // The toolbox folder's List is gone.
  bool toolbox_gone() const;

  view::WindowPort& port() { return port_; }
  storage::Database& database() { return db_; }
  editing::ToolTable& tool_table() { return table_; }
  editing::History& history() { return history_; }
  EventTable& events() { return events_; }
  // The backups of the toolbox's tables; none before start() found the toolbox.
  editing::Backups* backups() { return backups_ ? &*backups_ : nullptr; }
  ShellHooks& hooks() { return hooks_; }
  const std::string& program_dir() const { return options_.program_dir; }
  // Base name (UTF-8) of the open category.
  const std::string& open_category() const { return open_category_; }
  // Native path of a category's table.
  std::string table_path(std::string_view base_name) const;
  // The label (UTF-8) of the category whose table is `path` (native).
  std::string table_label(std::string_view path) const;
  // True while the open category's table is the current table.
  bool has_table() const { return db_.has_current_table(); }
  int countdown() const { return countdown_; }

  // Shows an OK box with the caption "信息：" (text in UTF-8).
  view::MessageAnswer inform(std::string_view text, view::MessageIcon icon,
                             view::MessageButtons buttons = view::MessageButtons::ok);

 private:
  void bind_events();
  // The open category's check mark in 分类 and its name in the window's title.
  void show_open_category();
  // Opens the open category's table, trying again for a while when another program holds it.
  editing::OpenResult open_table();
  // reload_category's open, reports and list.
  void open_category_table();
  // Before each change of the open table: this run's backup of it, once; false stops the change.
  bool back_up_before_change();
  // 撤销本次全部修改 is greyed while no step of this run in the open category is left to take
  // back.
  void show_undo_run_state();
  // Says what undo_run_changes could not take back.
  // The backup chosen in the list of `all` (oldest first) of the open category, if any.
  std::optional<editing::Backup> pick_backup(const std::string& label,
                                             const std::vector<editing::Backup>& all);
  void report_table_undo(const editing::TableUndo& r, const std::string& label);
  // Opens `path` into `table` the same way.
  editing::OpenResult open_waiting(editing::ToolTable& table, const std::string& path);
  // Another category's table opened for a change of this run: backed up first, recorded in the
  // history. False once it has said why it cannot be (not opened, read-only, too old).
  bool open_for_change(std::string_view base_name, editing::ToolTable& table);
  // Every category's tools (the open one read through its own table); the labels of those that
  // could not be read in *unread.
  void index_toolbox(editing::ToolIndex* index, std::vector<std::string>* unread);
  // The caption of 只显示缺少程序的工具 with the count, its check mark and grey, and the
  // reordering commands greyed while the list shows only some tools.
  void show_missing_state();
  // While only the missing tools are shown a row's neighbours are hidden, so a move would land
  // somewhere the user cannot see: refused, with the way back said.
  bool refuse_reorder_while_filtered();
  // The open category greyed in 移动到 and 复制到.
  void show_transfer_targets();
  // Where several selected rows go as a block.
  enum class BlockMove { up, down, top, bottom };
  // With two rows or more selected: moves them as one block (gather_rows) and returns true;
  // false, doing nothing, for one row or none. 上移 starts the block one row above its first
  // tool, 下移 ends it one row below its last, 移到顶部 and 移到底部 put it at either end.
  bool move_block(BlockMove where);
  // Gathers the tools of `rows` (ascending) as one block in the list's order before row `line`
  // (the row count for the end), as one change of the table (ToolTable::move_together), and
  // keeps them selected; reports a failure itself.
  void gather_rows(const std::vector<int>& rows, int line);
  // Says why a move failed; true when it was made.
  bool moved_or_said(editing::MoveResult result);
  // 删除 of several tools: one question naming them, one change of the table.
  void delete_tools(const std::vector<editing::ToolRef>& tools);
  // Reloads the list after a removal, or says why it was not made.
  void finish_removal(editing::RemoveResult result);
  // 移动到 and 复制到 with several tools selected.
  void transfer_tools(std::string_view base_name, const std::vector<editing::ToolRef>& tools,
                      bool copy);
  // The row of `tool` as select_tool finds it; -1 when none.
  int row_of(const editing::ToolRef& tool) const;
  // The selected row's tool; nullopt after saying that one must be selected (`what` names the
  // command: "重新定位").
  std::optional<editing::ToolRef> selected_tool(std::string_view what);
  // Writes the tool's new 路径 and 目录 for the native file `native` (icons when the user
  // says so); false when the user or the table refused.
  bool relink_to(const editing::ToolRef& tool, const std::string& native);
  // Empties the list: no table is open to show.
  void clear_tool_list();
  // Adds a row for each tool read that the list shows (every one, or the missing ones).
  void append_rows();
  // Shows the rows again for the marks as they are now, the selection kept.
  void show_rows_again();
  // Marks the rows whose program's check has said something new.
  void show_check_results();
  // The timer ticks quickly while a check's results are coming, else once a second.
  void show_check_pace();
  void count_down();
  bool refuse_without_table();
  // A table opened for reading only: changes are refused before they are tried.
  bool refuse_read_only();
  // The selected row, or -1 after saying `refusal` (UTF-8) when none is.
  int selected_or_refuse(std::string_view refusal);
  // Undoes (forward false) or redoes the next step and shows its table's list as it is now.
  void take_step(bool forward);
  // The labels (UTF-8) of the categories a step changes, joined by 、.
  std::string step_labels(const editing::Step& step) const;
  // Says why a step was not taken whole (`what`: 撤销 or 重做), and what of it was, after
  // `before` (UTF-8).
  void report_step(const editing::StepResult& r, const std::string& what,
                   const std::string& before = {});
  // Takes back the newest `count` steps one by one; the first not taken whole stops the rest.
  void undo_steps(size_t count);
  // 撤销 and 重做 greyed when there is nothing to take back or again.
  void show_history_state();

  view::WindowPort& port_;
  storage::Database& db_;
  editing::ToolTable table_;
  ShellOptions options_;
  // Every change of the shell's table is a step of it, the panels' too.
  editing::History history_;
  EventTable events_;
  ShellHooks hooks_;
  std::string open_category_;
  // What each row of the list shows, as it was listed: the one map from rows to tools, the
  // filtered list's too.
  std::vector<editing::ToolRef> listed_;
  // Every tool of the open category as the list was last read, in the table's order, with the
  // row showing it (-1 while the filter hides it) and what is known of its program.
  struct ReadTool {
    editing::ToolRef ref;
    editing::ListCells cells;
    int row = -1;
  };
  std::vector<ReadTool> read_;
  ProgramMarks marks_;
  // The filtered rows no longer match the marks: shown again at the next quiet tick.
  bool rows_stale_ = false;
  // The timer's pace, and the time ticked toward the once-a-second work while it runs faster.
  static constexpr int kSecondMs = 1000;
  static constexpr int kCheckTickMs = 50;
  int tick_ms_ = 0;
  bool only_missing_ = false;
  // The table's stamp (ToolTable::read_stamp) when the list was read; empty when unknown.
  std::string listed_stamp_;
  int countdown_ = 10;
  // One backup of each table before this run's first change of it.
  std::optional<editing::Backups> backups_;
};

}  // namespace app

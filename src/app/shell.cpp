/*
 * Runs the tool list window. It binds each menu item and list event to a handler, opens the chosen
 * category's table (waiting out another program's lock), reads its tools into read_ and shows them
 * as rows, optionally only those whose program is missing. read_ holds every tool read, listed_
 * holds the shown tools in row order, and each ReadTool's row links the two. marks_ supplies each
 * tool's program tip from a background check that the notice timer folds in; the same timer
 * watches the table's stamp and reads the table again on a change, keeping the selection by tool.
 */
#include "app/shell.h"

#include <algorithm>
#include <utility>

#include "app/catalogue.h"
#include "app/table_messages.h"
#include "app/toolbox_folder.h"
#include "editing/messages.h"
#include "editing/settings.h"
#include "editing/tool_file_check.h"
#include "imaging/imaging.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "storage/error.h"
#include "view/layout.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageButtons;
using view::MessageIcon;

// table_ records its changes into history_, and every change of history_ refreshes the undo, redo
// and history items and the undo-run item.
Shell::Shell(view::WindowPort& port, storage::Database& db, ShellOptions options)
    : port_(port),
      db_(db),
      table_(db),
      options_(std::move(options)),
      history_(*options_.file_system),
      marks_(*options_.file_system) {
  table_.set_recorder(&history_);
  history_.changed = [this] {
    show_history_state();
    show_undo_run_state();
  };
}

MessageAnswer Shell::inform(std::string_view text, MessageIcon icon, MessageButtons buttons) {
  return editing::inform(port_, text, icon, buttons);
}

// Returns 0 with no table opened when no toolbox folder serves the program; otherwise returns
// nullopt once the window is set up.
std::optional<int> Shell::start() {
  bind_events();
  show_history_state();
  storage::FileSystem& fs = *options_.file_system;
  const std::optional<std::string> folder =
      served_toolbox_folder(fs, options_.program_dir, options_.start_dir);
  if (!folder) {
    inform("本工具需放到岚澄工具箱运行目录才能运行。", MessageIcon::none);
    return 0;
  }
  options_.program_dir = *folder;
  // The toolbox's own settings, read once; what cannot be used is said and left at its default.
  std::vector<std::string> problems;
  const editing::Settings settings = editing::read_settings(fs, options_.program_dir, &problems);
  // backups_ must exist before the before-change hook that uses it is set, and both must be in
  // place before the first category opens.
  backups_.emplace(fs, options_.program_dir, editing::Backups::Clock{}, settings.backups);
  table_.set_before_change([this] { return back_up_before_change(); });
  select_category(kFirstCategory);
  // Settings problems are shown after the first category is listed, one line each.
  if (!problems.empty()) {
    std::string text = "工具箱的设置文件 " + editing::settings_path(options_.program_dir) +
                       " 中有无法使用的内容，已按默认值处理：";
    for (const std::string& p : problems) text += "\r\n  " + p;
    inform(text, MessageIcon::warning);
  }

  // The overlay is drawn as one solid panel in its line colour.
  port_.move(names::kEditorOverlay, 0, 0);
  port_.set_holder_colours(names::kEditorOverlay, 0x373737, 0x373737);
  port_.move(names::kNoticeHolder, 0, 0);

  for (std::string_view box : {names::kViewSlots, names::kAddSlots}) {
    for (int x : {0, 57, 122}) {
      int slot = port_.add_slot(box, x, 0);
      port_.set_slot_picture(box, slot, {});
    }
  }

  imaging::start_imaging();

  countdown_ = 10;
  show_check_pace();
  // The keys work from the start: Down walks the list without a click first.
  port_.set_focus(names::kToolList);
  if (hooks_.started) hooks_.started();
  return std::nullopt;
}

// marks_.clear stops the program check before imaging stops and the stopping hook runs.
void Shell::shutdown() {
  marks_.clear();
  imaging::stop_imaging();
  if (hooks_.stopping) hooks_.stopping();
}

void Shell::bind_events() {
  // Each lambda keeps its own std::string copy of the base name rather than referring to the
  // loop's Category.
  for (const Category& c : kCatalogue) {
    std::string base(c.base_name);
    events_.bind(c.label, Event::clicked, [this, base] { select_category(base); });
  }
  events_.bind(names::kCategoryCombo, Event::item_selected,
               [this] { on_category_combo_selected(); });
  events_.bind(names::kItemAdd, Event::clicked, [this] { add_tool(); });
  events_.bind(names::kItemFind, Event::clicked, [this] { find_tool(); });
  events_.bind(names::kItemModify, Event::clicked, [this] { modify_tool(); });
  events_.bind(names::kItemDelete, Event::clicked, [this] { delete_tool(); });
  events_.bind(names::kItemMoveUp, Event::clicked, [this] { move_up(); });
  events_.bind(names::kItemMoveDown, Event::clicked, [this] { move_down(); });
  events_.bind(names::kItemMoveTop, Event::clicked, [this] { move_to_top(); });
  events_.bind(names::kItemMoveBottom, Event::clicked, [this] { move_to_bottom(); });
  events_.bind(names::kItemUndo, Event::clicked, [this] { undo(); });
  events_.bind(names::kItemRedo, Event::clicked, [this] { redo(); });
  events_.bind(names::kToolList, Event::row_dragged,
               EventTable::Handler([this](int to) { on_row_dragged(to); }));
  events_.bind(names::kItemUndoRun, Event::clicked, [this] { undo_run_changes(); });
  events_.bind(names::kItemHistory, Event::clicked, [this] { show_history(); });
  events_.bind(names::kItemDuplicates, Event::clicked, [this] { remove_duplicate(); });
  events_.bind(names::kItemBackups, Event::clicked, [this] { restore_backup(); });
  // Each category gets a move-to item and a copy-to item; the bool passed to transfer_tool is true
  // for the copy.
  for (const Category& c : kCatalogue) {
    std::string base(c.base_name);
    events_.bind(transfer_item(names::kItemMoveTo, c), Event::clicked,
                 [this, base] { transfer_tool(base, false); });
    events_.bind(transfer_item(names::kItemCopyTo, c), Event::clicked,
                 [this, base] { transfer_tool(base, true); });
  }
  events_.bind(names::kItemOnlyMissing, Event::clicked, [this] { toggle_only_missing(); });
  events_.bind(names::kItemRelink, Event::clicked, [this] { relink_tool(); });
  events_.bind(names::kItemFindMoved, Event::clicked, [this] { find_moved_tool(); });
  events_.bind(names::kItemHelp, Event::clicked, [this] { show_help(); });
  events_.bind(names::kItemAbout, Event::clicked, [this] { show_about(); });
  events_.bind(names::kToolList, Event::right_clicked, [this] { on_list_right_clicked(); });
  events_.bind(names::kToolList, Event::double_clicked, [this] { on_list_double_clicked(); });
  events_.bind(names::kNoticeTimer, Event::tick, [this] { on_notice_tick(); });
  events_.bind(names::kNoticeButton, Event::clicked, [this] { on_notice_button(); });
}

std::string Shell::table_path(std::string_view base_name) const {
  return category_table_path(*options_.file_system, options_.program_dir, base_name);
}

// open_category_ is set first because showing and reloading both read it.
void Shell::select_category(std::string_view base_name) {
  open_category_ = std::string(base_name);
  show_open_category();
  reload_category();
}

void Shell::show_open_category() {
  std::string_view label;
  // Only the item of the open category is checked; with no match, the title ends in an empty
  // label.
  for (const Category& c : kCatalogue) {
    port_.set_menu_item_checked(c.label, c.base_name == open_category_);
    if (c.base_name == open_category_) label = c.label;
  }
  show_transfer_targets();
  port_.set_window_title(platform::gbk_literal(std::string(view::window_layout().caption) + " - " +
                                               std::string(label)));
}

void Shell::on_category_combo_selected() {
  int row = port_.current_index(names::kCategoryCombo);
  // The combo's rows follow kCatalogue's order; -1 or any row past the end is ignored.
  if (row < 0 || row >= static_cast<int>(kCatalogue.size())) return;
  select_category(kCatalogue[row].base_name);
}

namespace {

// How long an open waits for a table another program holds (the host holds one while it
// changes it), and how often it looks again.
constexpr uint32_t kOpenWaitMs = 2000;
constexpr int kOpenRetryMs = 50;

}  // namespace

editing::OpenResult Shell::open_table() {
  return open_waiting(table_, table_path(open_category_));
}

// Access denied is retried for browsing (true), and that result is returned unless it fails too,
// in which case the first failure is returned. A lock conflict is retried every kOpenRetryMs until
// kOpenWaitMs have passed, and any other result returns at once. The unsigned tick difference
// stays correct when the tick count wraps. Example: a lock held for 120 ms fails at 0, 50 and 100
// ms and opens at about 150.
editing::OpenResult Shell::open_waiting(editing::ToolTable& table, const std::string& path) {
  storage::FileSystem& fs = *options_.file_system;
  const uint32_t start = fs.tick_count();
  for (;;) {
    const editing::OpenResult opened = table.open(path);
    if (opened == editing::OpenResult::failed && table.error() == storage::kAccessDenied) {
      // A write-protected table can still be browsed; its changes fail and say why.
      const editing::OpenResult browsed = table.open(path, true);
      return browsed != editing::OpenResult::failed ? browsed : opened;
    }
    if (opened != editing::OpenResult::failed || !storage::is_lock_conflict(table.error()) ||
        fs.tick_count() - start >= kOpenWaitMs)
      return opened;
    fs.sleep_ms(kOpenRetryMs);
  }
}

// Rows, tools, stamp, marks and the stale flag are dropped together, so none of them outlives the
// table it came from.
void Shell::clear_tool_list() {
  port_.clear_rows(names::kToolList);
  listed_.clear();
  listed_stamp_.clear();
  read_.clear();
  marks_.clear();
  rows_stale_ = false;
}

void Shell::reload_category() {
  // The undo-run item depends on the open table, so it is refreshed after every open, whether it
  // failed or not.
  open_category_table();
  show_undo_run_state();
}

void Shell::open_category_table() {
  const editing::OpenResult opened = open_table();
  if (opened == editing::OpenResult::failed) {
    const int error = table_.error();
    // A failed open empties the list so that no row of the previous table remains to act on; a
    // lock conflict is shown as information, any other error as an error.
    clear_tool_list();
    show_missing_state();
    editing::inform(
        port_, open_failure_message(error),
        storage::is_lock_conflict(error) ? MessageIcon::warning : MessageIcon::error,
        MessageButtons::ok,
        storage::is_lock_conflict(error) ? editing::kCaptionInfo : editing::kCaptionError);
    return;
  }
  // What the open (or the change before it) met: a change a crash cut off, lost values.
  for (const storage::Notice& n : table_.take_notices()) {
    editing::inform(port_, notice_message(n), MessageIcon::warning);
  }
  if (table_.read_only()) inform(editing::kReadOnlyText, MessageIcon::warning);
  // A table with too few fields is not listed, and the window is asked to close.
  if (opened == editing::OpenResult::too_few_fields) {
    inform("岚澄工具箱版本太低，请更新。", MessageIcon::warning);
    port_.request_close();
    return;
  }
  fill_tool_list();
}

// Returns false to stop the change when the backup fails; the message ends with the backup's own
// reason.
bool Shell::back_up_before_change() {
  std::string why;
  if (!backups_->before_change(table_, &why)) {
    inform("修改前的备份失败，未做任何更改。\r\n" + why, MessageIcon::error);
    return false;
  }
  show_undo_run_state();
  return true;
}

// Undo-run is enabled only when backups are set up, a table is open and history can undo that
// table's path.
void Shell::show_undo_run_state() {
  port_.set_menu_enabled(names::kItemUndoRun,
                         backups_ && has_table() && history_.can_undo_table(table_.path()));
}

void Shell::fill_tool_list() {
  clear_tool_list();
  // Read before the rows: a change made while they are read shows at the next look.
  if (!table_.read_stamp(&listed_stamp_)) listed_stamp_.clear();
  table_.list([&](const editing::ToolRef& tool, const editing::ListCells& cells) {
    read_.push_back({tool, cells});
  });
  // Paths are gathered in read_ order, so index i of the check is read_[i].
  std::vector<std::string> paths;
  paths.reserve(read_.size());
  for (const ReadTool& t : read_) paths.push_back(t.ref.path);
  marks_.start(options_.program_dir, std::move(paths), options_.program_check_wait_ms);
  // Runs before the rows are added because it may turn only_missing_ off when nothing is missing
  // and no check is running, and append_rows filters on only_missing_.
  show_missing_state();
  append_rows();
  show_check_pace();
}

namespace {

// The last column of a row: in words as well as in the warning colour, for whoever cannot tell
// the colour.
std::string program_cell(const std::string& tip) {
  return platform::gbk_literal(tip.empty() ? "双击查看" : "缺少程序");
}

}  // namespace

// With the filter on, tools with an empty tip are skipped and keep row -1. A shown tool's row is
// listed_.size() before it is added, so listed_[t.row] is always t.ref: five tools with only tools
// 1 and 3 missing, filtered, give read_[1].row = 0 and read_[3].row = 1. Column 4 always holds the
// program cell.
void Shell::append_rows() {
  std::vector<std::string> row(5);
  for (size_t i = 0; i < read_.size(); ++i) {
    ReadTool& t = read_[i];
    const std::string& tip = marks_.tip(i);
    t.row = -1;
    if (only_missing_ && tip.empty()) continue;
    std::copy(t.cells.begin(), t.cells.end(), row.begin());
    row[4] = program_cell(tip);
    port_.append_row(names::kToolList, row);
    t.row = static_cast<int>(listed_.size());
    if (!tip.empty()) port_.set_row_warning(names::kToolList, t.row, tip);
    listed_.push_back(t.ref);
  }
  rows_stale_ = false;
}

// Redraws the rows from what was already read, keeping the selection by tool rather than by row,
// since rows shift when the filter hides or shows tools.
void Shell::show_rows_again() {
  const std::vector<editing::ToolRef> selected = selected_tools();
  const std::optional<editing::ToolRef> current = listed_tool(port_.selected_row(names::kToolList));
  port_.clear_rows(names::kToolList);
  listed_.clear();
  append_rows();
  select_tools(selected, current);
}

void Shell::show_check_results() {
  // Not under another handler's box: it may hold a row it is about to act on.
  if (!marks_.checking() || events_.running() > 1) return;
  const std::vector<size_t> changed = marks_.take();
  for (size_t i : changed) {
    const ReadTool& t = read_[i];
    const std::string& tip = marks_.tip(i);
    if (t.row >= 0) {
      port_.set_cell(names::kToolList, t.row, 4, program_cell(tip));
      port_.set_row_warning(names::kToolList, t.row, tip);
    }
    // Under the filter a row is out of place when it is shown with no tip or hidden with one; the
    // rows are then marked for redrawing.
    if (only_missing_ && (t.row >= 0) == tip.empty()) rows_stale_ = true;
  }
  // filtered is taken before show_missing_state, which can switch the filter off, so that switch
  // also marks the rows for redrawing.
  const bool filtered = only_missing_;
  if (!changed.empty() || !marks_.checking()) show_missing_state();
  if (filtered != only_missing_) rows_stale_ = true;
  // Once the check has ended, the timer slows again and any stale rows are redrawn, unless the
  // editor panel is open.
  if (!marks_.checking()) {
    show_check_pace();
    if (rows_stale_ && !port_.visible(names::kEditorOverlay)) show_rows_again();
  }
}

void Shell::show_check_pace() {
  // Uses kCheckTickMs while checking and kSecondMs otherwise; tick_ms_ restarts only when the
  // interval actually changes, so a repeated call does not cut on_notice_tick's count short.
  const int ms = marks_.checking() ? kCheckTickMs : kSecondMs;
  if (port_.timer_interval(names::kNoticeTimer) != ms) {
    port_.set_timer_interval(names::kNoticeTimer, ms);
    tick_ms_ = 0;
  }
}

void Shell::show_missing_state() {
  // Nothing to show on its own: the list shows all, the item greyed and clear. While a check
  // is under way more may be found.
  const int missing = marks_.missing();
  if (missing == 0 && !marks_.checking()) only_missing_ = false;
  port_.set_menu_item_text(names::kItemOnlyMissing, std::string(names::kItemOnlyMissing) + " (" +
                                                        std::to_string(missing) + ")");
  port_.set_menu_item_checked(names::kItemOnlyMissing, only_missing_);
  port_.set_menu_enabled(names::kItemOnlyMissing, missing > 0 || only_missing_);
  // Reordering is greyed while the filter is on, matching refuse_reorder_while_filtered.
  for (std::string_view item :
       {names::kItemMoveUp, names::kItemMoveDown, names::kItemMoveTop, names::kItemMoveBottom})
    port_.set_menu_enabled(item, !only_missing_);
}

void Shell::toggle_only_missing() {
  if (refuse_without_table()) return;
  const std::vector<editing::ToolRef> selected = selected_tools();
  const std::optional<editing::ToolRef> current = listed_tool(port_.selected_row(names::kToolList));
  only_missing_ = !only_missing_;
  // Read again, so that the rows and the count are the table's as it is now.
  fill_tool_list();
  select_tools(selected, current);
}

bool Shell::refuse_reorder_while_filtered() {
  if (!only_missing_) return false;
  inform(
      "列表只显示缺少程序的工具时不能调整顺序（其他工具没有显示出来）。请先在“编辑”菜单中取消"
      "“只显示缺少程序的工具”。",
      MessageIcon::warning);
  return true;
}

// Selects the first listed row holding `record`; a record that is not listed, for example one
// hidden by the filter, selects nothing.
void Shell::select_record(int64_t record) {
  for (size_t row = 0; row < listed_.size(); ++row)
    if (listed_[row].record == record) {
      port_.select_row(names::kToolList, static_cast<int>(row));
      return;
    }
}

// A row past either the window's rows or listed_ gives nullopt, as does -1 for no selection.
std::optional<editing::ToolRef> Shell::listed_tool(int row) {
  if (row < 0 || row >= port_.row_count(names::kToolList) ||
      row >= static_cast<int>(listed_.size()))
    return std::nullopt;
  return listed_[row];
}

// Reads the table again when its stamp differs from the one read with the rows, unless another
// handler is running, no table is open or the editor panel is showing; an unreadable stamp is left
// alone.
void Shell::watch_table() {
  if (events_.running() > 1 || !has_table() || port_.visible(names::kEditorOverlay)) return;
  std::string stamp;
  if (!table_.read_stamp(&stamp) || stamp == listed_stamp_) return;
  const std::vector<editing::ToolRef> selected = selected_tools();
  const std::optional<editing::ToolRef> current = listed_tool(port_.selected_row(names::kToolList));
  fill_tool_list();
  select_tools(selected, current);
}

// Finds a tool's row after the list has been read again: with an id, id and name must match;
// without one, name and path. Example: tool id 7 renamed by another program fails the first pass
// and is found by the second, by id 7 and its unchanged path.
int Shell::row_of(const editing::ToolRef& tool) const {
  auto first = [&](auto same) {
    for (size_t row = 0; row < listed_.size(); ++row)
      if (same(listed_[row])) return static_cast<int>(row);
    return -1;
  };
  using Ref = editing::ToolRef;
  const int row = first([&](const Ref& r) {
    return tool.id != 0 ? r.id == tool.id && r.name == tool.name
                        : r.name == tool.name && r.path == tool.path;
  });
  if (row >= 0 || tool.id == 0) return row;
  // Renamed or relinked in place by another program: its record, keeping its path or name.
  return first([&](const Ref& r) {
    return r.id == tool.id && (r.path == tool.path || r.name == tool.name);
  });
}

void Shell::select_tool(const editing::ToolRef& tool) {
  const int row = row_of(tool);
  if (row >= 0 && row < port_.row_count(names::kToolList)) port_.select_row(names::kToolList, row);
}

void Shell::select_tools(const std::vector<editing::ToolRef>& tools,
                         const std::optional<editing::ToolRef>& current) {
  // A single tool goes through select_tool; with several, current's row comes first, followed by
  // every tool still found.
  if (tools.size() == 1) {
    select_tool(tools.front());
    return;
  }
  std::vector<int> rows;
  if (current)
    if (const int row = row_of(*current); row >= 0) rows.push_back(row);
  for (const editing::ToolRef& tool : tools)
    if (const int row = row_of(tool); row >= 0) rows.push_back(row);
  if (!rows.empty()) port_.select_rows(names::kToolList, rows);
}

std::vector<editing::ToolRef> Shell::selected_tools() {
  std::vector<editing::ToolRef> tools;
  for (int row : port_.selected_rows(names::kToolList))
    if (const std::optional<editing::ToolRef> tool = listed_tool(row)) tools.push_back(*tool);
  return tools;
}

// Any answer from exists other than 1 counts as gone.
bool Shell::toolbox_gone() const {
  return options_.file_system->exists(platform::native_join(options_.program_dir, "List")) != 1;
}

// Returns true when the gone-toolbox message was shown, so the caller skips its own.
bool Shell::report_gone_toolbox() {
  if (!toolbox_gone()) return false;
  inform(editing::gone_toolbox_text(options_.program_dir), MessageIcon::error);
  return true;
}

// The list is read again before the message, so the box appears over the current rows.
void Shell::report_moved_tool() {
  reload_category();
  inform(editing::kToolMovedText, MessageIcon::warning);
}

}  // namespace app

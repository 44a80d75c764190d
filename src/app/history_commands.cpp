// The commands that reorder the list in one go (移到顶部, 移到底部, dragged rows), 撤销 / 重做
// and 历史… (this run's steps listed, those after the one chosen taken back).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/shell.h"
#include "platform/gbk.h"
#include "view/names.h"
#include "view/row_drop.h"

namespace app {

namespace names = view::names;
using view::MessageIcon;

// Returns the single selected row, or -1 after showing `refusal` as a warning, so callers only
// need to return on -1.
int Shell::selected_or_refuse(std::string_view refusal) {
  const int s = port_.selected_row(names::kToolList);
  if (s == -1) inform(refusal, MessageIcon::warning);
  return s;
}

// Two or more selected rows go to move_block, which reports its own no-op; only a single row
// reaches move_row.
void Shell::move_to_top() {
  if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
  if (move_block(BlockMove::top)) return;
  const int s = selected_or_refuse("请在列表中选中需要移动的工具。");
  if (s == -1) return;
  if (s == 0) {
    inform("这个工具已经在最顶部了。", MessageIcon::warning);
    return;
  }
  move_row(s, 0);
}

void Shell::move_to_bottom() {
  if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
  if (move_block(BlockMove::bottom)) return;
  const int s = selected_or_refuse("请在列表中选中需要移动的工具。");
  if (s == -1) return;
  // With 6 rows, last is 5: a tool on row 5 is refused and any other row is sent to row 5.
  const int last = port_.row_count(names::kToolList) - 1;
  if (s == last) {
    inform("这个工具已经在最底部了。", MessageIcon::warning);
    return;
  }
  move_row(s, last);
}

// `line` is a drop line from 0 (before the first row) to row_count (after the last); anything
// outside that range is ignored.
void Shell::on_row_dragged(int line) {
  if (line < 0 || line > port_.row_count(names::kToolList)) return;
  const std::vector<int> rows = port_.selected_rows(names::kToolList);
  if (rows.size() >= 2) {
    // Dropped on the block itself: already gathered there.
    const int first = view::first_row_after_drop(rows, line);
    if (rows.back() - rows.front() == static_cast<int>(rows.size()) - 1 && rows.front() == first)
      return;
    // Refusals are checked only after the no-op test, so a drop that would change nothing shows no
    // message.
    if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
    gather_rows(rows, line);
    return;
  }
  // A single row goes where first_row_after_drop puts it; when that is its own row, nothing is
  // done.
  const int from = port_.selected_row(names::kToolList);
  if (from == -1) return;
  const int to = view::first_row_after_drop({from}, line);
  if (from == to) return;
  if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
  move_row(from, to);
}

// The table counts positions from 1, so row `to` is position to + 1. After a move the list is read
// again and the tool is reselected on row `to`; otherwise moved_or_said has already done any
// reporting.
void Shell::move_row(int from, int to) {
  const std::optional<editing::ToolRef> tool = listed_tool(from);
  if (!tool || !moved_or_said(table_.move_to(*tool, to + 1))) return;
  reload_category();
  port_.select_row(names::kToolList, to);
}

// Gives true only for moved. A tool changed by another program goes to report_moved_tool, which
// reads the list again; stopped_before_change adds no message; a write failure is put down to a
// vanished toolbox folder when report_gone_toolbox finds one, and to write permission otherwise.
bool Shell::moved_or_said(editing::MoveResult result) {
  switch (result) {
    case editing::MoveResult::moved:
      return true;
    case editing::MoveResult::not_read:
      if (table_.moved()) {
        report_moved_tool();
        return false;
      }
      if (table_.stopped_before_change()) return false;
      inform("读取工具数据失败，未做任何更改。", MessageIcon::error);
      return false;
    case editing::MoveResult::not_written:
      if (report_gone_toolbox()) return false;
      inform("移动工具失败，未做任何更改。请确保程序有对应数据库的写入权限。", MessageIcon::error);
      return false;
  }
  return false;
}

// Takes any selection of two or more rows and returns true for it, so the caller's single-row code
// never runs then; with one row or none it returns false and does nothing.
bool Shell::move_block(BlockMove where) {
  const std::vector<int> rows = port_.selected_rows(names::kToolList);
  if (rows.size() < 2) return false;
  const int n = port_.row_count(names::kToolList), k = static_cast<int>(rows.size());
  // A block is together when its rows are consecutive: rows {3,4,5} span 5 - 3 = 2 = k - 1.
  const bool together = rows.back() - rows.front() == k - 1;
  // The row the block is gathered before.
  int line = 0;
  switch (where) {
    case BlockMove::up:
      if (rows.front() == 0) {
        inform("选中的工具已经在最顶部了。", MessageIcon::warning);
        return true;
      }
      line = rows.front() - 1;
      break;
    case BlockMove::down:
      if (rows.back() == n - 1) {
        inform("选中的工具已经在最底部了。", MessageIcon::warning);
        return true;
      }
      line = rows.back() + 2;  // the block goes after the next row
      break;
    case BlockMove::top:
      // Up and down warn only at the list's edge, but top and bottom also need the rows to be
      // together: {0, 2} is not yet at the top, so it is gathered onto rows 0 and 1.
      if (together && rows.front() == 0) {
        inform("选中的工具已经在最顶部了。", MessageIcon::warning);
        return true;
      }
      line = 0;
      break;
    case BlockMove::bottom:
      if (together && rows.back() == n - 1) {
        inform("选中的工具已经在最底部了。", MessageIcon::warning);
        return true;
      }
      line = n;
      break;
  }
  gather_rows(rows, line);
  return true;
}

// Moves the listed tools at `rows` together so they sit before drop line `line`, then reselects
// them as one block; if any row has no listed tool, nothing is moved.
void Shell::gather_rows(const std::vector<int>& rows, int line) {
  std::vector<editing::ToolRef> tools;
  for (int row : rows)
    if (const std::optional<editing::ToolRef> tool = listed_tool(row)) tools.push_back(*tool);
  if (tools.size() != rows.size()) return;
  // Row `line` is record line + 1; the end is one past the last.
  if (!moved_or_said(table_.move_together(tools, line + 1))) return;
  reload_category();
  // The block starts where first_row_after_drop places it and spans rows.size() rows: three rows
  // landing at row 5 are reselected as rows 5, 6 and 7.
  const int first = view::first_row_after_drop(rows, line);
  std::vector<int> block;
  for (int row = first; row < first + static_cast<int>(rows.size()); ++row) block.push_back(row);
  port_.select_rows(names::kToolList, block);
}

// Builds the message for a step that did not complete, with `before` put ahead of it. refused
// means the tool was changed by another program, already_there means the target table already
// holds a tool with the same name and path, and anything else is a plain failure; only failed gets
// the error icon and the permission hint.
void Shell::report_step(const editing::StepResult& r, const std::string& what,
                        const std::string& before) {
  using Outcome = editing::StepResult::Outcome;
  const std::string tool = "“" + platform::gbk_to_utf8(r.tool_name) + "”";
  // Joins table labels, each one quoted, with 、 between them: two tables give “甲”、“乙”.
  auto labels = [&](const std::vector<std::string>& tables) {
    std::string out;
    for (const std::string& t : tables) out += (out.empty() ? "“" : "、“") + table_label(t) + "”";
    return out;
  };
  const bool many = r.tool_count > 1;
  const std::string permission = "请确保程序有对应数据库的写入权限。";
  std::string reason;
  switch (r.outcome) {
    case Outcome::refused:
      reason = tool + "已被其他程序修改，无法" + what;
      break;
    case Outcome::already_there:
      reason = "“" + table_label(r.table) + "”中已有" + tool + "（工具名和路径相同），无法" + what;
      break;
    default:
      reason = what + "失败";
      break;
  }
  const MessageIcon icon = r.outcome == Outcome::failed ? MessageIcon::error : MessageIcon::warning;
  // When nothing was written, a refusal or already_there also says how many other tools can still
  // be taken, if left_tools is above zero.
  if (r.done_tables.empty()) {
    // Nothing was written.
    std::string text = reason + "，未做任何更改。";
    if (r.outcome == Outcome::failed)
      text += permission;
    else if (r.left_tools > 0)
      text += "其余 " + std::to_string(r.left_tools) + " 个工具仍可" + what + "。";
    inform(before + text, icon);
    return;
  }
  // Part of the step was written: what was, what was not, and what can still be taken.
  std::string text = what + "只完成了一部分：";
  // A step over several tools is counted in tools, while a step over one tool is named by its
  // tables. A failure says that what is left can be tried again; other outcomes add the reason and
  // what was left.
  text += many ? "已" + what + " " + std::to_string(r.done_tools) + " 个工具"
               : labels(r.done_tables) + "中已" + what;
  if (r.outcome == Outcome::failed) {
    text += many ? "，其余 " + std::to_string(r.left_tools) + " 个工具"
                 : "，" + labels(r.left_tables) + "中";
    text += "写入失败，仍可再次" + what + "。" + permission;
  } else {
    text += "；" + reason;
    if (!many && !r.left_tables.empty()) text += "（" + labels(r.left_tables) + "）";
    if (many && r.left_tools > 0)
      text += "；其余 " + std::to_string(r.left_tools) + " 个工具仍可再次" + what;
    text += "。";
  }
  inform(before + text, icon);
}

// Maps a table path back to its category label by comparing it with each catalogue entry's path; a
// path that belongs to no category is shown as the path itself.
std::string Shell::table_label(std::string_view path) const {
  for (const Category& c : kCatalogue)
    if (table_path(c.base_name) == path) return std::string(c.label);
  return std::string(path);
}

void Shell::undo() {
  take_step(false);
}

void Shell::redo() {
  take_step(true);
}

// Gives the labels of the distinct tables the step's edits touch, in first-edit order, unquoted
// and joined by 、: edits in A, B, A give A、B.
std::string Shell::step_labels(const editing::Step& step) const {
  std::vector<std::string> tables;
  for (const editing::ToolEdit& e : step.edits)
    if (std::find(tables.begin(), tables.end(), e.table) == tables.end()) tables.push_back(e.table);
  std::string out;
  for (const std::string& t : tables) out += (out.empty() ? "" : "、") + table_label(t);
  return out;
}

void Shell::take_step(bool forward) {
  // A panel holds an edit of its own; its menus are greyed meanwhile.
  if (port_.visible(names::kEditorOverlay)) return;
  const std::string what = forward ? "重做" : "撤销";
  // A step the open list does not show is asked about first: the user may not know of it.
  const editing::Step* next = forward ? history_.next_redo() : history_.next_undo();
  const std::string open_table = table_path(open_category_);
  if (next && std::none_of(next->edits.begin(), next->edits.end(),
                           [&](const editing::ToolEdit& e) { return e.table == open_table; })) {
    const std::string question = "要" + what + "的是“" + step_labels(*next) + "”中的" +
                                 next->caption() + "，不在当前显示的分类中。是否" + what + "？";
    if (inform(question, MessageIcon::question, view::MessageButtons::yes_no) !=
        view::MessageAnswer::yes)
      return;
  }
  const editing::StepResult r = forward ? history_.redo() : history_.undo();
  using Outcome = editing::StepResult::Outcome;
  // nothing means there was no step to take and stays silent; a clean done is silent as well. Any
  // other outcome is reported, unless a vanished toolbox folder explains a failure that wrote
  // nothing.
  if (r.outcome == Outcome::nothing) return;
  if (r.outcome == Outcome::failed && r.done_tables.empty() && report_gone_toolbox()) return;
  if (r.outcome != Outcome::done) report_step(r, what);
  // Another category's step leaves the open list as it is.
  if (std::find(r.tables.begin(), r.tables.end(), open_table) == r.tables.end()) return;
  reload_category();
  // The changed tool is reselected only when the step completed in the open table and gave a
  // positive record.
  if (r.outcome == Outcome::done && r.record > 0 && r.table == open_table) select_record(r.record);
}

// Lists this run's steps and, once the user picks one and confirms, undoes every newer step
// through undo_steps.
void Shell::show_history() {
  if (port_.visible(names::kEditorOverlay)) return;
  const std::vector<editing::Step>& steps = history_.undo_list();
  if (steps.empty()) {
    inform("本次运行还没有可撤销的修改。", MessageIcon::warning);
    return;
  }
  // Newest first, then the run's start: choosing a row keeps it and takes back what is above.
  view::ListChoice choice;
  choice.caption = platform::gbk_literal("历史");
  choice.prompt = platform::gbk_literal(
      "本次运行的修改，最近的在前。选择一步，撤销它之后的全部修改（这一步本身保留）：");
  for (const char* column : {"序号", "修改", "分类"})
    choice.columns.push_back(platform::gbk_literal(column));
  choice.accept = platform::gbk_literal("撤销到这一步");
  // With three steps the rows read 3, 2, 1 and then 0 for the start, so row index k means the k
  // newest steps: choosing step 1 (index 2) undoes steps 3 and 2.
  for (size_t i = steps.size(); i-- > 0;)
    choice.rows.push_back({std::to_string(i + 1), platform::gbk_literal(steps[i].caption()),
                           platform::gbk_literal(step_labels(steps[i]))});
  choice.rows.push_back({"0", platform::gbk_literal("（本次运行开始时）"), ""});
  const std::optional<int> chosen = port_.choose_in_list(choice);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) > steps.size()) return;
  const size_t count = static_cast<size_t>(*chosen);
  // Index 0 is the newest step itself; keeping it leaves nothing to undo.
  if (count == 0) {
    inform("这已是最近的一步，没有要撤销的修改。", MessageIcon::warning);
    return;
  }
  std::vector<std::string> captions;
  for (size_t i = 0; i < count; ++i) {
    const editing::Step& s = steps[steps.size() - 1 - i];
    captions.push_back(s.caption() + "（" + step_labels(s) + "）");
  }
  std::string question = "是否撤销最近的 " + std::to_string(count) + " 步修改？\r\n";
  for (const std::string& c : captions) question += "\r\n  " + c;
  question +=
      "\r\n\r\n其他程序（例如工具箱本身）此后添加或修改的工具都会保留；撤销的各步可以用“重做”"
      "逐步恢复。";
  if (inform(question, MessageIcon::question, view::MessageButtons::yes_no) !=
      view::MessageAnswer::yes)
    return;
  undo_steps(count);
}

void Shell::undo_steps(size_t count) {
  using Outcome = editing::StepResult::Outcome;
  const std::string open_table = table_path(open_category_);
  size_t taken = 0;
  bool reload = false;
  editing::StepResult r;
  // One at a time, each with undo's checks; the first that is not taken whole stops the rest,
  // which stay in the list.
  for (; taken < count; ++taken) {
    r = history_.undo();
    // Any step that touches the open table, including the one that stopped, marks the list for a
    // single reload after the loop.
    reload = reload || std::find(r.tables.begin(), r.tables.end(), open_table) != r.tables.end();
    if (r.outcome != Outcome::done) break;
  }
  if (reload) reload_category();
  if (taken == count) return;
  if (r.outcome == Outcome::failed && r.done_tables.empty() && report_gone_toolbox()) return;
  // With count 5 and the third step failing, taken is 2, and the lead-in says 2 were undone and it
  // stopped at step 3; a failure on the first step gets no lead-in.
  report_step(r, "撤销",
              taken == 0 ? std::string()
                         : "已撤销 " + std::to_string(taken) + " 步，在第 " +
                               std::to_string(taken + 1) + " 步停下，其余的修改仍在历史中。\r\n");
}

// History follows can_undo like Undo does, since it lists only undoable steps.
void Shell::show_history_state() {
  port_.set_menu_enabled(names::kItemHistory, history_.can_undo());
  port_.set_menu_enabled(names::kItemUndo, history_.can_undo());
  port_.set_menu_enabled(names::kItemRedo, history_.can_redo());
  // Each names the step it takes and its category: 撤销 删除“甲”（CPU工具）.
  auto caption = [&](const char* what, const editing::Step* step) {
    return step ? std::string(what) + " " + step->caption() + "（" + step_labels(*step) + "）"
                : std::string();
  };
  port_.set_menu_item_text(names::kItemUndo, caption("撤销", history_.next_undo()));
  port_.set_menu_item_text(names::kItemRedo, caption("重做", history_.next_redo()));
}

}  // namespace app

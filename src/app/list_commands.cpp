// The commands of the menus 编辑 and 帮助 that the shell runs itself, and the notice
// countdown.
#include <algorithm>
#include <string>
#include <vector>

#include "app/shell.h"
#include "editing/messages.h"
#include "platform/gbk.h"
#include "toolmgr_version.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageButtons;
using view::MessageIcon;

namespace {

// Every message built here joins its lines with CR LF.
constexpr std::string_view kCrLf = "\r\n";

// Puts kCrLf only between lines: {"a", "", "b"} gives a, then an empty line, then b, and no lines
// give "".
std::string join_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) out += kCrLf;
    out += line;
    first = false;
  }
  return out;
}

}  // namespace

// After a failed open the list may still show another category's rows; nothing may reach
// the table then, or a read would be fatal.
bool Shell::refuse_without_table() {
  if (has_table()) return false;
  inform("当前分类的数据库未能打开，无法进行此操作。", MessageIcon::warning);
  return true;
}

// Warns with the shared read-only text and returns true when the table allows no changes.
bool Shell::refuse_read_only() {
  if (!table_.read_only()) return false;
  inform(editing::kReadOnlyText, MessageIcon::warning);
  return true;
}

// With nothing selected, listed_tool gets -1 and returns nothing, so the warning names the action
// passed as `what`.
std::optional<editing::ToolRef> Shell::selected_tool(std::string_view what) {
  const std::optional<editing::ToolRef> tool = listed_tool(port_.selected_row(names::kToolList));
  if (!tool) inform("请先选中需要" + std::string(what) + "的工具。", MessageIcon::warning);
  return tool;
}

void Shell::add_tool() {
  inform("您可以直接拖文件到本窗口来添加工具。", MessageIcon::warning);
  // The hint comes first; the panel then opens with empty arguments, and only when its hook is
  // set.
  if (hooks_.open_add_panel) hooks_.open_add_panel({});
}

void Shell::modify_tool() {
  if (refuse_without_table()) return;
  if (hooks_.open_view_panel) hooks_.open_view_panel();
}

void Shell::delete_tool() {
  if (refuse_without_table() || refuse_read_only()) return;
  // Two or more selected rows take the batch path, which names its tools in its own way; a single
  // row is asked about by name.
  if (port_.selected_rows(names::kToolList).size() > 1) {
    delete_tools(selected_tools());
    return;
  }
  int s = port_.selected_row(names::kToolList);
  if (s == -1) {
    inform("请先选中需要删除的工具。", MessageIcon::warning);
    return;
  }
  const std::optional<editing::ToolRef> tool = listed_tool(s);
  if (!tool) return;
  // Named, and No first: a slip of Enter deletes nothing.
  if (editing::ask(port_, "是否确定删除“" + platform::gbk_to_utf8(tool->name) + "”？",
                   MessageAnswer::no) != MessageAnswer::yes)
    return;
  finish_removal(table_.remove(*tool));
}

namespace {

// The first few tools' names and how many there are: “甲”、“乙”、“丙”等 5 个工具.
std::string named_tools(std::vector<editing::ToolRef> tools) {
  constexpr size_t kNamed = 3;
  // Sorting a copy by record lists the names in table order without reordering the caller's tools.
  // Five tools give three names and 等 5 个工具; two tools give both names and 这 2 个工具.
  std::sort(tools.begin(), tools.end(), [](const editing::ToolRef& a, const editing::ToolRef& b) {
    return a.record < b.record;
  });
  std::string out;
  for (size_t i = 0; i < tools.size() && i < kNamed; ++i)
    out += (i == 0 ? "“" : "、“") + platform::gbk_to_utf8(tools[i].name) + "”";
  const std::string count = std::to_string(tools.size()) + " 个工具";
  return out + (tools.size() > kNamed ? "等 " + count : "这 " + count);
}

}  // namespace

void Shell::delete_tools(const std::vector<editing::ToolRef>& tools) {
  // An empty list asks nothing.
  if (tools.empty()) return;
  if (editing::ask(port_, "是否确定删除" + named_tools(tools) + "？", MessageAnswer::no) !=
      MessageAnswer::yes)
    return;
  finish_removal(table_.remove_tools(tools));
}

// not_marked returns without the reload (report_moved_tool reads the list itself). not_packed
// reports and still falls through to the reload, as removed does.
void Shell::finish_removal(editing::RemoveResult result) {
  switch (result) {
    case editing::RemoveResult::not_marked:
      if (table_.moved()) {
        report_moved_tool();
        return;
      }
      if (table_.stopped_before_change() || report_gone_toolbox()) return;
      inform("添加删除标记失败，未做任何更改。", MessageIcon::error);
      return;
    case editing::RemoveResult::not_packed:
      if (report_gone_toolbox()) return;
      inform("删除带有删除标记的数据失败。", MessageIcon::error);
      break;
    case editing::RemoveResult::removed:
      break;
  }
  reload_category();
}

void Shell::move_up() {
  if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
  if (move_block(BlockMove::up)) return;
  int s = port_.selected_row(names::kToolList);
  if (s == -1) {
    inform("请在列表中选中需要上移的工具。", MessageIcon::warning);
    return;
  }
  if (s == 0) {
    inform("都TM在顶上了还上移个锤子。", MessageIcon::warning);
    return;
  }
  // Example: row 4 is exchanged with row 3. On success row 3 is selected, so the selection follows
  // the tool; otherwise row 4 stays selected.
  const bool exchanged = exchange_rows(s, s - 1);
  // A tool moved by another program: the list is read again already.
  if (table_.moved()) return;
  reload_category();
  port_.select_row(names::kToolList, exchanged ? s - 1 : s);
}

void Shell::move_down() {
  if (refuse_without_table() || refuse_read_only() || refuse_reorder_while_filtered()) return;
  if (move_block(BlockMove::down)) return;
  int s = port_.selected_row(names::kToolList);
  if (s == -1) {
    inform("请在列表中选中需要下移的工具。", MessageIcon::warning);
    return;
  }
  if (s == port_.row_count(names::kToolList) - 1) {
    inform("都TM在最底下了还下移个锤子。", MessageIcon::warning);
    return;
  }
  const bool exchanged = exchange_rows(s, s + 1);
  // A tool moved by another program: the list is read again already.
  if (table_.moved()) return;
  reload_category();
  port_.select_row(names::kToolList, exchanged ? s + 1 : s);
}

// Swaps the listed tools at rows a and b and returns true only when they were exchanged; the
// reporting follows moved_or_said. A row with no listed tool swaps nothing and says nothing.
bool Shell::exchange_rows(int a, int b) {
  const std::optional<editing::ToolRef> ta = listed_tool(a), tb = listed_tool(b);
  if (!ta || !tb) return false;
  switch (table_.exchange(*ta, *tb)) {
    case editing::ExchangeResult::exchanged:
      return true;
    case editing::ExchangeResult::not_read:
      if (table_.moved()) {
        report_moved_tool();
        return false;
      }
      if (table_.stopped_before_change()) return false;
      inform("读取工具数据失败，未做任何更改。", MessageIcon::error);
      return false;
    case editing::ExchangeResult::not_written:
      if (report_gone_toolbox()) return false;
      inform("移动工具失败，未做任何更改。请确保程序有对应数据库的写入权限。", MessageIcon::error);
      return false;
  }
  return false;
}

void Shell::show_help() {
  inform(join_lines({"在分类菜单中可以选择需要修改的分类。", "拖动工具到本窗口可以快捷添加工具。",
                     "双击列表中的工具可以查看/修改工具。", "右键单击工具可以移动/删除工具。"}),
         MessageIcon::none);
}

// The last line names the program and its version, where the host's about box gave a
// contact number: there is no number to give, and "QQ 0" read as broken.
std::string about_text() {
  const std::string program =
      std::string(toolmgr::kProductName) + " 版本 " + std::string(toolmgr::kVersion);
  return join_lines({"", "", "如有其他需求，可以联系岚澄工具箱官方定做。", "", program});
}

void Shell::show_about() {
  inform(about_text(), MessageIcon::question);
}

// Add is hidden only around the popup_menu call, so the right-click menu offers actions on the
// selected tool.
void Shell::on_list_right_clicked() {
  if (port_.selected_row(names::kToolList) == -1) return;
  port_.set_menu_item_visible(names::kItemAdd, false);
  port_.popup_menu(names::kMenuEdit);
  port_.set_menu_item_visible(names::kItemAdd, true);
}

void Shell::on_list_double_clicked() {
  // A double click with nothing selected opens nothing.
  if (port_.selected_row(names::kToolList) == -1) return;
  modify_tool();
}

// Folds in check results on every tick but does the rest once per kSecondMs. While the timer ticks
// faster, tick_ms_ adds each interval and the tick returns until the total reaches kSecondMs, so
// with ticks of a quarter of kSecondMs the rest runs every fourth tick.
void Shell::on_notice_tick() {
  show_check_results();
  const int interval = port_.timer_interval(names::kNoticeTimer);
  if (interval > 0 && interval < kSecondMs) {
    tick_ms_ += interval;
    if (tick_ms_ < kSecondMs) return;
  }
  tick_ms_ = 0;
  // running() counts this handler itself, so 1 means no other handler is under way.
  if (rows_stale_ && !port_.visible(names::kEditorOverlay) && events_.running() <= 1)
    show_rows_again();
  count_down();
  watch_table();
}

// The timer goes on ticking after the countdown: it watches the open table.
void Shell::count_down() {
  // Example: start sets countdown_ to 10. Nine ticks show the button as 确定(9) down to 确定(1), the
  // tenth enables it with its plain label, and later ticks do nothing here.
  if (countdown_ <= 0) return;
  --countdown_;
  if (countdown_ > 0) {
    port_.set_text(names::kNoticeButton,
                   platform::gbk_literal("确定(") + std::to_string(countdown_) + ")");
    return;
  }
  port_.set_enabled(names::kNoticeButton, true);
  port_.set_text(names::kNoticeButton, platform::gbk_literal("确定"));
}

void Shell::on_notice_button() {
  port_.set_visible(names::kNoticeHolder, false);
}

}  // namespace app

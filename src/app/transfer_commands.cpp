// 移动到 ▸ and 复制到 ▸: the selected tools into another category's table.
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/shell.h"
#include "app/table_messages.h"
#include "editing/messages.h"
#include "editing/tool_transfer.h"
#include "platform/gbk.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageIcon;

// Greys out the open category in both submenus: transfer_tool would ignore a transfer into the
// table already open.
void Shell::show_transfer_targets() {
  for (const Category& c : kCatalogue) {
    const bool open = c.base_name == open_category_;
    port_.set_menu_enabled(transfer_item(names::kItemMoveTo, c), !open);
    port_.set_menu_enabled(transfer_item(names::kItemCopyTo, c), !open);
  }
}

namespace {

// nullptr when category_row finds no row for the base name, so callers can return without showing
// anything.
const Category* category_of(std::string_view base_name) {
  const int row = category_row(base_name);
  return row < 0 ? nullptr : &kCatalogue[row];
}

}  // namespace

// Opens another category's table for writing. It returns true only when the open worked, the table
// has enough fields and it is not read-only. Only then does it get the backup hook and the shared
// history, so its changes are undone together with this table's.
bool Shell::open_for_change(std::string_view base_name, editing::ToolTable& table) {
  const std::string there = "“" + table_label(table_path(base_name)) + "”";
  const editing::OpenResult opened = open_waiting(table, table_path(base_name));
  // The notices are reported before the result is checked, so the user hears them even when the
  // open failed.
  for (const storage::Notice& n : table.take_notices())
    inform(notice_message(n), MessageIcon::warning);
  if (opened == editing::OpenResult::failed) {
    inform(there + "：" + open_failure_message(table.error()) + "未做任何更改。",
           MessageIcon::error);
    return false;
  }
  // When a table is both read-only and too old, the message names the missing write permission.
  if (opened == editing::OpenResult::too_few_fields || table.read_only()) {
    inform(
        there + "的数据库" + (table.read_only() ? "没有写入权限" : "版本太低") + "，未做任何更改。",
        MessageIcon::warning);
    return false;
  }
  // Its change is this run's too: backed up first, and undone with the others.
  if (backups_)
    backups_->guard(table, [this](const std::string& why) {
      inform("修改前的备份失败，未做任何更改。\r\n" + why, MessageIcon::error);
    });
  // The recorder is set last, so a table refused above never writes into history_.
  table.set_recorder(&history_);
  return true;
}

void Shell::transfer_tool(std::string_view base_name, bool copy) {
  const Category* target = category_of(base_name);
  if (!target || base_name == open_category_) return;  // greyed in the menu
  // A copy leaves this table unchanged, so only a move needs this table to be writable.
  if (refuse_without_table() || (!copy && refuse_read_only())) return;
  // When more than one row is selected, the batch path takes over and the single-tool steps below
  // are skipped.
  if (port_.selected_rows(names::kToolList).size() > 1) {
    transfer_tools(base_name, selected_tools(), copy);
    return;
  }
  const std::optional<editing::ToolRef> tool = selected_tool(copy ? "复制" : "移动");
  if (!tool) return;
  const std::string there = "“" + std::string(target->label) + "”";

  // `to` is declared after `other` and is therefore destroyed first, so the database stays alive
  // for the table's whole life.
  storage::Database other(*options_.file_system);
  editing::ToolTable to(other);
  if (!open_for_change(base_name, to)) return;
  const std::string done = copy ? "复制" : "移动";
  // The add to the target and the removal from here become one undo step.
  history_.begin_group(done);
  const editing::TransferResult result = editing::transfer_tool(table_, *tool, to, copy);
  history_.end_group();
  switch (result) {
    case editing::TransferResult::done:
      reload_category();
      // A copy leaves the tool in this category, so it is selected again after the list is
      // reloaded; a move has taken it out.
      if (copy) select_tool(*tool);
      inform("已" + done + "到" + there + "。", MessageIcon::none);
      return;
    case editing::TransferResult::moved:
      report_moved_tool();
      return;
    case editing::TransferResult::not_read:
      inform("读取工具数据失败，未做任何更改。", MessageIcon::error);
      return;
    case editing::TransferResult::already_there:
      inform(there + "中已有这个工具（工具名和路径相同），未做任何更改。", MessageIcon::warning);
      return;
    case editing::TransferResult::not_added:
      inform("写入" + there + "的数据库失败，未做任何更改。", MessageIcon::error);
      return;
    // The tool was added to the target, but the removal from here failed. The list is reloaded and
    // the tool selected so the user can see the duplicate.
    case editing::TransferResult::not_removed:
      reload_category();
      select_tool(*tool);
      inform("已复制到" + there +
                 "，但未能从本分类删除：这个工具现在两个分类中都有，"
                 "请核对后删除多余的一个。",
             MessageIcon::error);
      return;
  }
}

void Shell::transfer_tools(std::string_view base_name, const std::vector<editing::ToolRef>& tools,
                           bool copy) {
  const Category* target = category_of(base_name);
  // An empty batch returns before any table is opened.
  if (!target || tools.empty()) return;
  const std::string there = "“" + std::string(target->label) + "”";
  storage::Database other(*options_.file_system);
  editing::ToolTable to(other);
  if (!open_for_change(base_name, to)) return;
  const std::string done = copy ? "复制" : "移动";
  const std::string count = std::to_string(tools.size()) + " 个工具";
  // Filled by transfer_tools and read only in the already_there case, as the index of the tool the
  // target already has.
  size_t found = 0;
  // One step for the batch: the adds to the other table and the removal from this one.
  history_.begin_group(done);
  const editing::TransferResult result = editing::transfer_tools(table_, tools, to, copy, &found);
  history_.end_group();
  switch (result) {
    case editing::TransferResult::done:
      reload_category();
      if (copy) select_tools(tools);
      inform("已将 " + count + done + "到" + there + "。", MessageIcon::none);
      return;
    case editing::TransferResult::moved:
      report_moved_tool();
      return;
    case editing::TransferResult::not_read:
      inform("读取工具数据失败，未做任何更改。", MessageIcon::error);
      return;
    case editing::TransferResult::already_there:
      // The tool name is stored as GBK and converted here because the message text is UTF-8.
      inform(there + "中已有“" + platform::gbk_to_utf8(tools[found].name) +
                 "”（工具名和路径相同），未做任何更改。",
             MessageIcon::warning);
      return;
    case editing::TransferResult::not_added:
      inform("写入" + there + "的数据库失败，未做任何更改。", MessageIcon::error);
      return;
    case editing::TransferResult::not_removed:
      reload_category();
      // As in the single case, the tools stay here as well, so they are all selected again for the
      // user to check.
      select_tools(tools);
      inform("已将 " + count + "复制到" + there +
                 "，但未能从本分类删除：这些工具现在两个分类中都有，"
                 "请核对后删除多余的一份。",
             MessageIcon::error);
      return;
  }
}

}  // namespace app

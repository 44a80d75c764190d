// 查找…: a tool of any category found by a part of its 工具名, 说明 or 路径, and opened in its
// category with its row selected; 重复的工具…: the tools kept twice, an extra copy removed.
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/shell.h"
#include "editing/messages.h"
#include "editing/tool_search.h"
#include "platform/gbk.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageIcon;

namespace {

// More rows than a keeper reads; typing more narrows them.
constexpr size_t kShownMatches = 500;

std::string label_of(int category) {
  return std::string(kCatalogue[static_cast<size_t>(category)].label);
}

}  // namespace

void Shell::index_toolbox(editing::ToolIndex* index, std::vector<std::string>* unread) {
  storage::FileSystem& fs = *options_.file_system;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    const Category& c = kCatalogue[i];
    const int category = static_cast<int>(i);
    if (c.base_name == open_category_ && table_.is_open()) {
      if (!index->add_table(category, table_)) unread->emplace_back(c.label);
      continue;
    }
    const std::string path = table_path(c.base_name);
    if (fs.exists(path) != 1) continue;  // a toolbox without this category
    storage::Database db(fs);
    editing::ToolTable other(db);
    if (other.open(path, true) != editing::OpenResult::opened || !index->add_table(category, other))
      unread->emplace_back(c.label);
  }
}

void Shell::find_tool() {
  if (port_.visible(names::kEditorOverlay)) return;
  // Every category's tools, read once as the box opens: each keystroke then only scans them.
  // The open category is read through its own table (a second handle on the same file would
  // give up this process's locks on it when it closed).
  editing::ToolIndex index;
  std::vector<std::string> unread;
  index_toolbox(&index, &unread);

  view::ListChoice choice;
  choice.caption = platform::gbk_literal("查找工具");
  std::string prompt = "输入工具名、说明或路径中的文字（不分大小写），按 Enter 打开所选工具：";
  if (!unread.empty()) {
    prompt += "\r\n（无法读取：";
    for (size_t i = 0; i < unread.size(); ++i) prompt += (i ? "、" : "") + unread[i];
    prompt += "）";
  }
  choice.prompt = platform::gbk_literal(prompt);
  for (const char* column : {"分类", "工具名", "说明", "路径"})
    choice.columns.push_back(platform::gbk_literal(column));
  choice.accept = platform::gbk_literal("打开");
  std::vector<const editing::IndexedTool*> shown;
  choice.search = [&](std::string_view text) {
    bool more = false;
    shown = index.find(text, kShownMatches, &more);
    std::vector<std::vector<std::string>> rows;
    for (const editing::IndexedTool* t : shown)
      rows.push_back({platform::gbk_literal(kCatalogue[static_cast<size_t>(t->category)].label),
                      t->ref.name, t->description, t->ref.path});
    if (more)
      rows.push_back({"", platform::gbk_literal("……"),
                      platform::gbk_literal("还有更多结果，请输入更多文字缩小范围"), ""});
    return rows;
  };
  const std::optional<int> chosen = port_.choose_in_list(choice);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= shown.size()) return;

  const editing::IndexedTool& found = *shown[static_cast<size_t>(*chosen)];
  const Category& where = kCatalogue[static_cast<size_t>(found.category)];
  select_category(where.base_name);
  // Found by its name and path: another program may have moved or removed it meanwhile.
  port_.select_row(names::kToolList, -1);
  const editing::ToolRef wanted{0, 0, found.ref.name, found.ref.path};
  select_tool(wanted);
  // Not among the tools whose program is missing: shown among all of them.
  if (port_.selected_row(names::kToolList) < 0 && only_missing_) {
    only_missing_ = false;
    fill_tool_list();
    select_tool(wanted);
  }
  if (port_.selected_row(names::kToolList) < 0)
    inform("“" + platform::gbk_to_utf8(found.ref.name) + "”已不在“" + std::string(where.label) +
               "”中，可能刚被其他程序移走或删除。",
           MessageIcon::warning);
  port_.set_focus(names::kToolList);
}

void Shell::remove_duplicate() {
  if (port_.visible(names::kEditorOverlay)) return;
  editing::ToolIndex index;
  std::vector<std::string> unread;
  index_toolbox(&index, &unread);
  const std::vector<editing::DuplicateGroup> groups = index.duplicates();
  std::string unread_text;
  if (!unread.empty()) {
    unread_text = "（无法读取：";
    for (size_t i = 0; i < unread.size(); ++i) unread_text += (i ? "、" : "") + unread[i];
    unread_text += "）";
  }
  if (groups.empty()) {
    inform("没有重复的工具：没有哪个工具（工具名和路径相同）在两个分类中或在一个分类中出现两次。" +
               unread_text,
           MessageIcon::none);
    return;
  }
  // A row for each copy, a group's copies together.
  view::ListChoice choice;
  choice.caption = platform::gbk_literal("重复的工具");
  choice.prompt = platform::gbk_literal(
      "以下工具的工具名和路径相同（不分大小写）。选择多余的一个副本删除（可以撤销）：" +
      unread_text);
  for (const char* column : {"工具名", "分类", "行", "路径"})
    choice.columns.push_back(platform::gbk_literal(column));
  choice.accept = platform::gbk_literal("删除…");
  std::vector<std::pair<const editing::IndexedTool*, size_t>> rows;  // the copy, its group
  for (size_t g = 0; g < groups.size(); ++g)
    for (const editing::IndexedTool* t : groups[g].copies) {
      rows.emplace_back(t, g);
      choice.rows.push_back({t->ref.name, platform::gbk_literal(label_of(t->category)),
                             std::to_string(t->ref.record), t->ref.path});
    }
  const std::optional<int> chosen = port_.choose_in_list(choice);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= rows.size()) return;
  const auto [copy, group] = rows[static_cast<size_t>(*chosen)];
  remove_copy(*copy, groups[group]);
}

void Shell::remove_copy(const editing::IndexedTool& copy, const editing::DuplicateGroup& group) {
  const Category& where = kCatalogue[static_cast<size_t>(copy.category)];
  const std::string name = "“" + platform::gbk_to_utf8(copy.ref.name) + "”";
  std::string others;
  for (const editing::IndexedTool* t : group.copies)
    if (t != &copy)
      others += (others.empty() ? "“" : "、“") + label_of(t->category) + "”第 " +
                std::to_string(t->ref.record) + " 行";
  const std::string question = "是否从“" + std::string(where.label) + "”中删除" + name + "（第 " +
                               std::to_string(copy.ref.record) + " 行）？\r\n\r\n其他副本在：" +
                               others + "。删除后可以用“撤销”恢复。";
  if (editing::ask(port_, question, MessageAnswer::no) != MessageAnswer::yes) return;

  // The copy is removed only when its record still holds it: another program may have changed
  // the table since the list was read.
  const bool open = where.base_name == open_category_ && table_.is_open();
  storage::Database other(*options_.file_system);
  editing::ToolTable other_table(other);
  if (!open && !open_for_change(where.base_name, other_table)) return;
  if (open && (refuse_without_table() || refuse_read_only())) return;
  editing::ToolTable& table = open ? table_ : other_table;
  const editing::RemoveResult removed = table.remove(copy.ref);
  if (removed != editing::RemoveResult::removed) {
    if (table.stopped_before_change()) return;
    if (table.moved()) {
      inform(name + "已不在“" + std::string(where.label) + "”的第 " +
                 std::to_string(copy.ref.record) +
                 " 行，可能刚被其他程序移动或修改，未做任何更改。请再次打开“重复的工具…”。",
             MessageIcon::warning);
      return;
    }
    if (report_gone_toolbox()) return;
    inform("删除工具失败，未做任何更改。请确保程序有对应数据库的写入权限。", MessageIcon::error);
    return;
  }
  if (open || where.base_name == open_category_) reload_category();
  inform("已从“" + std::string(where.label) + "”中删除" + name + "。可以用“撤销”恢复。",
         MessageIcon::none);
}

}  // namespace app

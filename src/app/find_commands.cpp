// 查找…: a tool of any category found by a part of its 工具名, 说明 or 路径, and opened in its
// category with its row selected.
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
using view::MessageIcon;

namespace {

// More rows than a keeper reads; typing more narrows them.
constexpr size_t kShownMatches = 500;

}  // namespace

void Shell::find_tool() {
  if (port_.visible(names::kEditorOverlay)) return;
  // Every category's tools, read once as the box opens: each keystroke then only scans them.
  // The open category is read through its own table (a second handle on the same file would
  // give up this process's locks on it when it closed).
  editing::ToolIndex index;
  std::vector<std::string> unread;
  storage::FileSystem& fs = *options_.file_system;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    const Category& c = kCatalogue[i];
    const int category = static_cast<int>(i);
    if (c.base_name == open_category_ && table_.is_open()) {
      if (!index.add_table(category, table_)) unread.emplace_back(c.label);
      continue;
    }
    const std::string path = table_path(c.base_name);
    if (fs.exists(path) != 1) continue;  // a toolbox without this category
    storage::Database db(fs);
    editing::ToolTable other(db);
    if (other.open(path, true) != editing::OpenResult::opened || !index.add_table(category, other))
      unread.emplace_back(c.label);
  }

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

}  // namespace app

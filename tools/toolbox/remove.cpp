// remove: one tool out of a category, named by its row or its exact name.
#include <iostream>

#include "options.h"
#include "say.h"
#include "tool_name.h"
#include "tools.h"

namespace toolbox {

int remove_command(const Options& o) {
  if (o.positional.size() != 2)
    tools::usage_error(tools::say("remove takes CATEGORY TOOL", "remove 需要 分类 工具"));
  Scope s = open_scope(o, o.positional[0]);
  CategoryTable table(s, Access::write);
  Failure failure;
  editing::ToolRef tool;
  if (!resolve_tool(table, o.positional[1], &tool, &failure)) return report(failure);
  // One change, made only while the record still holds the tool resolved.
  editing::RemoveResult result;
  do {
    result = table.remove(tool);
  } while (result != editing::RemoveResult::removed && !table.moved() &&
           s.wait.again(table.error()));
  if (table.moved())
    return report(
        {kExitFailed, tools::say("row {1} no longer holds {2} (another program changed the table); "
                                 "nothing was removed",
                                 "第 {1} 行已不是 {2}（另一个程序改动了表）；未删除任何工具",
                                 tool.record, shown(tool.name))});
  if (result != editing::RemoveResult::removed)
    return report(storage_failure(table, tools::say("cannot remove the tool; nothing was changed",
                                                    "无法删除工具；未作任何改动")));
  std::cout << tools::say("removed {1}: {2} ({3}), row {4}", "已从{1}删除：{2}（{3}），第 {4} 行",
                          s.category().label, shown(tool.name), shown(tool.path), tool.record)
            << "\n";
  return kExitDone;
}

}  // namespace toolbox

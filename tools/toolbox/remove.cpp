// remove: one tool out of a category, named by its row or its exact name.
#include <iostream>

#include "options.h"
#include "tool_name.h"
#include "tools.h"

namespace toolbox {

int remove_command(const Options& o) {
  if (o.positional.size() != 2) tools::usage_error("remove takes CATEGORY TOOL");
  Failure failure;
  std::vector<const app::Category*> wanted;
  Folder folder;
  if (!categories(o.positional[0], &wanted, &failure) || !folder.open(o.dir, &failure))
    return report(failure);
  storage::Database db;
  editing::ToolTable table(db);
  tools::TableWait wait(o.wait);
  if (!folder.open_table(table, *wanted[0], Access::write, wait, &failure)) return report(failure);
  editing::ToolRef tool;
  if (!resolve_tool(table, o.positional[1], &tool, &failure)) return report(failure);
  // One change, made only while the record still holds the tool resolved.
  editing::RemoveResult result;
  do {
    result = table.remove(tool);
  } while (result != editing::RemoveResult::removed && !table.moved() && wait.again(table.error()));
  if (table.moved())
    return report({kExitFailed, "row " + std::to_string(tool.record) + " no longer holds " +
                                    shown(tool.name) +
                                    " (another program changed the table); nothing was removed"});
  if (result != editing::RemoveResult::removed)
    return report(storage_failure(table, "cannot remove the tool; nothing was changed"));
  std::cout << "removed " << wanted[0]->label << ": " << shown(tool.name) << " ("
            << shown(tool.path) << "), row " << tool.record << "\n";
  return kExitDone;
}

}  // namespace toolbox

// A tool named on the command line: by its row number (1-based, as `list --numbers` shows it)
// or by its exact 工具名.
#pragma once

#include <string_view>

#include "editing/tool_table.h"
#include "tools.h"

namespace toolbox {

// The tool `given` names in the open table, as a change addresses it. A number is a row;
// anything else must be the 工具名 of exactly one tool. A row outside the table, a name no tool
// has, or a name several tools share is a usage error naming the candidates; a table that
// cannot be read fails as a storage error.
bool resolve_tool(editing::ToolTable& table, std::string_view given, editing::ToolRef* tool,
                  Failure* failure);
// The same, and the tool read whole.
bool named_tool(editing::ToolTable& table, std::string_view given, editing::ToolRecord* tool,
                editing::ToolRef* ref, Failure* failure);

}  // namespace toolbox

// The tool a command names in a category's table.
#pragma once

#include <string>

#include "editing/tool_table.h"
#include "tools.h"

namespace toolbox {

// The tool of row `spec` (1-based, as `list` counts) of the open table, read whole, and what
// addresses it in a change. False with the failure when there is no such row or it cannot be
// read.
bool named_tool(editing::ToolTable& table, const std::string& spec, editing::ToolRecord* tool,
                editing::ToolRef* ref, Failure* failure);

}  // namespace toolbox

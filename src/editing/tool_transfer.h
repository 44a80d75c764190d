// Moving or copying a tool to another category's table. Two tables cannot change as one, so a
// move adds the tool to the target first and then removes it from the source: a failure or a
// crash between the two leaves the tool in both, never in neither.
#pragma once

#include <cstddef>
#include <vector>

#include "editing/tool_table.h"

namespace editing {

enum class TransferResult {
  done,
  moved,          // the source record holds another tool by now: nothing was written
  not_read,       // the tool (or the target's tools) could not be read: nothing was written
  already_there,  // the target has a tool with the same 工具名 and 路径: nothing was written
  not_added,      // the target refused the tool: nothing was written
  not_removed,    // a move added the tool but could not remove it from the source: in both
};

// `to` is another open table. With keep_source the tool is copied, else moved. All eight
// fields go as stored, 处理后的工具名 too; *added addresses the new tool in `to`.
TransferResult transfer_tool(ToolTable& from, const ToolRef& tool, ToolTable& to, bool keep_source,
                             ToolRef* added = nullptr);
// Several tools at once: every one checked in `from`, and looked for in `to` as it was, before
// anything is written; then all added to `to` as one change and, for a move, all taken out of
// `from` as another. already_there names the first found in *there (its index in `tools`).
TransferResult transfer_tools(ToolTable& from, const std::vector<ToolRef>& tools, ToolTable& to,
                              bool keep_source, size_t* there = nullptr);

}  // namespace editing

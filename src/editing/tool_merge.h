// Tools between tables: which tools are the same (or only look alike), and merging tools into
// a table that may have them already (an import, or carrying tools into a newer toolbox),
// over the tool table's public face.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "editing/tool_record.h"
#include "editing/tool_table.h"

namespace editing {

// Identity of tools between tables: the same 工具名 and the same 路径, letter case in the path
// ignored as Windows does. A tool with neither identifies nothing.
bool same_tool(const ToolRecord& a, const ToolRecord& b);
// Two tools that are not the same may still share their 路径 or their 工具名: another tool of
// the same program, or a tool renamed or moved.
enum class Likeness { different, same, same_path, same_name };
Likeness likeness(const ToolRecord& a, const ToolRecord& b);
// The 1-based record of `tool` among `tools`, 0 when none.
int64_t find_same(const std::vector<ToolRecord>& tools, const ToolRecord& tool);

// Adding tools to a table that may have them already (an import, or carrying tools into a
// newer toolbox). Planned from what both sides hold before anything is written.
enum class OnExisting { conflict, replace, skip };
// A tool that only looks like one already there is another tool: added beside it, or kept out
// (carrying, where it is most likely a stock tool the new toolbox renamed or moved).
enum class OnLookalike { add, keep_out };

struct PlacedTool {
  int64_t record;  // where the tool already is
  ToolRecord tool;
};

struct Lookalike {
  int64_t record;    // the tool it looks like
  ToolRecord there;  // that tool
  ToolRecord tool;
  Likeness likeness;  // same_path or same_name
};

struct MergePlan {
  std::vector<ToolRecord> add;
  std::vector<PlacedTool> replace;
  std::vector<PlacedTool> conflicts;  // with OnExisting::conflict: nothing may be written then
  std::vector<ToolRecord> skipped;
  std::vector<Lookalike> lookalikes;  // in `add` too with OnLookalike::add
  // What the plan was made from, to check the table again before each tool is written.
  OnExisting on_existing = OnExisting::conflict;
  int64_t planned_count = 0;
};

// Only the tools already there count: two alike among `incoming` are two records there too.
MergePlan plan_merge(const std::vector<ToolRecord>& existing,
                     const std::vector<ToolRecord>& incoming, OnExisting on_existing,
                     OnLookalike on_lookalike = OnLookalike::add);

struct CutTool {
  const ToolRecord* tool;
  Cut cut;
};
// The first tool of the plan that `table` would not keep whole.
std::optional<CutTool> first_cut_tool(ToolTable& table, const MergePlan& plan);

// Takes out of plan.add every tool `table` would not keep whole, and returns them.
std::vector<std::pair<ToolRecord, Cut>> take_out_cut_tools(ToolTable& table, MergePlan* plan);

struct MergeFailure {
  // moved: the record to replace no longer holds that tool (the host changed the table since
  // the plan), so it was left as it is. appeared: a tool to add is there by now (another
  // import, say), so it was not added again.
  enum class Kind { moved, appeared, not_replaced, not_added } kind;
  ToolRecord tool;
  int64_t record = 0;  // for moved, appeared and not_replaced
};

struct MergeHooks {
  // Each tool once it is in the table, or once it is found there already (skipped).
  std::function<void(const ToolRecord&)> written, skipped;
  // After a tool's change that failed, with the table's error (nothing of the tool reached the
  // table): true to write that tool again.
  std::function<bool(int error)> again;
};

// Writes a plan into the open table: the replacements, each tool as one change, then the
// additions, a batch of tools as one change (a few dozen, a few MiB: one set of syncs for
// them). Each change checks the table and writes, holding what it read (an addition holds
// the table's header, so no other program adds a tool meanwhile): two imports at once never
// write one tool twice. A batch that fails is written again tool by tool. Stops at the first
// failure; every tool before it is whole in the table, nothing of the failed one is.
std::optional<MergeFailure> apply_merge(ToolTable& table, const MergePlan& plan,
                                        const MergeHooks& hooks = {});

}  // namespace editing

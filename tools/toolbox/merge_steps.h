// Writing planned merges (import, carry) category by category, and saying what a plan does
// with tools that only look like ones already there.
#pragma once

#include <functional>
#include <vector>

#include "editing/tool_merge.h"
#include "tools.h"

namespace toolbox {

// A category's merge, planned from what both sides hold before anything is written.
struct Step {
  const app::Category* category;
  editing::MergePlan merge;
};

// How far writing the steps got: steps[0 .. step) are whole, and of steps[step] the tools
// `written` (in the plan's order: its replacements, then its additions).
struct Progress {
  size_t step = 0;
  std::vector<editing::ToolRecord> written;
};

// Writes the steps in order, each into its category's table in `folder`, waiting while
// another program holds a table. `written` hears of each tool once it is in its table. False
// with the failure at the first that stops it; *progress says how far it got.
bool apply_steps(const Folder& folder, const std::vector<Step>& steps, tools::TableWait& wait,
                 const std::function<void(const Step&, const editing::ToolRecord&)>& written,
                 Progress* progress, Failure* failure);

// Says on standard error each tool of the step that looks like one already there (the same
// path or the same name): `added` beside it, or kept out.
void note_lookalikes(const Step& step, bool added);

}  // namespace toolbox

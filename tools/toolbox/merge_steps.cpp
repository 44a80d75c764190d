/*
 * Writes planned merge steps one category at a time, shows progress on standard error, and turns
 * an editing::MergeFailure into the command's Failure. apply_steps opens each step's table for
 * writing and runs editing::apply_merge with hooks that record each written tool in Progress,
 * advance the progress line and decide retries through the shared TableWait. It stops at the first
 * failure. note_lookalikes only prints; it writes nothing.
 */
#include "merge_steps.h"

#include <iostream>

#include "platform/command_line.h"
#include "progress_line.h"
#include "say.h"

namespace toolbox {
namespace {

using editing::ToolRecord;
using Kind = editing::MergeFailure::Kind;

// moved and appeared fail with kExitFailed and their own message, while not_replaced goes through
// storage_failure. not_added breaks out to the storage_failure after the switch, which also covers
// any kind the switch does not name.
Failure merge_failure(const editing::ToolTable& table, const editing::MergeFailure& f) {
  switch (f.kind) {
    case Kind::moved:
      return {kExitFailed, tools::say("record {1} of {2} is no longer {3}; it was left as it is",
                                      "{2} 的第 {1} 条记录已不是 {3}；它保持原样", f.record,
                                      table.path(), shown(f.tool.name))};
    case Kind::appeared:
      return {
          kExitFailed,
          tools::say("{1} is in {2} by now, as record {3} (another program added it "
                     "meanwhile); it was not added again",
                     "{1} 此时已在 {2} 中，为第 {3} 条记录（另一个程序同时加入了它）；未重复添加",
                     named(f.tool), table.path(), f.record)};
    case Kind::not_replaced:
      return storage_failure(
          table, tools::say("cannot replace record {1} ({2}) in full",
                            "无法完整替换第 {1} 条记录（{2}）", f.record, shown(f.tool.name)));
    case Kind::not_added:
      break;
  }
  return storage_failure(table, tools::say("cannot add {1}", "无法添加 {1}", shown(f.tool.name)));
}

}  // namespace

bool apply_steps(const Folder& folder, const std::vector<Step>& steps, tools::TableWait& wait,
                 const std::function<void(const Step&, const ToolRecord&)>& written,
                 Progress* progress, Failure* failure) {
  storage::Database db;
  editing::ToolTable table(db);
  ProgressLine line(std::cerr, platform::standard_error_is_terminal());
  // progress->step is the loop counter itself, so after a failed return it names the step that
  // stopped and the steps before it are whole.
  for (progress->step = 0; progress->step < steps.size(); ++progress->step) {
    const Step& s = steps[progress->step];
    // Cleared at each step's start, so `written` only ever holds tools of the step in progress.
    progress->written.clear();
    // A table that cannot be opened ends the run with open_table's failure, before any tool of
    // that step is written.
    if (!folder.open_table(table, *s.category, Access::write, wait, failure)) return false;
    // The line's total is replacements plus additions, the same tools the written and skipped
    // hooks advance over.
    line.start(std::string(s.category->label), s.merge.replace.size() + s.merge.add.size());
    editing::MergeHooks hooks;
    // The line is cleared before the caller's callback runs, so what the callback prints does not
    // land inside the progress line; the tool is in progress->written before the callback hears of
    // it.
    hooks.written = [&](const ToolRecord& t) {
      wait.succeeded();
      progress->written.push_back(t);
      if (written) {
        line.clear();
        written(s, t);
      }
      line.advance();
    };
    hooks.skipped = [&](const ToolRecord&) { line.advance(); };
    // Whether a storage error is retried is left to the shared wait, so every step draws on the
    // same waiting rules.
    hooks.again = [&](int error) { return wait.again(error); };
    if (const std::optional<editing::MergeFailure> f =
            editing::apply_merge(table, s.merge, hooks)) {
      *failure = merge_failure(table, *f);
      return false;
    }
  }
  return true;
}

void note_lookalikes(const Step& step, bool added) {
  for (const editing::Lookalike& l : step.merge.lookalikes) {
    // Any likeness other than same_path is reported as a shared name.
    const bool path = l.likeness == editing::Likeness::same_path;
    std::cerr << "toolbox: "
              << tools::say(
                     "note: {1}: {2} has the {3} of record {4}, {5}, but is another tool; {6}",
                     "注意：{1}：{2} 与第 {4} 条记录 {5} 的{3}相同，但它是另一个工具；{6}",
                     step.category->label, named(l.tool),
                     path ? tools::say("path", "路径") : tools::say("name", "工具名"), l.record,
                     named(l.there),
                     added ? tools::say("added beside it", "已加在它旁边")
                           : tools::say("not carried", "未搬移"))
              << "\n";
  }
}

}  // namespace toolbox

#include "merge_steps.h"

#include <iostream>

#include "platform/command_line.h"
#include "progress_line.h"

namespace toolbox {
namespace {

using editing::ToolRecord;
using Kind = editing::MergeFailure::Kind;

Failure merge_failure(const editing::ToolTable& table, const editing::MergeFailure& f) {
  const std::string record = "record " + std::to_string(f.record);
  switch (f.kind) {
    case Kind::moved:
      return {kExitFailed, record + " of " + table.path() + " is no longer " + shown(f.tool.name) +
                               "; it was left as it is"};
    case Kind::appeared:
      return {kExitFailed, named(f.tool) + " is in " + table.path() + " by now, as " + record +
                               " (another program added it meanwhile); it was not added again"};
    case Kind::not_replaced:
      return storage_failure(table,
                             "cannot replace " + record + " (" + shown(f.tool.name) + ") in full");
    case Kind::not_added:
      break;
  }
  return storage_failure(table, "cannot add " + shown(f.tool.name));
}

}  // namespace

bool apply_steps(const Folder& folder, const std::vector<Step>& steps, tools::TableWait& wait,
                 const std::function<void(const Step&, const ToolRecord&)>& written,
                 Progress* progress, Failure* failure) {
  storage::Database db;
  editing::ToolTable table(db);
  ProgressLine line(std::cerr, platform::standard_error_is_terminal());
  for (progress->step = 0; progress->step < steps.size(); ++progress->step) {
    const Step& s = steps[progress->step];
    progress->written.clear();
    if (!folder.open_table(table, *s.category, Access::write, wait, failure)) return false;
    line.start(std::string(s.category->label), s.merge.replace.size() + s.merge.add.size());
    editing::MergeHooks hooks;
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
    const char* shared = l.likeness == editing::Likeness::same_path ? "path" : "name";
    std::cerr << "toolbox: note: " << step.category->label << ": " << named(l.tool) << " has the "
              << shared << " of record " << l.record << ", " << named(l.there)
              << ", but is another tool; " << (added ? "added beside it" : "not carried") << "\n";
  }
}

}  // namespace toolbox

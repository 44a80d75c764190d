// carry: the user's own tools of an old toolbox into a new version of it.
#include <algorithm>
#include <iostream>
#include <map>

#include "editing/path_rules.h"
#include "export_files.h"
#include "merge_steps.h"
#include "options.h"
#include "platform/file_access.h"
#include "platform/path_case.h"
#include "tool_files.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;

// The stock tools of the old release, category by category: a toolbox folder as it was
// shipped, or an export of it. Empty when none was named.
class Baseline {
 public:
  void load(const std::string& where, tools::TableWait& wait) {
    if (where.empty()) return;
    Failure failure;
    Folder folder;
    const bool is_toolbox = folder.open(where, &failure);
    for (const app::Category& c : app::kCatalogue) {
      std::vector<ToolRecord>& tools = stock_[c.label];
      if (is_toolbox) {
        if (!folder.has_table(c)) continue;
        storage::Database db;
        editing::ToolTable table(db);
        if (!folder.open_table(table, c, Access::read, wait, &failure) ||
            !read_tools(table, &tools, wait, &failure))
          tools::stop(failure.status, failure.message + "; nothing was carried");
        continue;
      }
      if (platform::path_kind(export_file(where, c)) != platform::PathKind::file) continue;
      std::vector<ExportedTool> exported;
      if (!read_export(where, c, &exported, &failure)) tools::stop(failure.status, failure.message);
      for (const ExportedTool& e : exported) tools.push_back(e.tool);
      found_export_ = true;
    }
    if (!is_toolbox && !found_export_)
      tools::bad_input("--baseline " + where +
                       " is neither a toolbox folder nor a folder of exports; nothing was carried");
  }
  bool stock(const app::Category& c, const ToolRecord& t) const {
    const auto it = stock_.find(c.label);
    return it != stock_.end() && editing::find_same(it->second, t) != 0;
  }

 private:
  std::map<std::string_view, std::vector<ToolRecord>> stock_;
  bool found_export_ = false;
};

struct CarryPlan {
  std::vector<Step> steps;
  size_t stock_left_out = 0;
  bool all_carried = true;  // false when a tool of the user's could not be carried
};

void not_carried(const app::Category& c, const ToolRecord& t, const std::string& why,
                 CarryPlan* plan) {
  std::cerr << "toolbox: " << c.label << ": " << named(t) << " not carried: " << why << "\n";
  plan->all_carried = false;
}

// One category: OLD's tools but the baseline's, and those NEW has (or has something like).
void plan_category(const Folder& old_folder, const Folder& new_folder, const app::Category& c,
                   const Baseline& baseline, tools::TableWait& wait, CarryPlan* plan) {
  storage::Database db;
  editing::ToolTable table(db);
  Failure failure;
  std::vector<ToolRecord> old_tools, own, new_tools;
  if (!old_folder.open_table(table, c, Access::read, wait, &failure) ||
      !read_tools(table, &old_tools, wait, &failure))
    tools::stop(failure.status, failure.message + "; nothing was carried");
  for (const ToolRecord& t : old_tools) {
    if (baseline.stock(c, t)) {
      ++plan->stock_left_out;
    } else if (const std::string why = incomplete(t); !why.empty()) {
      not_carried(c, t, why, plan);
    } else {
      own.push_back(t);
    }
  }
  if (own.empty()) return;
  if (!new_folder.has_table(c)) {
    std::string names;
    for (const ToolRecord& t : own) names += (names.empty() ? "" : ", ") + shown(t.name);
    std::cerr << "toolbox: " << new_folder.dir() << " has no table for " << c.label << "; "
              << tools_count(own.size()) << " not carried: " << names << "\n";
    plan->all_carried = false;
    return;
  }
  if (!new_folder.open_table(table, c, Access::read_to_write, wait, &failure) ||
      !read_tools(table, &new_tools, wait, &failure))
    tools::stop(failure.status, failure.message + "; nothing was carried");
  Step step{&c, editing::plan_merge(new_tools, own, editing::OnExisting::skip,
                                    editing::OnLookalike::keep_out)};
  note_lookalikes(step, false);
  for (const auto& [t, cut] : editing::take_out_cut_tools(table, &step.merge))
    not_carried(c, t, describe(cut), plan);
  if (!step.merge.add.empty()) plan->steps.push_back(std::move(step));
}

void show_carried(const app::Category& c, const ToolRecord& t, bool done) {
  std::cout << (done ? "carried " : "would carry ") << c.label << ": " << named(t) << "\n";
}

// Carrying copies table records only: the files below the old folder that the carried tools
// run, and that the new folder lacks, are listed once each for the user to copy.
void show_files(const Folder& old_folder, const Folder& new_folder,
                const std::vector<Step>& steps) {
  std::vector<std::string> listed;  // host form
  for (const Step& s : steps)
    for (const ToolRecord& t : s.merge.add) {
      const ProgramFile f = locate_program(old_folder, t.path);
      if (f.state != ProgramFile::State::found || f.relative.empty()) continue;
      if (!find_below(new_folder.dir(), f.relative).empty()) continue;
      if (std::none_of(listed.begin(), listed.end(),
                       [&](const std::string& r) { return platform::same_path(r, f.relative); }))
        listed.push_back(f.relative);
    }
  if (listed.empty()) return;
  std::cout << "files these tools run that " << new_folder.dir()
            << " lacks (not copied; copy them from " << old_folder.dir() << "):\n";
  for (const std::string& f : listed) std::cout << "  " << shown(f) << "\n";
}

}  // namespace

int carry_command(const Options& o) {
  if (o.positional.size() != 2) tools::usage_error("carry takes OLD NEW");
  if (o.yes && o.dry_run) tools::usage_error("--dry-run and --yes exclude each other");
  Folder old_folder, new_folder;
  Failure failure;
  if (!old_folder.open(o.positional[0], &failure) || !new_folder.open(o.positional[1], &failure))
    return report(failure);
  tools::TableWait wait(o.wait);
  Baseline baseline;
  baseline.load(o.baseline, wait);
  CarryPlan plan;
  for (const app::Category& c : app::kCatalogue)
    if (old_folder.has_table(c)) plan_category(old_folder, new_folder, c, baseline, wait, &plan);
  if (!o.baseline.empty())
    std::cout << tools_count(plan.stock_left_out) << " of " << o.baseline
              << " left out as the old release's own\n";
  if (plan.steps.empty()) std::cout << "nothing to carry into " << new_folder.dir() << "\n";
  if (!o.yes) {
    for (const Step& s : plan.steps)
      for (const ToolRecord& t : s.merge.add) show_carried(*s.category, t, false);
    show_files(old_folder, new_folder, plan.steps);
    if (!plan.steps.empty()) std::cout << "dry run: nothing was written; give --yes to carry\n";
    return plan.all_carried ? kExitDone : kExitFailed;
  }
  Progress progress;
  // Each tool is shown once it is written, so a failure leaves a true account.
  if (!apply_steps(
          new_folder, plan.steps, wait,
          [&](const Step& s, const ToolRecord& t) { show_carried(*s.category, t, true); },
          &progress, &failure)) {
    report(failure);
    std::cerr << "toolbox: every table is sound; the same carry again carries the rest\n";
    return failure.status;
  }
  show_files(old_folder, new_folder, plan.steps);
  return plan.all_carried ? kExitDone : kExitFailed;
}

}  // namespace toolbox

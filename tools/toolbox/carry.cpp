// carry: the user's own tools of an old toolbox into a new version of it.
#include <algorithm>
#include <iostream>
#include <map>

#include "editing/path_rules.h"
#include "editing/tool_merge.h"
#include "export_files.h"
#include "merge_steps.h"
#include "options.h"
#include "platform/file_access.h"
#include "platform/path_case.h"
#include "say.h"
#include "tool_files.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;

// The stock tools of the old release, category by category: a toolbox folder as it was
// shipped, or an export of it. Empty when none was named.
class Baseline {
 public:
  // An empty --baseline loads nothing, so stock is false for every tool and every old tool counts
  // as the user's own.
  void load(const std::string& where, tools::TableWait& wait) {
    if (where.empty()) return;
    Failure failure;
    Folder folder;
    // Whether the path opens as a toolbox decides how it is read; if it does not, the failure is
    // not reported, and the path is tried as a folder of exports instead.
    const bool is_toolbox = folder.open(where, &failure);
    for (const app::Category& c : app::kCatalogue) {
      // operator[] creates a list for every category, even one for which nothing is found.
      std::vector<ToolRecord>& tools = stock_[c.label];
      if (is_toolbox) {
        if (!folder.has_table(c)) continue;
        storage::Database db;
        editing::ToolTable table(db);
        // Any failure to open or read a baseline table stops the whole carry before anything is
        // planned.
        if (!folder.open_table(table, c, Access::read, wait, &failure) ||
            !read_tools(table, &tools, wait, &failure))
          tools::stop(failure.status, tools::say("{1}; nothing was carried", "{1}；未搬移任何工具",
                                                 failure.message));
        continue;
      }
      // A category with no export file is skipped; found_export_ records that at least one export
      // file was read.
      if (platform::path_kind(export_file(where, c)) != platform::PathKind::file) continue;
      std::vector<ExportedTool> exported;
      if (!read_export(where, c, &exported, &failure)) tools::stop(failure.status, failure.message);
      for (const ExportedTool& e : exported) tools.push_back(e.tool);
      found_export_ = true;
    }
    // A path that is neither a toolbox nor holds any export file is refused.
    if (!is_toolbox && !found_export_)
      tools::bad_input(
          tools::say("--baseline {1} is neither a toolbox folder nor a folder of "
                     "exports; nothing was carried",
                     "--baseline {1} 既不是工具箱目录也不是导出目录；未搬移任何工具", where));
  }
  bool stock(const app::Category& c, const ToolRecord& t) const {
    const auto it = stock_.find(c.label);
    // A non-zero result of find_same in the category's stock list counts as a stock tool.
    return it != stock_.end() && editing::find_same(it->second, t) != 0;
  }

 private:
  std::map<std::string_view, std::vector<ToolRecord>> stock_;
  bool found_export_ = false;
};

struct CarryPlan {
  // Holds one step for each category that has tools to add.
  std::vector<Step> steps;
  // The number of old tools that were matched in the baseline and so left out.
  size_t stock_left_out = 0;
  bool all_carried = true;  // false when a tool of the user's could not be carried
};

// Reports a tool of the user's that will not be carried and marks the plan, so the command exits
// with kExitFailed.
void not_carried(const app::Category& c, const ToolRecord& t, const std::string& why,
                 CarryPlan* plan) {
  std::cerr << "toolbox: "
            << tools::say("{1}: {2} not carried: {3}", "{1}：{2} 未搬移：{3}", c.label, named(t),
                          why)
            << "\n";
  plan->all_carried = false;
}

// One category: OLD's tools but the baseline's, and those NEW has (or has something like).
void plan_category(const Folder& old_folder, const Folder& new_folder, const app::Category& c,
                   const Baseline& baseline, tools::TableWait& wait, CarryPlan* plan) {
  // One table handle is used twice: first opened on OLD's table, then reopened on NEW's table.
  storage::Database db;
  editing::ToolTable table(db);
  Failure failure;
  std::vector<ToolRecord> old_tools, own, new_tools;
  if (!old_folder.open_table(table, c, Access::read, wait, &failure) ||
      !read_tools(table, &old_tools, wait, &failure))
    tools::stop(failure.status,
                tools::say("{1}; nothing was carried", "{1}；未搬移任何工具", failure.message));
  // Each old tool is sorted into one of three groups: stock (counted), incomplete (reported), or
  // the user's own (kept).
  for (const ToolRecord& t : old_tools) {
    if (baseline.stock(c, t)) {
      ++plan->stock_left_out;
    } else if (const std::string why = incomplete(t); !why.empty()) {
      not_carried(c, t, why, plan);
    } else {
      own.push_back(t);
    }
  }
  // When nothing of the user's is left, NEW's table is never opened.
  if (own.empty()) return;
  // If NEW has no table for this category, all of the user's tools in it are reported in one line.
  if (!new_folder.has_table(c)) {
    std::string names;
    for (const ToolRecord& t : own) names += (names.empty() ? "" : ", ") + shown(t.name);
    std::cerr << "toolbox: "
              << tools::say("{1} has no table for {2}; {3} not carried: {4}",
                            "{1} 没有{2}的表；{3}未搬移：{4}", new_folder.dir(), c.label,
                            tools_count(own.size()), names)
              << "\n";
    plan->all_carried = false;
    return;
  }
  // NEW's table is read with read_to_write access before the plan is made.
  if (!new_folder.open_table(table, c, Access::read_to_write, wait, &failure) ||
      !read_tools(table, &new_tools, wait, &failure))
    tools::stop(failure.status,
                tools::say("{1}; nothing was carried", "{1}；未搬移任何工具", failure.message));
  // The merge skips tools that NEW already has and keeps lookalikes out.
  Step step{&c, editing::plan_merge(new_tools, own, editing::OnExisting::skip,
                                    editing::OnLookalike::keep_out)};
  note_lookalikes(step, false);
  // Tools whose fields NEW's table would cut are taken out of the merge and reported as not
  // carried.
  for (const auto& [t, cut] : editing::take_out_cut_tools(table, &step.merge))
    not_carried(c, t, describe(cut), plan);
  // A step is kept only when it still has something to add.
  if (!step.merge.add.empty()) plan->steps.push_back(std::move(step));
}

void show_carried(const app::Category& c, const ToolRecord& t, bool done) {
  std::cout << (done ? tools::say("carried {1}: {2}", "已搬移{1}：{2}", c.label, named(t))
                     : tools::say("would carry {1}: {2}", "将搬移{1}：{2}", c.label, named(t)))
            << "\n";
}

// Carrying copies table records only: the files below the old folder that the carried tools
// run, and that the new folder lacks, are listed once each for the user to copy.
void show_files(const Folder& old_folder, const Folder& new_folder,
                const std::vector<Step>& steps) {
  // Each relative path is listed once; same_path does the comparison, so paths the platform treats
  // as the same are not repeated.
  std::vector<std::string> listed;  // host form
  for (const Step& s : steps)
    for (const ToolRecord& t : s.merge.add) {
      const ProgramFile f = locate_program(old_folder, t.path);
      // Only programs found below OLD, that is with a non-empty relative path, are listed.
      if (f.state != ProgramFile::State::found || f.relative.empty()) continue;
      // A file that NEW already has below its folder is not listed.
      if (!find_below(new_folder.dir(), f.relative).empty()) continue;
      if (std::none_of(listed.begin(), listed.end(),
                       [&](const std::string& r) { return platform::same_path(r, f.relative); }))
        listed.push_back(f.relative);
    }
  if (listed.empty()) return;
  std::cout << tools::say("files these tools run that {1} lacks (not copied; copy them from {2}):",
                          "这些工具运行的、{1} 中没有的文件（未复制；请从 {2} 复制）：",
                          new_folder.dir(), old_folder.dir())
            << "\n";
  for (const std::string& f : listed) std::cout << "  " << shown(f) << "\n";
}

}  // namespace

int carry_command(const Options& o) {
  if (o.positional.size() != 2)
    tools::usage_error(tools::say("carry takes OLD NEW", "carry 需要 旧目录 新目录"));
  // Without --yes the carry is a dry run anyway, so giving both options together is refused.
  if (o.yes && o.dry_run)
    tools::usage_error(
        tools::say("--dry-run and --yes exclude each other", "--dry-run 和 --yes 不能同时使用"));
  const Folder old_folder = open_folder(o.positional[0]);
  const Folder new_folder = open_folder(o.positional[1]);
  Failure failure;
  tools::TableWait wait(o.wait);
  Baseline baseline;
  // The baseline and every category's plan are read before anything is written.
  baseline.load(o.baseline, wait);
  CarryPlan plan;
  for (const app::Category& c : app::kCatalogue)
    if (old_folder.has_table(c)) plan_category(old_folder, new_folder, c, baseline, wait, &plan);
  if (!o.baseline.empty())
    std::cout << tools::say("{1} of {2} left out as the old release's own",
                            "{2} 中的 {1}属于旧版本自带，未搬移", tools_count(plan.stock_left_out),
                            o.baseline)
              << "\n";
  if (plan.steps.empty())
    std::cout << tools::say("nothing to carry into {1}", "没有要搬进 {1} 的工具", new_folder.dir())
              << "\n";
  // The dry run lists the tools and files, and still exits with kExitFailed when some tool of the
  // user's could not be carried.
  if (!o.yes) {
    for (const Step& s : plan.steps)
      for (const ToolRecord& t : s.merge.add) show_carried(*s.category, t, false);
    show_files(old_folder, new_folder, plan.steps);
    if (!plan.steps.empty())
      std::cout << tools::say("dry run: nothing was written; give --yes to carry",
                              "试运行：未写入任何内容；给出 --yes 才会搬移")
                << "\n";
    return plan.all_carried ? kExitDone : kExitFailed;
  }
  Progress progress;
  // Each tool is shown once it is written, so a failure leaves a true account.
  if (!apply_steps(
          new_folder, plan.steps, wait,
          [&](const Step& s, const ToolRecord& t) { show_carried(*s.category, t, true); },
          &progress, &failure)) {
    report(failure);
    std::cerr << "toolbox: "
              << tools::say("every table is sound; the same carry again carries the rest",
                            "每张表都完好；再次执行同样的搬移即可搬移其余工具")
              << "\n";
    return failure.status;
  }
  // The files to copy are listed only after every step has been applied.
  show_files(old_folder, new_folder, plan.steps);
  return plan.all_carried ? kExitDone : kExitFailed;
}

}  // namespace toolbox

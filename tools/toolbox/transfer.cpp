// export and import: a toolbox's tools as readable files, and back.
#include <filesystem>
#include <iostream>

#include "editing/display_name.h"
#include "editing/tool_merge.h"
#include "export_files.h"
#include "merge_steps.h"
#include "options.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "say.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;

// An export may leave out 处理后的工具名 (written by hand, say): such a tool gets the display
// name the add panel would give it, when the table keeps one.
void fill_missing_display_names(std::vector<ExportedTool>* exported, WindowParts& window) {
  // Only tools whose export lacked the field get a name made. A display name given in the export
  // is kept as it stands, even an empty one. Width is measured through the window, so the name is
  // fitted the way the add panel would fit it.
  for (ExportedTool& e : *exported)
    if (!e.has_display_name)
      e.tool.display_name = editing::make_display_name(
          e.tool.name, [&](std::string_view t) { return window.text_width(t); });
}

// With neither flag, a tool already in the table becomes a conflict. --replace wins in this
// choice, but import_command refuses both flags together before any plan is made, so the order
// never decides anything.
editing::OnExisting on_existing(const Options& o) {
  return o.replace         ? editing::OnExisting::replace
         : o.skip_existing ? editing::OnExisting::skip
                           : editing::OnExisting::conflict;
}

// A category's export read and planned against its table; false (with the failure) when it
// imports nothing.
bool plan_category(const Options& o, const Folder& folder, const std::string& in,
                   const app::Category& c, tools::TableWait& wait, WindowParts& window, Step* step,
                   Failure* failure) {
  // This name is used only in messages. read_export finds the file itself from `in` and the
  // category.
  const std::string file = export_file(in, c);
  // Every refusal is a usage failure (status 2) that names the export file. That way bad input
  // stays apart from storage failures, which keep status 1.
  auto refuse = [&](const std::string& why) {
    *failure = {kExitUsage, tools::say("{1}: {2}; nothing was imported", "{1}：{2}；未导入任何内容",
                                       file, why)};
    return false;
  };
  std::vector<ExportedTool> exported;
  if (!read_export(in, c, &exported, failure)) return false;
  // Completeness is checked before the table is touched, so an export with any incomplete tool is
  // refused whole. The count in the message starts at 1: the third tool is reported as tool 3.
  for (size_t i = 0; i < exported.size(); ++i)
    if (const std::string why = incomplete(exported[i].tool); !why.empty())
      return refuse(tools::say("tool {1} ({2}): {3}", "第 {1} 个工具（{2}）：{3}", i + 1,
                               named(exported[i].tool), why));
  // A missing table is a failed import (status 1), not a usage error: the export may be sound
  // while the folder lacks the category's table.
  if (!folder.has_table(c)) {
    *failure = {kExitFailed, tools::say("{1} has no table for {2} ({3}); nothing was imported",
                                        "{1} 没有{2}的表（{3}）；未导入任何内容", folder.dir(),
                                        c.label, folder.table_path(c))};
    return false;
  }
  // The database and table live only for this call. The step keeps the planned records, not the
  // open table.
  storage::Database db;
  editing::ToolTable table(db);
  std::vector<ToolRecord> existing, incoming;
  // read_to_write refuses now a table whose length repair would lose records, just as the later
  // write would, so no plan is made that its write must refuse. A failure from opening or reading
  // keeps its own message and status, with the "nothing was imported" tail added.
  if (!folder.open_table(table, c, Access::read_to_write, wait, failure) ||
      !read_tools(table, &existing, wait, failure)) {
    failure->message += tools::say("; nothing was imported", "；未导入任何内容");
    return false;
  }
  // Missing display names are filled only when the table has a display-name field.
  if (table.has(editing::ToolField::display_name)) fill_missing_display_names(&exported, window);
  for (const ExportedTool& e : exported) incoming.push_back(e.tool);
  step->category = &c;
  // The merge compares the records just read with the export's, in the way --replace or
  // --skip-existing asks.
  step->merge = editing::plan_merge(existing, incoming, on_existing(o));
  // If any planned tool holds something the table cannot keep, the whole category is refused,
  // naming the first such tool and what would be cut.
  if (const std::optional<editing::CutTool> cut = editing::first_cut_tool(table, step->merge))
    return refuse(shown(cut->tool->name) + ": " + describe(cut->cut));
  return true;
}

// Reads every export found in `in` (the one of `label` when given) and plans its merge.
bool plan_import(const Options& o, const Folder& folder, const std::string& in,
                 const std::string& label, tools::TableWait& wait, WindowParts& window,
                 std::vector<Step>* steps, Failure* failure) {
  // An empty label gives every category in catalogue order; a label naming no category fails here.
  std::vector<const app::Category*> wanted;
  if (!categories(label, &wanted, failure)) return false;
  // A missing path, or a file named as the export folder, is a usage error.
  if (platform::path_kind(in) != platform::PathKind::directory) {
    *failure = {kExitUsage, tools::say("no export folder {1}; nothing was imported",
                                       "没有导出目录 {1}；未导入任何内容", in)};
    return false;
  }
  // With a label, that one category is planned even when its file is absent, so read_export
  // reports the absence. Without a label, categories with no export file are passed over silently.
  for (const app::Category* c : wanted) {
    if (label.empty() && platform::path_kind(export_file(in, *c)) != platform::PathKind::file)
      continue;
    Step step;
    // The first category that fails stops the whole plan, so no category is written when any is
    // refused.
    if (!plan_category(o, folder, in, *c, wait, window, &step, failure)) return false;
    steps->push_back(std::move(step));
  }
  // Reached only without a label, when no category's file was found. With a label, a step is
  // pushed or a failure returned first. The hint names the first catalogue category's file as an
  // example.
  if (steps->empty()) {
    *failure = {kExitUsage, tools::say("{1} holds no export (a <category>.json such as {2}); "
                                       "nothing was imported",
                                       "{1} 中没有导出文件（<分类>.json，如 {2}）；未导入任何内容",
                                       in, export_file(in, app::kCatalogue[0]))};
    return false;
  }
  return true;
}

// Every conflict of every step is said before giving up, so one run lists them all. Returns true
// when there was any.
bool report_conflicts(const std::vector<Step>& steps) {
  bool conflicts = false;
  for (const Step& s : steps)
    for (const editing::PlacedTool& c : s.merge.conflicts) {
      std::cerr << "toolbox: "
                << tools::say("conflict in {1}: {2} is already there as record {3}",
                              "{1}中有冲突：{2} 已在其中，为第 {3} 条记录", s.category->label,
                              named(c.tool), c.record)
                << "\n";
      conflicts = true;
    }
  if (conflicts)
    std::cerr << "toolbox: "
              << tools::say("nothing was imported; give --replace or --skip-existing",
                            "未导入任何内容；请给出 --replace 或 --skip-existing")
              << "\n";
  return conflicts;
}

// Nothing is opened or written here. Each step's replacements, additions and skips are printed in
// that order, then the closing line.
void show_dry_run(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const std::string label(s.category->label);
    for (const editing::PlacedTool& p : s.merge.replace)
      std::cout << tools::say("would replace {1}: record {2} with {3}",
                              "将替换{1}：第 {2} 条记录换为 {3}", label, p.record, named(p.tool))
                << "\n";
    for (const ToolRecord& t : s.merge.add)
      std::cout << tools::say("would add {1}: {2}", "将添加到{1}：{2}", label, named(t)) << "\n";
    for (const ToolRecord& t : s.merge.skipped)
      std::cout << tools::say("would skip {1}: {2}", "将跳过{1}：{2}", label, named(t)) << "\n";
  }
  std::cout << tools::say("dry run: nothing was written", "试运行：未写入任何内容") << "\n";
}

// Joins the shown names of tools[from, to) with ", "; from == to gives "".
std::string names_of(const std::vector<ToolRecord>& tools, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += (i > from ? ", " : "") + shown(tools[i].name);
  return out;
}

// After a failure: which tools were written and which not, and how to go on.
void account_for(const Options& o, const std::vector<Step>& steps, const Progress& p) {
  // Both are "; "-separated lists with one entry per category.
  std::string written, left;
  auto add = [](std::string* list, const std::string& item) {
    *list += (list->empty() ? "" : "; ") + item;
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // Replacements come first, then additions. The first `done` of this list are named as written,
    // so this order has to match the order the tools are written in.
    std::vector<ToolRecord> planned;
    for (const editing::PlacedTool& r : s.merge.replace) planned.push_back(r.tool);
    planned.insert(planned.end(), s.merge.add.begin(), s.merge.add.end());
    // A step that only skips has nothing to write and appears in neither list.
    if (planned.empty()) continue;
    const std::string label(s.category->label);
    // Steps before p.step were written whole, the step at p.step got as many tools as p.written
    // holds, and later steps got none. For steps planning 3, 2 and 4 tools, with p.step 1 and one
    // written there, this gives 3, 1 and 0.
    const size_t done = i < p.step ? planned.size() : i == p.step ? p.written.size() : 0;
    if (done == planned.size())
      add(&written, tools::say("{1}: all {2}", "{1}：全部 {2}", label, tools_count(done)));
    else if (done > 0)
      add(&written, tools::say("{1}: {2} of {3} ({4})", "{1}：{3} 个中的 {2} 个（{4}）", label,
                               done, planned.size(), names_of(planned, 0, done)));
    if (done < planned.size()) add(&left, label + ": " + names_of(planned, done, planned.size()));
  }
  std::cerr << "toolbox: "
            << tools::say("written: {1}", "已写入：{1}",
                          written.empty() ? tools::say("nothing", "无") : written)
            << "\n";
  std::cerr << "toolbox: " << tools::say("not written: {1}", "未写入：{1}", left) << "\n";
  // With --replace or --skip-existing, the same import deals with tools already written. With
  // neither flag those tools would now be conflicts, so --skip-existing is suggested.
  std::cerr << "toolbox: "
            << (o.replace || o.skip_existing
                    ? tools::say("every table is sound; the same import again writes the rest",
                                 "每张表都完好；再次执行同样的导入即可写入其余部分")
                    : tools::say(
                          "every table is sound; the same import again with "
                          "--skip-existing writes the rest",
                          "每张表都完好；加上 --skip-existing 再次执行同样的导入即可写入其余部分"))
            << "\n";
}

}  // namespace

// With --all only DIR is given; otherwise it is CATEGORY then DIR. Either way DIR is the last
// positional.
int export_command(const Options& o) {
  if (o.positional.size() != (o.all ? 1u : 2u))
    tools::usage_error(tools::say("export takes CATEGORY DIR or --all DIR",
                                  "export 需要 分类 目录 或 --all 目录"));
  Scope s = open_scope(o, o.all ? std::string() : o.positional[0]);
  const std::string out = platform::folder_argument(o.positional.back());
  // Passing ec keeps a failure here from throwing, and the command goes on to the writes either
  // way.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(std::u8string(out.begin(), out.end())),
                                      ec);
  // A failed write is reported and the other categories still export. The exit is 1 when any write
  // failed or any category was unreadable.
  bool all_written = true;
  const std::vector<Unreadable> unread = for_each_category(
      s.folder, s.wanted, s.all, s.wait,
      [&](const app::Category& c, editing::ToolTable& table, const std::vector<ToolRecord>& tools) {
        Failure f;
        if (!write_export(out, c, tools, table.layout(), &f)) {
          all_written = false;
          report(f);
          return;
        }
        std::cout << tools::say("exported {1}: {2} to {3}", "已导出{1}：{2}，到 {3}", c.label,
                                tools_count(tools.size()), export_file(out, c))
                  << "\n";
      });
  return unread.empty() && all_written ? kExitDone : kExitFailed;
}

// Order: arguments, a plan for every category, a stop on any conflict, then the dry run or the
// writes. No table is written unless every category planned without conflict.
int import_command(const Options& o, WindowParts& window) {
  if (o.positional.empty() || o.positional.size() > 2)
    tools::usage_error(tools::say("import takes DIR [CATEGORY]", "import 需要 目录 [分类]"));
  if (o.replace && o.skip_existing)
    tools::usage_error(tools::say("--replace and --skip-existing exclude each other",
                                  "--replace 和 --skip-existing 不能同时使用"));
  const Folder folder = open_folder(o.dir);
  Failure failure;
  const std::string in = platform::folder_argument(o.positional[0]);
  const std::string label = o.positional.size() == 2 ? o.positional[1] : std::string();
  tools::TableWait wait(o.wait);
  std::vector<Step> steps;
  if (!plan_import(o, folder, in, label, wait, window, &steps, &failure)) return report(failure);
  if (report_conflicts(steps)) return kExitFailed;
  for (const Step& s : steps) note_lookalikes(s, true);
  if (o.dry_run) {
    show_dry_run(steps);
    return kExitDone;
  }
  Progress progress;
  // apply_steps fills progress as it writes, so after a failure account_for can tell which tools
  // reached their tables. The exit status is the failure's own.
  if (!apply_steps(folder, steps, wait, {}, &progress, &failure)) {
    report(failure);
    account_for(o, steps, progress);
    return failure.status;
  }
  // The summary counts come from the plan and are printed only when every step was applied.
  for (const Step& s : steps)
    std::cout << tools::say("imported {1}: {2} added, {3} replaced, {4} skipped",
                            "已导入{1}：添加 {2} 个，替换 {3} 个，跳过 {4} 个", s.category->label,
                            s.merge.add.size(), s.merge.replace.size(), s.merge.skipped.size())
              << "\n";
  return kExitDone;
}

}  // namespace toolbox

// move --to and relink: a tool into another category, a tool to its program's new place.
#include <filesystem>
#include <iostream>

#include "editing/file_tool.h"
#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "editing/tool_transfer.h"
#include "options.h"
#include "platform/file_access.h"
#include "say.h"
#include "terminal_text.h"
#include "tool_name.h"
#include "tools.h"

namespace toolbox {
namespace {

// Resolves a label to exactly one catalogue category or ends in a usage error. An empty label is
// refused here rather than passed on, because categories() takes an empty label as every category.
// When categories() itself fails, its own message, which lists the known labels, is the one shown.
const app::Category& one_category(const std::string& label) {
  std::vector<const app::Category*> wanted;
  Failure failure;
  if (label.empty() || !categories(label, &wanted, &failure))
    tools::usage_error(failure.message.empty() ? tools::say("a category is needed", "需要一个分类")
                                               : failure.message);
  return *wanted[0];
}

// The path is built from the UTF-8 bytes, made absolute against the working directory, then
// lexically normalized. For example, "a/./b/../c" becomes "<cwd>/a/c". The result is returned as
// UTF-8 bytes again.
std::string absolute_path(const std::string& file) {
  // Through u8string: a narrow std::filesystem path is the ANSI code page on Windows.
  const std::u8string normal =
      std::filesystem::absolute(std::filesystem::path(std::u8string(file.begin(), file.end())))
          .lexically_normal()
          .u8string();
  return std::string(normal.begin(), normal.end());
}

}  // namespace

// Moves or copies one tool from the category named first to the category named by --to. Both
// labels must name single categories, and they must differ. The source is opened for reading only
// when copying and for writing otherwise; the target is always opened for writing. Each
// TransferResult ends in its own message, and every one but not_removed says whether anything was
// written.
int move_to_command(const Options& o) {
  if (o.positional.size() != 2 || o.to.empty())
    tools::usage_error(tools::say("move takes CATEGORY TOOL --to OTHER [--copy]",
                                  "move 需要 分类 工具 --to 另一分类 [--copy]"));
  const app::Category& source = one_category(o.positional[0]);
  const app::Category& target = one_category(o.to);
  // Comparing addresses is enough here, since both references point at entries of app::kCatalogue
  // as find_category returns them.
  if (&source == &target)
    tools::usage_error(
        tools::say("--to names the category the tool is in", "--to 指定的就是工具所在的分类"));
  Scope s = open_scope(o, source.label);
  // A copy leaves the source unchanged, so only a move needs write access to it.
  CategoryTable from(s, source, o.copy ? Access::read : Access::write);
  CategoryTable to(s, target, Access::write);
  Failure failure;
  editing::ToolRecord tool;
  editing::ToolRef ref;
  if (!named_tool(from, o.positional[1], &tool, &ref, &failure)) return report(failure);
  // The name and path are taken before the transfer, so every message below can name the tool
  // whatever the transfer did to its record.
  const std::string what = named(tool);
  const std::string there(target.label), here(source.label);
  editing::ToolRef added;
  switch (editing::transfer_tool(from, ref, to, o.copy, &added)) {
    case editing::TransferResult::done:
      std::cout << (o.copy ? tools::say("copied {1}: {2} to {3} as record {4}",
                                        "已把{1}的 {2} 复制到{3}，为第 {4} 条记录", here, what,
                                        there, added.record)
                           : tools::say("moved {1}: {2} to {3} as record {4}",
                                        "已把{1}的 {2} 移到{3}，为第 {4} 条记录", here, what, there,
                                        added.record))
                << "\n";
      return kExitDone;
    case editing::TransferResult::already_there:
      tools::fail(tools::say("{1} has {2} already; nothing was written",
                             "{1} 中已有 {2}；未写入任何内容", there, what));
    case editing::TransferResult::moved:
      tools::fail(tools::say("{1} changed while the tool was read; nothing was written",
                             "读取工具时{1}被改动了；未写入任何内容", here));
    case editing::TransferResult::not_read:
      // Reading failed in the source, so the storage error reported is the source table's.
      return report(storage_failure(from, tools::say("cannot read the tool; nothing was written",
                                                     "无法读取工具；未写入任何内容")));
    case editing::TransferResult::not_added:
      return report(
          storage_failure(to, tools::say("cannot add the tool to {1}; nothing was written",
                                         "无法把工具加入{1}；未写入任何内容", there)));
    // The only outcome that leaves the tool in two places: the target already holds it, so the
    // source's error is what is reported.
    case editing::TransferResult::not_removed:
      return report(storage_failure(
          from, tools::say("the tool was added to {1} but cannot be removed from {2}: it is in "
                           "both now",
                           "工具已加入{1}，但无法从{2}删除：现在两处都有它", there, here)));
  }
  // Reached only when transfer_tool returns a value that none of the cases above name.
  return kExitFailed;
}

// Points an existing tool at a new program file, and optionally at that file's icons. The file is
// checked and resolved before the table is opened for writing. The new path and directory are
// checked against the table's field limits before anything is written.
int relink_command(const Options& o, WindowParts& window) {
  if (o.positional.size() != 3)
    tools::usage_error(tools::say("relink takes CATEGORY TOOL FILE", "relink 需要 分类 工具 文件"));
  Scope s = open_scope(o, one_category(o.positional[0]).label);
  const app::Category& category = s.category();
  const std::string& file = o.positional[2];
  // A directory or a missing path is bad input here, not a storage failure.
  if (platform::path_kind(file) != platform::PathKind::file)
    tools::bad_input(tools::say("no such file {1}", "没有文件 {1}", file));
  editing::PickedFile picked;
  std::string refusal;
  if (!editing::resolve_picked_file(absolute_path(file), &picked, &refusal))
    tools::bad_input(refusal);
  editing::Relink relink;
  // The stored path is written in host form relative to the folder's host directory, and the view
  // panel directory is derived from that stored form.
  relink.path = editing::insert_host_token(picked.path, s.folder.host_dir());
  relink.directory = editing::view_panel_directory(relink.path);
  // Icons are read only with --icons, and only inside window.with_icons.
  if (o.icons) window.with_icons([&] { relink.icons = editing::file_icons(picked.native_file); });

  CategoryTable table(s, Access::write);
  Failure failure;
  editing::ToolRecord tool;
  editing::ToolRef ref;
  if (!named_tool(table, o.positional[1], &tool, &ref, &failure)) return report(failure);
  // A scratch record holding only the new path and directory lets first_cut test just those two
  // fields. describe() then names the field that would not fit.
  editing::ToolRecord texts;
  texts.path = relink.path;
  texts.directory = relink.directory;
  if (const std::optional<editing::Cut> cut = table.first_cut(texts))
    tools::bad_input(tools::say("{1}; nothing was written", "{1}；未写入任何内容", describe(*cut)));
  if (!table.relink(ref, relink)) {
    // moved() separates a table another program changed during the change from a plain storage
    // error.
    if (table.moved())
      tools::fail(tools::say("the table changed while the tool was read; nothing was written",
                             "读取工具时表被改动了；未写入任何内容"));
    return report(
        storage_failure(table, tools::say("cannot write the new path; nothing was written",
                                          "无法写入新路径；未写入任何内容")));
  }
  // The message mentions icons only when relink.icons was set.
  std::cout << (relink.icons ? tools::say("relinked {1}: {2} to {3} with its icons",
                                          "已重新定位{1}：{2} 改为 {3}，并换用它的图标",
                                          category.label, named(tool), shown(relink.path))
                             : tools::say("relinked {1}: {2} to {3}", "已重新定位{1}：{2} 改为 {3}",
                                          category.label, named(tool), shown(relink.path)))
            << "\n";
  return kExitDone;
}

}  // namespace toolbox

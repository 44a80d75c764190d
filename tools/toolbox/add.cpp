// add: a file as the add panel adds a dropped one.
#include <filesystem>
#include <iostream>

#include "editing/file_tool.h"
#include "editing/path_rules.h"
#include "editing/tool_merge.h"
#include "options.h"
#include "platform/file_access.h"
#include "say.h"
#include "terminal_text.h"
#include "tool_files.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;

// The tool the add panel fills from the file, with --name and --note in place of its own.
ToolRecord fill(const Options& o, const Folder& folder, const std::string& file,
                WindowParts& window) {
  // Through u8string: a narrow std::filesystem path is the ANSI code page on Windows.
  const std::u8string normal =
      std::filesystem::absolute(std::filesystem::path(std::u8string(file.begin(), file.end())))
          .lexically_normal()
          .u8string();
  // The bytes of the normalized UTF-8 path are copied back into a narrow string, so the path stays
  // UTF-8 on every platform. For example, "x/../tool.exe" becomes "<working dir>/tool.exe".
  const std::string absolute(normal.begin(), normal.end());
  editing::FileTool filled;
  std::string refusal;
  bool filled_in = false;
  // tool_from_file runs only inside with_icons, which sets up the desktop's icon provider and
  // imaging around the call. The lambda returns nothing, so its result and refusal come out
  // through the captured variables.
  window.with_icons(
      [&] { filled_in = editing::tool_from_file(absolute, folder.host_dir(), &filled, &refusal); });
  // A file that tool_from_file refuses is reported as bad input, in tool_from_file's own words.
  if (!filled_in) tools::bad_input(refusal);
  // The texts come from the file first; --name replaces only the name, converted to GBK.
  ToolRecord tool = filled.texts;
  if (o.has_name) tool.name = tools::to_gbk(o.name);
  // Without --note the description copies the name as it now stands, so --name alone sets both.
  tool.description = o.has_note ? tools::to_gbk(o.note) : tool.name;
  // The three icons are taken in the order 32, 40 and 48.
  tool.icon32 = filled.icons[0];
  tool.icon40 = filled.icons[1];
  tool.icon48 = filled.icons[2];
  return tool;
}

// The file to add: FILE, or with --copy its copy in the toolbox's Tools folder.
std::string file_to_add(const Options& o, const Folder& folder) {
  // add_command has already checked that there are exactly two positionals, so index 1 is FILE.
  const std::string& file = o.positional[1];
  const platform::PathKind kind = platform::path_kind(file);
  // A missing path is refused before --copy is looked at; without --copy any existing path is used
  // as it is.
  if (kind == platform::PathKind::missing)
    tools::bad_input(tools::say("no such file {1}", "没有文件 {1}", file));
  if (!o.copy) return file;
  // --copy accepts only a plain file that is not a shortcut.
  if (kind != platform::PathKind::file)
    tools::bad_input(tools::say("--copy copies a file: {1}", "--copy 复制的是文件：{1}", file));
  if (editing::is_shortcut_path(file))
    tools::bad_input(tools::say("--copy copies the tool's own file, not a shortcut: {1}",
                                "--copy 复制的是工具本身的文件，不是快捷方式：{1}", file));
  std::string copy, why;
  // copy_into_toolbox gives back where the copy landed, or a reason that is reported through fail.
  if (!copy_into_toolbox(folder, file, &copy, &why)) tools::fail(why);
  std::cout << tools::say("copied {1} to {2}", "已把 {1} 复制到 {2}", tools::terminal_text(file),
                          tools::terminal_text(copy))
            << "\n";
  // The copy's path, not FILE, is what fill reads, so the tool's path points into the toolbox.
  return copy;
}

// What the table already holds of the file: the same tool is refused, another tool of the
// same file is said.
void check_against(editing::ToolTable& table, const ToolRecord& tool, const std::string& label,
                   tools::TableWait& wait) {
  std::vector<ToolRecord> tools;
  Failure failure;
  if (!read_tools(table, &tools, wait, &failure)) tools::fail(failure.message);
  // i counts from zero, while the messages count records from 1: tools[0] is "record 1".
  for (size_t i = 0; i < tools.size(); ++i) {
    switch (editing::likeness(tools[i], tool)) {
      // A record that likeness finds to be the same tool stops the add and names its record
      // number.
      case editing::Likeness::same:
        tools::fail(tools::say("{1} has {2} already, as record {3}; nothing was added",
                               "{1} 中已有 {2}（第 {3} 条记录）；未添加任何内容", label,
                               named(tool), i + 1));
      // A record that runs the same file gets only a note on stderr; the loop goes on, so each
      // such record gets its own note.
      case editing::Likeness::same_path:
        std::cerr << "toolbox: "
                  << tools::say(
                         "note: {1}: record {2}, {3}, runs the same file; the new tool is "
                         "added beside it",
                         "注意：{1}：第 {2} 条记录 {3} 运行的是同一个文件；新工具加在它旁边", label,
                         i + 1, shown(tools[i].name))
                  << "\n";
        break;
      default:
        break;
    }
  }
}

// A tool outside the toolbox folder does not travel with it.
void warn_if_outside(const ToolRecord& tool, const std::string& file) {
  // A path that starts with the host-directory token is kept relative to the toolbox folder and
  // moves with it, so it gets no warning.
  if (tool.path.starts_with(editing::kHostDirectoryToken)) return;
  std::cerr << "toolbox: "
            << tools::say(
                   "warning: {1} is outside the toolbox folder, so the tool runs it from "
                   "where it is now and does not move with the toolbox",
                   "警告：{1} 不在工具箱目录中，工具将从它现在的位置运行，不随工具箱移动", file);
  // This clause is added only where the preferred separator is not a backslash, that is, off
  // Windows.
  if (std::filesystem::path::preferred_separator != '\\')
    std::cerr << tools::say(" (and the host on Windows cannot run a path of this system)",
                            "（而且 Windows 上的工具箱无法运行本系统的路径）");
  std::cerr << tools::say("; --copy copies the file into the toolbox's Tools folder first\n",
                          "；--copy 会先把文件复制到工具箱的 Tools 目录\n");
}

}  // namespace

int add_command(const Options& o, WindowParts& window) {
  // add takes exactly CATEGORY and FILE.
  if (o.positional.size() != 2)
    tools::usage_error(tools::say("add takes CATEGORY FILE", "add 需要 分类 文件"));
  Scope s = open_scope(o, o.positional[0]);
  const std::string label(s.category().label);
  // The file is located, and copied when --copy is given, before fill reads it. The completeness
  // and cut checks come only after that.
  const std::string file = file_to_add(o, s.folder);
  const ToolRecord tool = fill(o, s.folder, file, window);
  // incomplete returns a non-empty reason when the tool cannot be stored; the hint points to
  // --name.
  if (const std::string why = incomplete(tool); !why.empty())
    tools::bad_input(
        tools::say("{1} (give --name for a file without an extension); nothing was "
                   "added",
                   "{1}（没有扩展名的文件请给出 --name）；未添加任何内容", why));
  // The table is opened for writing only after every check on the file has passed.
  CategoryTable table(s, Access::write);
  // A cut that the table would make to the tool's fields is refused, instead of storing the tool
  // changed.
  if (const std::optional<editing::Cut> cut = table.first_cut(tool))
    tools::bad_input(tools::say("{1}; nothing was added", "{1}；未添加任何内容", describe(*cut)));
  check_against(table, tool, label, s.wait);
  warn_if_outside(tool, file);

  // One change: a failed add leaves nothing of the tool, so it may be tried again.
  editing::AddResult result;
  // The add is retried while it fails and wait.again accepts the table's error. text_width
  // measures in the window's font, so the display name comes out as the window computes it.
  do {
    result = table.add(tool, editing::AddMode::compute_display_name,
                       [&](std::string_view t) { return window.text_width(t); });
  } while (result != editing::AddResult::added && s.wait.again(table.error()));
  if (result != editing::AddResult::added)
    return report(
        storage_failure(table, tools::say("cannot add the tool; nothing of it was written",
                                          "无法添加工具；它的任何内容都未写入")));
  // The table's count after the add is printed as the new record's number, in the same 1-based
  // numbering that check_against uses.
  std::cout << tools::say("added {1}: {2} as record {3}", "已添加到{1}：{2}，为第 {3} 条记录",
                          label, named(tool), table.count())
            << "\n";
  return kExitDone;
}

}  // namespace toolbox

// 重新定位… and 查找移动的工具: a tool whose program moved gets its new file.
#include <string>
#include <vector>

#include "app/shell.h"
#include "editing/batch_add.h"
#include "editing/file_tool.h"
#include "editing/messages.h"
#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "editing/tool_file_check.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageIcon;

namespace {

// A native path as the host would store it, the toolbox folder as its token; "" when the host
// cannot hold it.
std::string stored_form(const std::string& native, const std::string& host_dir) {
  std::string host;
  if (!platform::native_to_host_path(native, &host)) return {};
  // A path the host form cannot hold gives "" here, which find_moved_tool uses to drop that match.
  return editing::insert_host_token(host, host_dir);
}

// Returns the part after the last backslash, or the whole path if it has none: a\b\c.exe gives
// c.exe.
std::string_view leaf_of(std::string_view host) {
  const size_t slash = host.find_last_of('\\');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

// The program's file name (native) in a stored 路径: the first candidate naming a program
// (a shortcut's arguments follow it), else the first.
std::string program_name(std::string_view stored_path) {
  const std::vector<std::string_view> candidates = editing::program_candidates(stored_path);
  if (candidates.empty()) return {};
  std::string_view name = leaf_of(candidates.front());
  for (std::string_view candidate : candidates)
    if (editing::is_program_path(leaf_of(candidate))) {
      name = leaf_of(candidate);
      break;
    }
  // The name is converted to native form because find_files_named searches the native toolbox
  // folder.
  return platform::host_to_native_path(name);
}

}  // namespace

void Shell::relink_tool() {
  if (refuse_without_table() || refuse_read_only()) return;
  const std::optional<editing::ToolRef> tool = selected_tool("重新定位");
  if (!tool) return;
  // Opened where the program was, as near as the folders left allow.
  const std::optional<std::string> chosen = editing::choose_program_file(
      port_, names::kViewDialog,
      editing::nearest_folder_of(tool->path, editing::toolbox_dir(options_.program_dir).host));
  // A cancelled choice changes nothing.
  if (chosen) relink_to(*tool, *chosen);
}

// Points `tool` at the file at native path `native`; returns true once the change is written and
// the list read again.
bool Shell::relink_to(const editing::ToolRef& tool, const std::string& native) {
  editing::PickedFile picked;
  std::string refusal;
  if (!editing::resolve_picked_file(native, &picked, &refusal)) {
    inform(refusal, MessageIcon::warning);
    return false;
  }
  const editing::ToolboxDir dir = editing::toolbox_dir(options_.program_dir);
  editing::Relink to;
  to.path = editing::insert_host_token(picked.path, dir.host);
  to.directory = editing::view_panel_directory(to.path);
  editing::ToolRecord texts;
  texts.path = to.path;
  texts.directory = to.directory;
  // Both new texts are checked with first_cut before anything is asked or written; a cut whose
  // reason is no_field does not stop the relink.
  if (const std::optional<editing::Cut> cut = table_.first_cut(texts);
      cut && cut->why != editing::Cut::Why::no_field) {
    inform("新文件的路径太长，工具箱无法保存，未做任何更改。", MessageIcon::warning);
    return false;
  }
  // Icons change only on Yes, and No is the default.
  if (editing::ask(port_, "是否同时换用新文件的图标？", MessageAnswer::no) == MessageAnswer::yes)
    to.icons = editing::file_icons(picked.native_file);
  if (!table_.relink(tool, to)) {
    if (table_.moved()) {
      report_moved_tool();
      return false;
    }
    if (table_.stopped_before_change() || report_gone_toolbox()) return false;
    inform("写入工具数据失败，未做任何更改。请确保程序有对应数据库的写入权限。",
           MessageIcon::error);
    return false;
  }
  reload_category();
  // Reselected by record, id and name with the new path, which row_of can match by id and name.
  select_tool({tool.record, tool.id, tool.name, to.path});
  return true;
}

void Shell::find_moved_tool() {
  if (refuse_without_table() || refuse_read_only()) return;
  const std::optional<editing::ToolRef> tool = selected_tool("查找");
  if (!tool) return;
  const editing::ToolboxDir dir = editing::toolbox_dir(options_.program_dir);
  editing::ToolFileChecker checker(dir);
  // A program still found where its path points needs no search.
  if (checker.locate(tool->path).state == editing::ProgramFile::State::found) {
    inform("这个工具的程序文件就在原处，无需查找。", MessageIcon::none);
    return;
  }
  const std::string name = program_name(tool->path);
  const std::string shown_tool = "“" + platform::gbk_to_utf8(tool->name) + "”";
  std::vector<std::string> offered;
  // Every file with the program's name under the toolbox folder is a candidate, but only those the
  // host can store are kept.
  for (const std::string& match : editing::find_files_named(dir.native, name)) {
    const std::string stored = stored_form(match, dir.host);
    if (!stored.empty()) offered.push_back(match);
  }
  if (offered.empty()) {
    inform("在工具箱文件夹中没有找到" + shown_tool + "的程序文件。", MessageIcon::warning);
    return;
  }
  // Matches are offered one by one with Yes as the default. The first one accepted is relinked and
  // ends the search; declining them all changes nothing.
  for (const std::string& match : offered) {
    const std::string shown = platform::gbk_to_utf8(stored_form(match, dir.host));
    if (editing::ask(port_, "找到“" + shown + "”，是否将" + shown_tool + "重新定位到这个文件？",
                     MessageAnswer::yes) == MessageAnswer::yes) {
      relink_to(*tool, match);
      return;
    }
  }
}

}  // namespace app

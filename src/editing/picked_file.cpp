/*
 * Connects the file dialog and picked files with the host's path form. choose_program_file runs
 * the open dialog with a program filter. nearest_folder_of finds a folder to reopen that dialog in
 * from a stored path. to_host_path and resolve_picked_file convert what the user picked, following
 * a shortcut to its target, or fill a refusal message when the host form cannot hold it.
 */
#include "editing/picked_file.h"

#include "editing/batch_add.h"
#include "editing/path_rules.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/shortcut.h"

namespace editing {

namespace {

constexpr std::string_view kUnstorablePath =
    "该路径含有岚澄工具箱无法保存的字符，请更换文件名后再试。";

// "程序和快捷方式(*.exe;…;*.lnk)|*.exe;…;*.lnk|所有文件(*.*)|*.*", in the host's form.
std::string program_filter() {
  std::string patterns;
  // Each program extension becomes "*ext;" and "*.lnk" ends the list; the same pattern string
  // fills both the label and the filter.
  for (std::string_view ext : kProgramExtensions) patterns += "*" + std::string(ext) + ";";
  patterns += "*.lnk";
  return platform::gbk_literal("程序和快捷方式(" + patterns + ")|" + patterns +
                               "|所有文件(*.*)|*.*");
}

}  // namespace

std::optional<std::string> choose_program_file(view::WindowPort& port, std::string_view dialog,
                                               std::string_view native_folder) {
  port.set_dialog_filter(dialog, program_filter());
  port.set_dialog_folder(dialog, native_folder);
  std::optional<std::string> chosen = port.choose_open_file(dialog);
  // Filter and folder are cleared whatever the dialog returned, so the next use of the same dialog
  // starts from empty.
  port.set_dialog_filter(dialog, {});
  port.set_dialog_folder(dialog, {});
  return chosen;
}

std::string nearest_folder_of(std::string_view stored_path, std::string_view host_program_dir) {
  // Only the first, most likely candidate is used; for an unquoted command that is the whole
  // command.
  const std::vector<std::string_view> candidates = program_candidates(stored_path);
  if (candidates.empty()) return {};
  std::string folder =
      platform::host_to_native_path(expand_host_token(candidates.front(), host_program_dir));
  // The walk climbs at most 64 parents and returns the first one that is a directory. It returns
  // "" once native_parent gives the same folder or ".". It starts from the parent, so the
  // program's own path is never returned.
  for (int depth = 0; depth < 64; ++depth) {
    const std::string parent = platform::native_parent(folder);
    if (parent == folder || parent == ".") return {};
    folder = parent;
    if (platform::path_kind(folder) == platform::PathKind::directory) return folder;
  }
  return {};
}

bool to_host_path(std::string_view native, std::string* host, std::string* refusal) {
  if (platform::native_to_host_path(native, host)) return true;
  std::string message = platform::gbk_refusal_message_by_code(native);
  // No character to name: e.g. a backslash inside a file name.
  *refusal = message.empty() ? std::string(kUnstorablePath) : std::move(message);
  return false;
}

bool resolve_picked_file(std::string_view native, PickedFile* picked, std::string* refusal) {
  const std::string file(native);
  platform::ShellLink link;
  // A .lnk is followed only when it reads as a link with a non-empty target. Anything else falls
  // through and is stored as the file itself.
  if (is_shortcut_path(file) && platform::read_shell_link(file, &link) && !link.target.empty()) {
    // The link reader has lost the character it could not convert, so it cannot be named.
    if (!platform::is_storable(link.target)) {
      *refusal = kUnstorablePath;
      return false;
    }
    *picked = {link.target, platform::link_target_file(link, file)};
    return true;
  }
  std::string host;
  if (!to_host_path(file, &host, refusal)) return false;
  *picked = {std::move(host), file};
  return true;
}

}  // namespace editing

/*
 * Builds a new tool's texts and icons from a file. tool_from_file converts the path to host form,
 * follows a shortcut to its target, and hands both to fill_tool, which derives the directory and
 * fetches the icons.
 */
#include "editing/file_tool.h"

#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "imaging/imaging.h"
#include "platform/shortcut.h"

namespace editing {

FileTool fill_tool(std::string name, std::string_view path, const std::string& icon_file,
                   std::string_view host_program_directory) {
  FileTool tool;
  tool.texts.path = insert_host_token(path, host_program_directory);
  // The directory is derived from the tokenized path, so it carries the host token too.
  tool.texts.directory = add_panel_directory(tool.texts.path);
  // Set before name takes the string by move.
  tool.texts.description = name;
  tool.texts.name = std::move(name);
  tool.icons = file_icons(icon_file);
  return tool;
}

std::array<std::string, 3> file_icons(const std::string& native_file) {
  std::array<std::string, 3> icons;
  icons[0] = imaging::extract_file_icon(native_file, 32);
  icons[2] = imaging::extract_file_icon(native_file, 48);
  // The 40 px icon is scaled from the 48 px one, so that one is extracted first.
  icons[1] = imaging::scale_image(icons[2], 40, 40);
  return icons;
}

bool tool_from_file(std::string_view native_path, std::string_view host_program_directory,
                    FileTool* tool, std::string* refusal) {
  std::string p0;
  // An empty path is not refused: p0 stays empty, and the texts are filled from it with the blank
  // icons.
  if (!native_path.empty() && !to_host_path(native_path, &p0, refusal)) return false;
  const std::string native(native_path);
  const bool shortcut = is_shortcut_path(p0);
  const std::string path = shortcut ? platform::resolve_shortcut(native) : p0;
  *tool = fill_tool(tool_name_from_path(p0), path, native, host_program_directory);
  if (shortcut) {
    platform::ShellLink link;
    // The arguments are no part of the folder the program runs in.
    if (!path.empty() && platform::read_shell_link(native, &link))
      tool->texts.directory =
          add_panel_directory(insert_host_token(link.target, host_program_directory));
    // Still returns true; the caller decides what an unreadable shortcut means.
    tool->unreadable_link = path.empty();
  }
  return true;
}

}  // namespace editing

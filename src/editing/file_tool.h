// A new tool filled from a file, as the add panel fills it for a dropped file and the
// toolbox command for a named one: name, path and directory in the host's form, the
// description, and the file's icons at 32, 40 and 48 px.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "editing/tool_record.h"

namespace editing {

struct FileTool {
  ToolRecord texts;  // 工具名, 路径, 目录 and 说明 (GBK); no icons, no display name
  std::array<std::string, 3> icons;  // 32, 40 (scaled from 48), 48 px
  bool unreadable_link = false;      // a shortcut whose target could not be read: no path
};

// The icons of a file (native; "" or a missing file gives the blank icons) at 32, 40 (scaled
// from 48) and 48 px.
std::array<std::string, 3> file_icons(const std::string& native_file);

// `name` and `path` (host form) as the file gives them; the program directory becomes the
// host directory token in the path and the directory; the icons come from `icon_file`
// (native; "" or a missing file gives the blank icons).
FileTool fill_tool(std::string name, std::string_view path, const std::string& icon_file,
                   std::string_view host_program_directory);

// A dropped or named file (native; may be empty): a shortcut (".lnk") gives its target and
// arguments as the path, its target's folder as the directory, but keeps its own name and
// icons. False, with the refusal (UTF-8), when the host
// cannot hold the path.
bool tool_from_file(std::string_view native_path, std::string_view host_program_directory,
                    FileTool* tool, std::string* refusal);

}  // namespace editing

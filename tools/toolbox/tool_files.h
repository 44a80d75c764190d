// The files a toolbox's tools run (editing/tool_file_check.h), and copying one into the
// toolbox.
#pragma once

#include <string>
#include <string_view>

#include "editing/tool_file_check.h"
#include "tools.h"

namespace toolbox {

using editing::ProgramFile;

// The program of a stored 路径: the first of its candidates (a quoted program, else the whole
// command, then each part of it before a space) that is a file.
ProgramFile locate_program(const Folder& folder, std::string_view stored_path);

// The file below the native folder `base` that `relative` (host form) names, letter case
// ignored; "" when there is none.
std::string find_below(const std::string& base, std::string_view relative);

// Copies the file `native` into the toolbox's Tools folder, as Tools/<name>/<file>, and
// returns the copy's path; a file already there with the same bytes is taken as it is. False
// with the reason when it cannot be copied.
bool copy_into_toolbox(const Folder& folder, const std::string& native, std::string* copy,
                       std::string* why);

}  // namespace toolbox

// The files a toolbox's tools run, found as the host on Windows finds them: 岚澄工具箱目录 is
// the toolbox folder, a relative path starts there, and letter case does not count.
#pragma once

#include <string>
#include <string_view>

#include "tools.h"

namespace toolbox {

struct ProgramFile {
  enum class State { found, missing, unknown } state = State::missing;
  std::string native;    // found: the file; missing: where it was looked for
  std::string relative;  // below the toolbox folder, host form ("Tools\x\x.exe"); "" outside it
  std::string why;       // unknown: why it cannot be told on this system
};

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

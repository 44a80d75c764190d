// Native paths from a drop or a file dialog, turned into the host's form.
#pragma once

#include <string>
#include <string_view>

namespace editing {

// The host form of a native path. False, with the message (UTF-8) that refuses it, when the
// host cannot hold the path; a character GBK lacks is named by its code only, as the message
// travels as GBK itself.
bool to_host_path(std::string_view native, std::string* host, std::string* refusal);

// A file picked in a file-open dialog, as the dialog hands it over. The dialog is not asked to
// keep shortcuts, so a picked shortcut (".lnk") stands for its target without the arguments,
// as the host's platform resolves it; a file that is no readable link stands for itself.
struct PickedFile {
  std::string path;         // host form
  std::string native_file;  // what it names here, for its icons; "" when nothing
};

// False, with the refusal (UTF-8), when the host cannot hold what the dialog yields.
bool resolve_picked_file(std::string_view native, PickedFile* picked, std::string* refusal);

}  // namespace editing

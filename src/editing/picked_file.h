// Native paths from a drop or a file dialog, turned into the host's form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "view/window_port.h"

namespace editing {

// The file dialog that picks a tool's program: programs and shortcuts first, every file as the
// second choice, opened in `native_folder` (empty: where the system chooses). The dialog's
// filter and folder are back to empty on every way out. The chosen file's native path;
// nullopt when the user cancels.
std::optional<std::string> choose_program_file(view::WindowPort& port, std::string_view dialog,
                                               std::string_view native_folder);

// Where a tool's program was, for the dialog that looks for it again: the nearest folder that
// still exists above the program of a stored 路径, the host's token expanded to
// `host_program_dir` (GBK); native, "" when none is left.
std::string nearest_folder_of(std::string_view stored_path, std::string_view host_program_dir);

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

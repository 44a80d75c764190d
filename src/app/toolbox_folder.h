// The host toolbox's folder: the List and Skin entries that make it one, and the category
// tables in its List folder, found whatever the case of their names, through the file layer
// the tables are opened in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/file.h"

namespace app {

// The entry `name` in `dir` whatever its case (of any kind), "" when there is none.
std::string find_entry(storage::FileSystem& fs, const std::string& dir, std::string_view name);

// Both List and Skin are there.
bool is_toolbox_folder(storage::FileSystem& fs, const std::string& dir);

// The toolbox folder a start serves: the program's own folder first (a shortcut, a console or
// the file manager may start it anywhere), then the working directory (started through PATH
// from inside a toolbox), absolute; nullopt when neither is one.
std::optional<std::string> served_toolbox_folder(storage::FileSystem& fs,
                                                 const std::string& program_dir,
                                                 const std::string& start_dir);

// The path of a category's table below `dir` (List spelled as the folder spells it).
std::string category_table_path(storage::FileSystem& fs, const std::string& dir,
                                std::string_view base_name);

}  // namespace app

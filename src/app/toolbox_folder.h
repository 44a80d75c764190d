// The host toolbox's folder: the List and Skin entries that make it one, and the category
// tables in its List folder, found whatever the case of their names, through the file layer
// the tables are opened in.
#pragma once

#include <string>
#include <string_view>

#include "storage/file.h"

namespace app {

// The entry `name` in `dir` whatever its case (of any kind), "" when there is none.
std::string find_entry(storage::FileSystem& fs, const std::string& dir, std::string_view name);

// Both List and Skin are there.
bool is_toolbox_folder(storage::FileSystem& fs, const std::string& dir);

// The path of a category's table below `dir` (List spelled as the folder spells it).
std::string category_table_path(storage::FileSystem& fs, const std::string& dir,
                                std::string_view base_name);

}  // namespace app

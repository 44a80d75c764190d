// Folders named by native paths (UTF-8), the same way on every system.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A directory entry of that name, of any kind: a file, a folder, a device, a link that
// leads nowhere.
bool entry_exists(const std::string& native_path);

// The names (UTF-8) of a folder's entries, without "." and "..", in no particular order; none
// when the folder cannot be read.
std::vector<std::string> folder_entries(const std::string& native_dir);

// Makes a folder; true when one is there afterwards (made now or before).
bool make_folder(const std::string& native_path);

}  // namespace platform

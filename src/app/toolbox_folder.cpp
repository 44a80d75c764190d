#include "app/toolbox_folder.h"

namespace app {

// The host's folders come from a system that ignores case, so "list" stands for "List".
std::string find_entry(storage::FileSystem& fs, const std::string& dir, std::string_view name) {
  return fs.find_ignoring_case(dir + "/" + std::string(name));
}

bool is_toolbox_folder(storage::FileSystem& fs, const std::string& dir) {
  return !find_entry(fs, dir, "List").empty() && !find_entry(fs, dir, "Skin").empty();
}

std::optional<std::string> served_toolbox_folder(storage::FileSystem& fs,
                                                 const std::string& program_dir,
                                                 const std::string& start_dir) {
  if (is_toolbox_folder(fs, program_dir)) return program_dir;
  if (is_toolbox_folder(fs, start_dir)) return fs.absolute_path(start_dir);
  return std::nullopt;
}

std::string category_table_path(storage::FileSystem& fs, const std::string& dir,
                                std::string_view base_name) {
  // The table file's own case is matched by the storage layer.
  std::string list = find_entry(fs, dir, "List");
  if (list.empty()) list = dir + "/List";
  return list + "/" + std::string(base_name) + ".edb";
}

}  // namespace app

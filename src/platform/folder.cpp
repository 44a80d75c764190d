// Through std::filesystem, which takes and gives UTF-8 only as u8string: its narrow strings
// are the ANSI code page on Windows.
#include "platform/folder.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Where names are UTF-16 (Windows) a path that is not UTF-8 names nothing, and std::filesystem
// would throw on it; elsewhere a name is any bytes.
bool nameable(const std::string& native) {
  if (native.empty()) return false;
  if constexpr (fs::path::preferred_separator == '\\') {
    for (std::size_t pos = 0; pos < native.size();) {
      char32_t c;
      const std::size_t n = detail::decode_utf8(std::string_view(native).substr(pos), &c);
      if (n == 0) return false;
      pos += n;
    }
  }
  return true;
}

fs::path path_of(const std::string& native) {
  return fs::path(std::u8string(native.begin(), native.end()));
}

}  // namespace

bool entry_exists(const std::string& native_path) {
  if (!nameable(native_path)) return false;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path_of(native_path), ec);
  return !ec && st.type() != fs::file_type::not_found;
}

std::vector<std::string> folder_entries(const std::string& native_dir) {
  std::vector<std::string> names;
  if (!nameable(native_dir)) return names;
  std::error_code ec;
  for (fs::directory_iterator it(path_of(native_dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    // A Windows name with a lone surrogate has no UTF-8 form; it cannot be named back anyway.
    try {
      const std::u8string name = it->path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    } catch (const std::exception&) {
    }
  }
  return names;
}

bool make_folder(const std::string& native_path) {
  if (!nameable(native_path)) return false;
  std::error_code ec;
  fs::create_directory(path_of(native_path), ec);
  return fs::is_directory(path_of(native_path), ec);
}

}  // namespace platform

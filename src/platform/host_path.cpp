#include "platform/host_path.h"

#include <algorithm>
#include <filesystem>

#include "platform/gbk.h"

namespace platform {
namespace {

// Where the backslash separates directories (Windows) a native path may use either
// separator; elsewhere it is part of a file name and has no host form.
constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';

bool is_separator(char c) {
  return c == '/' || (kBackslashSeparates && c == '\\');
}

}  // namespace

bool native_to_host_path(std::string_view native, std::string* host) {
  std::string utf8;
  utf8.reserve(native.size());
  for (char c : native) {
    if (c == '\\' && !kBackslashSeparates) return false;
    utf8.push_back(c == '/' ? '\\' : c);
  }
  return utf8_to_gbk(utf8, host);
}

std::string host_to_native_path(std::string_view host) {
  std::string native = gbk_to_utf8(host);
  if (!kBackslashSeparates) {
    for (char& c : native)
      if (c == '\\') c = '/';
  }
  return native;
}

std::string native_parent(std::string_view native) {
  std::size_t last = native.size();
  while (last > 0 && !is_separator(native[last - 1])) --last;
  if (last == 0) return ".";
  // The root stays the root: "/" of "/x", "C:\" of "C:\x".
  std::size_t root = is_separator(native[0]) ? 1 : 0;
  if (kBackslashSeparates && native.size() >= 3 && native[1] == ':' && is_separator(native[2]))
    root = 3;
  return std::string(native.substr(0, std::max(last - 1, root)));
}

std::string native_folder(std::string_view native) {
  while (!native.empty() && is_separator(native.back())) native.remove_suffix(1);
  return std::string(native);
}

std::string native_leaf(std::string_view native) {
  std::size_t start = native.size();
  while (start > 0 && !is_separator(native[start - 1])) --start;
  return std::string(native.substr(start));
}

std::string native_join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || !is_separator(path.back()))
    path += static_cast<char>(std::filesystem::path::preferred_separator);
  path += name;
  return path;
}

}  // namespace platform

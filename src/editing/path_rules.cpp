#include "editing/path_rules.h"

#include <vector>

namespace editing {
namespace {

// Bytes of the character that starts at `i`: a lead byte takes the next byte with it, so
// a trail byte that happens to be '\\' (0x5C) is never taken for a separator.
size_t char_size(std::string_view t, size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x81 || c > 0xFE || i + 1 >= t.size()) return 1;
  const auto n = static_cast<unsigned char>(t[i + 1]);
  return (n >= 0x40 && n <= 0x7E) || (n >= 0x80 && n <= 0xFE) ? 2 : 1;
}

// Positions where `s` starts at a character boundary of `t`, left to right, not overlapping.
std::vector<size_t> find_all(std::string_view t, std::string_view s) {
  std::vector<size_t> found;
  if (s.empty()) return found;
  for (size_t i = 0; i < t.size();) {
    if (t.substr(i, s.size()) == s) {
      found.push_back(i);
      i += s.size();
    } else {
      i += char_size(t, i);
    }
  }
  return found;
}

std::string replace_all(std::string_view t, std::string_view s, std::string_view r) {
  std::string out;
  size_t from = 0;
  for (size_t at : find_all(t, s)) {
    out.append(t.substr(from, at - from));
    out.append(r);
    from = at + s.size();
  }
  out.append(t.substr(from));
  return out;
}

std::vector<std::string_view> split(std::string_view t, char sep) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at : find_all(t, std::string_view(&sep, 1))) {
    pieces.push_back(t.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(t.substr(from));
  return pieces;
}

// The upper-case form of the character of `size` bytes at `c`: GBK's letter pairs are
// full-width Latin (A3E1-A3FA to A3C1-A3DA), Greek (A6C1-A6D8 to A6A1-A6B8) and Cyrillic
// (A7D1-A7F1 to A7A1-A7C1); its pinyin letters have no upper case in the code page.
void append_upper(std::string* out, const unsigned char* c, size_t size) {
  if (size == 1) {
    out->push_back(static_cast<char>(c[0] >= 'a' && c[0] <= 'z' ? c[0] - 0x20 : c[0]));
    return;
  }
  unsigned char trail = c[1];
  if ((c[0] == 0xA3 && trail >= 0xE1 && trail <= 0xFA) ||
      (c[0] == 0xA6 && trail >= 0xC1 && trail <= 0xD8))
    trail -= 0x20;
  else if (c[0] == 0xA7 && trail >= 0xD1 && trail <= 0xF1)
    trail -= 0x30;
  out->push_back(static_cast<char>(c[0]));
  out->push_back(static_cast<char>(trail));
}

std::string upper_case(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    const size_t n = char_size(t, i);
    append_upper(&out, reinterpret_cast<const unsigned char*>(t.data() + i), n);
    i += n;
  }
  return out;
}

}  // namespace

bool same_host_path(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper_case(a) == upper_case(b);
}

std::string insert_host_token(std::string_view path, std::string_view program_directory) {
  return replace_all(path, program_directory, kHostDirectoryToken);
}

std::string expand_host_token(std::string_view path, std::string_view program_directory) {
  return replace_all(path, kHostDirectoryToken, program_directory);
}

std::string tool_name_from_path(std::string_view path) {
  const std::string_view file = split(path, '\\').back();
  const std::vector<size_t> dots = find_all(file, ".");
  if (dots.empty()) return {};
  return std::string(file.substr(0, dots.back()));
}

bool is_shortcut_path(std::string_view path) {
  return path.ends_with(".lnk");
}

std::string shortcut_command(std::string_view target, std::string_view arguments) {
  std::string command(target);
  if (!arguments.empty()) {
    command += ' ';
    command.append(arguments);
  }
  return command;
}

std::string add_panel_directory(std::string_view path) {
  if (path.empty()) return {};
  std::vector<std::string_view> pieces = split(path, '\\');
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  std::string dir;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (i > 0) dir += '\\';
    dir.append(pieces[i]);
  }
  dir += '\\';
  return dir;
}

std::string view_panel_directory(std::string_view path) {
  const std::vector<std::string_view> pieces = split(path, '\\');
  std::string dir;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    dir.append(pieces[i]);
    dir += '\\';
  }
  return dir;
}

std::vector<std::string_view> program_candidates(std::string_view command) {
  if (command.starts_with('"')) {
    const size_t end = command.find('"', 1);
    return {command.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1)};
  }
  std::vector<std::string_view> out;
  if (command.empty()) return out;
  out.push_back(command);
  const std::vector<size_t> spaces = find_all(command, " ");
  for (auto it = spaces.rbegin(); it != spaces.rend(); ++it)
    if (*it > 0) out.push_back(command.substr(0, *it));
  return out;
}

}  // namespace editing

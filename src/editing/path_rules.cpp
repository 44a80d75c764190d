/*
 * Text rules for the editor panels' paths. Most of them rest on find_all, which lists
 * non-overlapping matches found by platform::find_in_path; replace_all, split and the exported
 * functions work from those positions. The host-token pair swaps the program directory and
 * kHostDirectoryToken in either direction. The two directory functions rebuild a path from its
 * backslash-separated pieces, and program_candidates lists the leading parts of a command that
 * could name its program.
 */
#include "editing/path_rules.h"

#include <vector>

#include "platform/path_case.h"

namespace editing {
namespace {

// Positions where `s` starts at a character boundary of `t` (a lead byte takes the next byte
// with it, so a trail byte that happens to be '\\' is never taken for a separator), left to
// right, not overlapping.
std::vector<size_t> find_all(std::string_view t, std::string_view s,
                             platform::PathCase rule = platform::PathCase::exact) {
  std::vector<size_t> found;
  // Each search resumes at at + s.size(), so matches never overlap: "aa" in "aaa" is found once,
  // at 0.
  for (size_t at = platform::find_in_path(t, s, 0, rule); at != std::string_view::npos;
       at = platform::find_in_path(t, s, at + s.size(), rule))
    found.push_back(at);
  return found;
}

std::string replace_all(std::string_view t, std::string_view s, std::string_view r,
                        platform::PathCase rule = platform::PathCase::exact) {
  std::string out;
  size_t from = 0;
  // from trails the end of the previous match, and text between matches is copied unchanged: t =
  // "a\\b\\c", s = "\\", r = "/" gives "a/b/c".
  for (size_t at : find_all(t, s, rule)) {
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
  // Both ends always yield a piece, so "a\\" gives {"a", ""}, "" gives {""}, and the result is
  // never empty.
  for (size_t at : find_all(t, std::string_view(&sep, 1))) {
    pieces.push_back(t.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(t.substr(from));
  return pieces;
}

}  // namespace

std::string insert_host_token(std::string_view path, std::string_view program_directory,
                              platform::PathCase rule) {
  return replace_all(path, program_directory, kHostDirectoryToken, rule);
}

std::string expand_host_token(std::string_view path, std::string_view program_directory) {
  return replace_all(path, kHostDirectoryToken, program_directory);
}

std::string tool_name_from_path(std::string_view path) {
  // split always returns at least one piece, so back() has one: "C:\\x\\tool.v2.exe" gives
  // "tool.v2.exe".
  const std::string_view file = split(path, '\\').back();
  const std::vector<size_t> dots = find_all(file, ".");
  if (dots.empty()) return {};
  // The cut is at the last dot, so "tool.v2.exe" gives "tool.v2" and ".exe" gives "".
  return std::string(file.substr(0, dots.back()));
}

bool is_shortcut_path(std::string_view path) {
  return platform::path_ends_with(path, ".lnk");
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
  // Dropping the empty last piece makes "C:\\a\\" act like "C:\\a": both become {"C:", "a"} and
  // give "C:\\". A lone piece such as "x" leaves the loop empty and gives "\\".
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
  // The empty last piece is kept here, so "C:\\a\\" gives "C:\\a\\" while "C:\\a" gives "C:\\".
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    dir.append(pieces[i]);
    dir += '\\';
  }
  return dir;
}

std::vector<std::string_view> program_candidates(std::string_view command) {
  if (command.starts_with('"')) {
    // With no closing quote, everything after the opening quote is taken. "\"C:\\p q\\x.exe\" -a"
    // gives only {"C:\\p q\\x.exe"}.
    const size_t end = command.find('"', 1);
    return {command.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1)};
  }
  std::vector<std::string_view> out;
  if (command.empty()) return out;
  out.push_back(command);
  const std::vector<size_t> spaces = find_all(command, " ");
  // Spaces are walked right to left so that longer prefixes come first: "C:\\my app\\x.exe -a"
  // gives the whole, then "C:\\my app\\x.exe", then "C:\\my". A space at position 0 would give an
  // empty prefix, so it is skipped.
  for (auto it = spaces.rbegin(); it != spaces.rend(); ++it)
    if (*it > 0) out.push_back(command.substr(0, *it));
  return out;
}

}  // namespace editing

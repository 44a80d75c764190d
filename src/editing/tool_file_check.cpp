/*
 * Finds the program a stored tool path names the way the Windows host would. A leading folder
 * token maps to the toolbox folder, relative paths start there, and names are compared by an
 * upper-cased code-page key. locate tries each candidate through resolve, which picks a base
 * folder; found_or_missing and find_below then walk the path one part at a time through the
 * checker's cached Folder listings. The cache lasts across calls, is rechecked by stamp once per
 * look, and is capped by kKeptNames. find_files_named is a separate level-by-level search for a
 * program that has moved.
 */
#include "editing/tool_file_check.h"

#include <algorithm>

#include "editing/path_rules.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/path_case.h"
#include "storage/file.h"

namespace editing {
namespace {

using State = ProgramFile::State;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Entries a checker keeps over all its folders; past that it starts again, so a toolbox of
// very many folders costs bounded memory.
constexpr size_t kKeptNames = size_t{1} << 18;

// Splits on '/' (and also '\\' on Windows), dropping empty and '.' parts but keeping '..'; the
// appended '/' flushes the last part. For example, "a//./b\\c" gives a, b\\c elsewhere and a, b, c
// on Windows.
std::vector<std::string> components(const std::string& native) {
  std::vector<std::string> out;
  std::string part;
  for (char c : native + '/') {
    if (c == '/' || (kWindows && c == '\\')) {
      if (!part.empty() && part != ".") out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

// A name as Windows compares it: upper-cased in the host's code page; "" for a name the code
// page cannot hold, which matches only itself.
std::string name_key(const std::string& native_name) {
  std::string gbk;
  if (!platform::utf8_to_gbk(native_name, &gbk)) return {};
  return platform::windows_upper(gbk);
}

// Either a drive letter followed by ':', or a leading pair of backslashes; a single leading
// backslash does not count as absolute.
bool windows_absolute(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.starts_with("\\\\");
}

bool native_relative(std::string_view native) {
  // So on Windows "\\x" is relative and is looked for below the toolbox folder.
  if (kWindows) return !windows_absolute(native);
  return !native.starts_with('/');
}

}  // namespace

std::string missing_program_tip(ToolFileChecker& checker, std::string_view stored_path) {
  if (stored_path.empty()) return {};
  const ProgramFile f = checker.locate(stored_path);
  // Found and unknown both give no tip; only missing has a place to report.
  if (f.state != State::missing) return {};
  std::string where;
  // A place the host's code page cannot write: the folder is in the stored path already.
  if (!platform::utf8_to_gbk(f.native, &where))
    return platform::gbk_literal("找不到这个工具的程序：") + std::string(stored_path);
  return platform::gbk_literal("找不到这个工具的程序：") + std::string(stored_path) +
         platform::gbk_literal("\r\n查找的位置：") + where;
}

std::vector<std::string> find_files_named(const std::string& native_dir, std::string_view name,
                                          const SearchBounds& bounds) {
  std::vector<std::string> found;
  const std::string wanted(name);
  // The key is empty when the code page cannot hold the name; then only an exact match counts.
  const std::string key = name_key(wanted);
  std::vector<std::string> level = {native_dir}, next;
  size_t looked = 0;
  // Level by level, so the nearest matches come first and a deep tree ends at the bounds.
  for (int depth = 0; depth <= bounds.depth && !level.empty(); ++depth) {
    next.clear();
    for (const std::string& dir : level) {
      std::vector<std::string> names = platform::folder_entries(dir);
      // Sorting fixes the order of matches within a level, whatever order the folder lists its
      // entries in.
      std::sort(names.begin(), names.end());
      for (const std::string& entry : names) {
        // Every entry counts toward the bound, folders included; reaching it stops mid-level and
        // returns the matches so far.
        if (++looked > bounds.entries) return found;
        const std::string path = platform::native_join(dir, entry);
        const platform::PathKind kind = platform::path_kind(path);
        // Only the folder branch checks is_link, so a link to a folder is never descended.
        if (kind == platform::PathKind::directory && !platform::is_link(path))
          next.push_back(path);
        else if (kind == platform::PathKind::file &&
                 (entry == wanted || (!key.empty() && name_key(entry) == key))) {
          found.push_back(path);
          if (found.size() >= bounds.matches) return found;
        }
      }
    }
    level.swap(next);
  }
  return found;
}

ToolboxDir toolbox_dir(const std::string& native_dir) {
  ToolboxDir dir;
  // An empty folder name means the current folder.
  dir.native = storage::native_file_system().absolute_path(native_dir.empty() ? "." : native_dir);
  // A lone "/" is kept, so trimming never empties the root.
  while (dir.native.size() > 1 && (dir.native.back() == '/' || dir.native.back() == '\\'))
    dir.native.pop_back();
  // An empty host form later makes resolve report folder_not_in_code_page.
  if (!platform::native_to_host_path(dir.native, &dir.host)) dir.host.clear();
  return dir;
}

ToolFileChecker::Folder& ToolFileChecker::folder(const std::string& dir) {
  auto it = folders_.find(dir);
  // Already confirmed in this look, so no disk call is made.
  if (it != folders_.end() && it->second.look == look_) return it->second;
  // Taken before the entries are read, so a change meanwhile shows at the next look.
  std::string stamp = fs_.folder_stamp(dir);
  // An empty stamp never matches, so such a folder is read again at every look.
  if (it != folders_.end() && !stamp.empty() && stamp == it->second.stamp) {
    it->second.look = look_;
    return it->second;
  }
  std::vector<std::string> entries = fs_.folder_entries(dir);
  if (it != folders_.end()) {
    // The old copy's counts are removed, so kept_names_ stays the sum of kinds plus asked over all
    // kept folders.
    kept_names_ -= it->second.kinds.size() + it->second.asked.size();
    folders_.erase(it);
  }
  // Everything is dropped here, so Folder references returned by earlier calls no longer hold.
  if (kept_names_ + entries.size() > kKeptNames) {
    folders_.clear();
    kept_names_ = 0;
  }
  Folder& f = folders_[dir];
  f.stamp = std::move(stamp);
  f.look = look_;
  kept_names_ += entries.size();
  // Of two entries Windows would take for one, the later stands, as it always has here.
  for (std::string& entry : entries) {
    if (std::string key = name_key(entry); !key.empty()) f.by_key.insert_or_assign(key, entry);
    // Kinds start unknown and are filled in one at a time by kind_of.
    f.kinds.emplace(std::move(entry), std::nullopt);
  }
  return f;
}

std::string ToolFileChecker::entry_named(const Folder& folder, const std::string& part) {
  // The exact name is tried first, so a name that has no key still matches itself.
  if (folder.kinds.count(part)) return part;
  const std::string key = name_key(part);
  const auto entry = key.empty() ? folder.by_key.end() : folder.by_key.find(key);
  return entry == folder.by_key.end() ? "" : entry->second;
}

platform::PathKind ToolFileChecker::kind_of(Folder& folder, const std::string& name,
                                            const std::string& path) {
  std::optional<platform::PathKind>& kind = folder.kinds[name];
  if (!kind) kind = fs_.path_kind(path);
  return *kind;
}

std::string ToolFileChecker::find_below(const std::string& base, std::string_view relative) {
  std::string at = base;
  const std::vector<std::string> parts = components(platform::host_to_native_path(relative));
  // What the last part is, when its folder told.
  std::optional<platform::PathKind> kind;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == "..") {
      at = platform::native_join(at, part);
      continue;
    }
    Folder& f = folder(at);
    if (const std::string name = entry_named(f, part); !name.empty()) {
      at = platform::native_join(at, name);
      if (last) kind = kind_of(f, name, at);
      continue;
    }
    // Off Windows, a name the listing lacks does not exist.
    if (!kWindows) return "";
    at = platform::native_join(at, part);
    // The answer for a name the listing lacks is asked of the disk once and kept; it counts toward
    // the cap like an entry.
    auto [asked, first] = f.asked.try_emplace(part, platform::PathKind::missing);
    if (first) {
      asked->second = fs_.path_kind(at);
      ++kept_names_;
    }
    if (asked->second == platform::PathKind::missing) return "";
    if (last) kind = asked->second;
  }
  // This applies only when the last part was '..' or there were no parts.
  if (!kind) kind = fs_.path_kind(at);
  return kind == platform::PathKind::file ? at : "";
}

ProgramFile ToolFileChecker::found_or_missing(const std::string& base, std::string_view relative) {
  ProgramFile f;
  f.native = find_below(base, relative);
  if (!f.native.empty()) {
    f.state = State::found;
    return f;
  }
  // The place is the relative path as written, not as matched.
  f.native = platform::native_join(base, platform::host_to_native_path(relative));
  return f;
}

ProgramFile ToolFileChecker::resolve(std::string_view candidate) {
  const std::string_view token = kHostDirectoryToken;
  if (candidate.starts_with(token)) {
    std::string_view rest = candidate.substr(token.size());
    // Any other text after the token goes through the general expansion below.
    if (rest.empty() || rest.starts_with('\\')) {
      while (rest.starts_with('\\')) rest.remove_prefix(1);
      ProgramFile f = found_or_missing(dir_.native, rest);
      // Only this form sets relative.
      f.relative = std::string(rest);
      return f;
    }
  }
  std::string host(candidate);
  if (host.find(token) != std::string::npos) {
    if (dir_.host.empty())
      return {State::unknown, ProgramFile::Unknown::folder_not_in_code_page, "", ""};
    host = expand_host_token(host, dir_.host);
  }
  if (windows_absolute(host) && !kWindows)
    return {State::unknown, ProgramFile::Unknown::windows_path, "", ""};
  const std::string native = platform::host_to_native_path(host);
  // Relative paths go below the toolbox folder.
  if (native_relative(native)) return found_or_missing(dir_.native, host);
  if (kWindows) {
    ProgramFile f;
    f.native = native;
    if (fs_.path_kind(native) == platform::PathKind::file) f.state = State::found;
    return f;
  }
  // A backslash-rooted path is searched from '/': "\\Tools\\a.exe" becomes "Tools\\a.exe" below
  // "/".
  const size_t start = host.find_first_not_of('\\');
  return found_or_missing("/", start == std::string::npos ? "" : host.substr(start));
}

ProgramFile ToolFileChecker::locate(std::string_view stored_path) {
  ProgramFile first;
  bool looked = false;
  for (std::string_view candidate : program_candidates(stored_path)) {
    ProgramFile f = resolve(candidate);
    if (f.state == State::found) return f;
    // The first result is kept, except that a later missing replaces an unknown first result, so
    // the tip can name a place.
    if (!looked || (first.state == State::unknown && f.state == State::missing)) first = f;
    looked = true;
  }
  // With no candidates this is the default result: missing, with no place.
  return first;
}

}  // namespace editing

// The file a tool runs, found as the host on Windows finds it: 岚澄工具箱目录 is the toolbox
// folder, a relative path starts there, and letter case does not count. One rule for the
// window's broken rows and the toolbox command alike.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace editing {

// The toolbox folder twice: natively, and as the host writes it in a stored path.
struct ToolboxDir {
  std::string native;  // without a trailing separator
  std::string host;    // GBK; "" when the host's code page cannot write the folder
};

struct ProgramFile {
  enum class State { found, missing, unknown } state = State::missing;
  // unknown: why it cannot be told on this system, for the caller to say in its own words
  enum class Unknown { none, folder_not_in_code_page, windows_path } why = Unknown::none;
  std::string native;    // found: the file; missing: where it was looked for
  std::string relative;  // below the toolbox folder, host form ("Tools\x\x.exe"); "" outside it
};

// Looks for tools' files. Each folder's entries are read at most once per checker (a list of
// tools mostly shares a few folders) and only where a name is not there as written, so a
// whole list costs about one look per tool.
class ToolFileChecker {
 public:
  explicit ToolFileChecker(ToolboxDir dir) : dir_(std::move(dir)) {}

  // The program of a stored 路径: the first of its candidates (a quoted program, else the
  // whole command, then each part of it before a space) that is a file.
  ProgramFile locate(std::string_view stored_path);
  // The file below the native folder `base` that `relative` (host form) names, letter case
  // ignored; "" when there is none.
  std::string find_below(const std::string& base, std::string_view relative);

 private:
  ProgramFile resolve(std::string_view candidate);
  ProgramFile found_or_missing(const std::string& base, std::string_view relative);
  // A folder's entries by their names as Windows compares them (upper-cased in the host's
  // code page; a name the code page cannot hold matches only itself, which the file system
  // answers): a look-up costs the same whatever the folder holds.
  using FolderIndex = std::unordered_map<std::string, std::string>;
  const FolderIndex& index(const std::string& dir);

  ToolboxDir dir_;
  std::map<std::string, FolderIndex> folders_;
};

// The tooltip (GBK) of a tool whose program is missing: the stored 路径 and where it was
// looked for; "" when the program is there, or cannot be looked for on this system.
std::string missing_program_tip(ToolFileChecker& checker, std::string_view stored_path);

// How far a search for a moved program goes: the folder levels below the toolbox folder, the
// entries it looks at in all, and the matches it gathers.
struct SearchBounds {
  int depth = 8;
  size_t entries = 50000;
  size_t matches = 20;
};

// The files below `native_dir` named `name` (native), letter case ignored as Windows does,
// nearest first; links to folders are not followed.
std::vector<std::string> find_files_named(const std::string& native_dir, std::string_view name,
                                          const SearchBounds& bounds = {});

// The toolbox folder `native_dir` (may be relative) in both forms.
ToolboxDir toolbox_dir(const std::string& native_dir);

}  // namespace editing

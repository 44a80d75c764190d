// The file a tool runs, found as the host on Windows finds it: 岚澄工具箱目录 is the toolbox
// folder, a relative path starts there, and letter case does not count. One rule for the
// window's broken rows and the toolbox command alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_access.h"
#include "storage/file.h"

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

// Looks for tools' files. What it reads of a folder (its entries, and what those asked about
// are) it keeps, and looks at the folder's stamp once a look (look_again) before using it
// again: a list of tools mostly shares a few folders, so a whole list costs about one call per
// folder once its folders were read, and a second look at an unchanged toolbox one per folder.
class ToolFileChecker {
 public:
  explicit ToolFileChecker(ToolboxDir dir, storage::FileSystem& fs = storage::native_file_system())
      : dir_(std::move(dir)), fs_(fs) {}

  // The program of a stored 路径: the first of its candidates (a quoted program, else the
  // whole command, then each part of it before a space) that is a file.
  ProgramFile locate(std::string_view stored_path);
  // The file below the native folder `base` that `relative` (host form) names, letter case
  // ignored; "" when there is none.
  std::string find_below(const std::string& base, std::string_view relative);
  // Starts a new look: each folder kept is checked against the disk before its next use.
  void look_again() { ++look_; }

 private:
  ProgramFile resolve(std::string_view candidate);
  ProgramFile found_or_missing(const std::string& base, std::string_view relative);

  // A folder as read: its entries by name, with what each is once asked (links followed), and
  // by their names as Windows compares them (upper-cased in the host's code page; a name the
  // code page cannot hold matches only itself): a look-up costs the same whatever it holds.
  struct Folder {
    std::string stamp;  // "" : read again at the next look
    uint64_t look = 0;  // the look that last found it as read
    std::unordered_map<std::string, std::optional<platform::PathKind>> kinds;
    std::unordered_map<std::string, std::string> by_key;
    // Windows: what it said of names the entries lack (it matches short names and letters
    // beyond the code page's).
    std::unordered_map<std::string, platform::PathKind> asked;
  };
  Folder& folder(const std::string& dir);
  // The entry of `folder` (at `dir`) that `part` names, letter case ignored; "" when none.
  static std::string entry_named(const Folder& folder, const std::string& part);
  platform::PathKind kind_of(Folder& folder, const std::string& name, const std::string& path);

  ToolboxDir dir_;
  storage::FileSystem& fs_;
  uint64_t look_ = 1;
  size_t kept_names_ = 0;
  std::unordered_map<std::string, Folder> folders_;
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

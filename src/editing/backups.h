// Backups of a toolbox's category tables: where they go, what they are called, how many are
// kept, one taken before the first change of each table in a run, and putting one back.
//
// A table's backups stand in <toolbox>/ToolManagerBackups/<table's file title>/, beside List
// and Skin rather than in a folder the host reads: <stamp>-<n>.EDB and its side file
// <stamp>-<n>.EDT, the stamp the UTC time "YYYYMMDD-HHMMSS" and n counting from 1 within that
// second, so the names sort oldest first. Each is written under temporary names and renamed,
// side file first, once both are whole: a backup whose table file is there is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/tool_table.h"
#include "storage/file.h"

namespace editing {

inline constexpr std::string_view kBackupFolderName = "ToolManagerBackups";
inline constexpr size_t kBackupsKept = 10;
// How long a backup waits for another program's change of the table to end (ms).
inline constexpr uint32_t kBackupWaitMs = 5000;

struct Backup {
  std::string name;        // <stamp>-<n>: what a restore is given
  std::string table_file;  // native paths
  std::string side_file;   // "" when the table had none
  std::time_t time = 0;    // UTC, from the name
};

class Backups {
 public:
  using Clock = std::function<std::time_t()>;
  // `toolbox_dir`: the folder holding List and Skin (native path).
  Backups(storage::FileSystem& fs, std::string toolbox_dir, Clock clock = {});

  // The folder of the backups of the table at `table_path`.
  std::string folder_of(const std::string& table_path) const;
  // Its whole backups, oldest first.
  std::vector<Backup> list(const std::string& table_path) const;
  std::optional<Backup> find(const std::string& table_path, std::string_view name) const;

  // A backup of `table` (open, not in a change) now; the oldest beyond kBackupsKept go once
  // it is whole, but never `keep` (the backup a restore is about to put back). False with the
  // reason in *why (UTF-8).
  bool take(ToolTable& table, Backup* made, std::string* why, const Backup* keep = nullptr);
  // Before a change of `table`: a backup unless this run took one of it already. A table
  // opened for reading only gets none: its changes fail anyway.
  bool before_change(ToolTable& table, std::string* why);
  // Installs before_change as `table`'s hook; `failed` hears why one could not be taken.
  void guard(ToolTable& table, std::function<void(const std::string& why)> failed);
  // The backup this run took of the table before its first change, if any.
  std::optional<Backup> first_of_run(const std::string& table_path) const;

  enum class Restored { restored, unsound, not_backed_up, failed };
  // Puts `backup` back into `table` as one change, after a backup of what it replaces; then
  // opens the table again. The backup is checked whole first, then the table held and both
  // read, and only then is what it replaces backed up: a restore that fails writes nothing,
  // no backup either (but not_backed_up: the backup's own failure, said in *why). failed: the
  // table's error() says why.
  Restored restore(ToolTable& table, const Backup& backup, std::string* why);

 private:
  std::string key(const std::string& table_path) const;
  bool make_folder(const std::string& path);

  storage::FileSystem& fs_;
  std::string dir_;
  Clock clock_;
  std::map<std::string, Backup> first_of_run_;
};

// "YYYY-MM-DD HH:MM:SS" of a UTC time.
std::string utc_text(std::time_t time);

}  // namespace editing

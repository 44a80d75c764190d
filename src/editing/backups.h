// Backups of a toolbox's category tables: where they go, what they are called, when a run
// takes one before its first change of a table, which are kept, and putting one back.
//
// A table's backups stand in <toolbox>/ToolManagerBackups/<table's file title>/, beside List
// and Skin rather than in a folder the host reads: <stamp>-<n>.EDB and its side file
// <stamp>-<n>.EDT, the stamp the UTC time "YYYYMMDD-HHMMSS" and n counting from 1 within that
// second, so the names sort oldest first. Each is written under temporary names and renamed,
// side file first, once both are whole: a backup whose table file is there is whole.
//
// A run that has a table's newest backup in use (it took it, or found it recent or holding the
// table as it is) keeps <name>.in-use-<hex> beside it, locked while the run lasts: no other
// run prunes that backup. A marker no one holds is a crashed run's and goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/settings.h"
#include "editing/tool_table.h"
#include "storage/file.h"

namespace editing {

inline constexpr std::string_view kBackupFolderName = "ToolManagerBackups";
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
  Backups(storage::FileSystem& fs, std::string toolbox_dir, Clock clock = {},
          BackupPolicy policy = {});
  ~Backups();
  Backups(const Backups&) = delete;
  Backups& operator=(const Backups&) = delete;

  // The folder of the backups of the table at `table_path`.
  std::string folder_of(const std::string& table_path) const;
  // Its whole backups, oldest first.
  std::vector<Backup> list(const std::string& table_path) const;
  std::optional<Backup> find(const std::string& table_path, std::string_view name) const;

  // A backup of `table` (open, not in a change) now; once it is whole, those the policy no
  // longer keeps go (kept_by_age), but never `keep` (the backup a restore is about to put
  // back) nor one another run has in use. False with the reason in *why (UTF-8).
  bool take(ToolTable& table, Backup* made, std::string* why, const Backup* keep = nullptr);
  // Before a change of `table`, once a run: a backup, unless the newest one is younger than
  // the policy's interval or holds the table as it is, which then is this run's. A table
  // opened for reading only gets none: its changes fail anyway.
  bool before_change(ToolTable& table, std::string* why);
  // Installs before_change as `table`'s hook; `failed` hears why one could not be taken.
  void guard(ToolTable& table, std::function<void(const std::string& why)> failed);
  // The backup this run took or found before its first change of the table, if any.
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
  // The newest backup serves this run: younger than the interval, or the table unchanged.
  bool newest_serves(ToolTable& table, const Backup& newest);
  void mark_in_use(const Backup& b);
  // Removes what the policy no longer keeps, but `keep` and the backups in use.
  void prune(const std::string& table_path, const Backup* keep);
  bool run_started(const std::string& table_path, Backup b);

  storage::FileSystem& fs_;
  std::string dir_;
  Clock clock_;
  BackupPolicy policy_;
  std::map<std::string, Backup> first_of_run_;
  struct Marker {
    std::string path;
    std::unique_ptr<storage::File> file;
  };
  std::vector<Marker> markers_;
};

// Which of `all` (oldest first) the policy keeps at `now`: every one younger than
// keep_all_days, then the first of each UTC day up to daily_days, then the first of each week
// (from Monday) up to weekly_weeks (0: all of them), and never the only one left older than
// keep_all_days. A backup dated after `now` (a clock set back) is kept.
std::vector<bool> kept_by_age(const std::vector<Backup>& all, std::time_t now,
                              const BackupPolicy& policy);

// "YYYY-MM-DD HH:MM:SS" of a UTC time.
std::string utc_text(std::time_t time);

}  // namespace editing

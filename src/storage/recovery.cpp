/*
 * Rolls back a table's leftover journal through roll_back while holding the locks that call
 * expects. roll_back_table serves an open Table: it wraps roll_back in the side file's whole-file
 * lock. recover_table starts from a path without opening the table. It finds the table and side
 * files ignoring letter case, opens each read-only for inspection and read-write otherwise, and
 * locks each whole file with retries. settle_journal loops while the journal exists, rolling back
 * automatically once it gets the table lock and sleeping between lock conflicts until the wait
 * runs out.
 */
#include "storage/recovery.h"

#include <algorithm>

#include "storage/error.h"
#include "storage/filename.h"

namespace storage {

int roll_back_table(Table& t, RollbackMode mode, RollbackReport* report) {
  File* side = t.side_pending ? &t.side_pending->inner() : nullptr;
  if (side) {
    int rc = t.locks->lock(LockFile::side, 0, Locks::kWholeFile);
    if (rc != 0) return rc;
  }
  int rc = roll_back(*t.fs, t.journal_path, t.table_pending->inner(), side, mode, report);
  // Unlocked whatever roll_back returned, so a failed rollback leaves no side lock behind.
  if (side) t.locks->unlock(LockFile::side, 0, Locks::kWholeFile);
  return rc;
}

int recover_table(FileSystem& fs, const std::string& path, RollbackMode mode,
                  RecoveryReport* report) {
  *report = {};
  report->table_path = fs.find_ignoring_case(table_file_path(path));
  if (report->table_path.empty()) return kFileNotFound;
  report->journal_path = journal_file_path(report->table_path);
  // An empty side_path skips the side file in the loop, so files[1] stays null and roll_back sees
  // no side file.
  report->side_path = fs.find_ignoring_case(side_file_path(report->table_path));
  const OpenMode how = mode == RollbackMode::inspect ? OpenMode::read_only : OpenMode::read_write;
  std::unique_ptr<File> files[2];
  const std::string* paths[2] = {&report->table_path, &report->side_path};
  for (int i = 0; i < 2; ++i) {
    if (paths[i]->empty()) continue;
    int rc = Locks::with_retry(
        fs, [&] { return fs.open(*paths[i], how, ShareMode::deny_none, &files[i]); });
    if (rc == 0) rc = Locks::with_retry(fs, [&] { return files[i]->lock(0, Locks::kWholeFile); });
    // An early return destroys the files already opened, which releases their locks.
    if (rc != 0) return rc;  // closing a file releases its lock
  }
  return roll_back(fs, report->journal_path, *files[0], files[1].get(), mode, &report->rollback);
}

int settle_journal(Table& t) {
  const uint32_t first = t.fs->tick_count();
  // -1 waits without limit. Any other setting waits at least kJournalWaitMs, so a setting of 0
  // still waits kJournalWaitMs.
  const int wait = lock_wait_ms() == -1 ? -1 : std::max(lock_wait_ms(), kJournalWaitMs);
  for (;;) {
    int rc = t.fs->exists(t.journal_path);
    // 0 means no journal, so there is nothing to do; a negative code is passed on.
    if (rc <= 0) return rc;
    // A change of ours that is still running holds some byte of the table; the table lock
    // is had only when none is.
    rc = t.locks->lock_table();
    if (rc == 0) {
      RollbackReport report;
      rc = roll_back_table(t, RollbackMode::automatic, &report);
      t.locks->unlock_table();
      return rc;
    }
    if (!is_lock_conflict(rc)) return rc;
    // Unsigned subtraction keeps the elapsed time right even when tick_count wraps around.
    if (wait != -1 && t.fs->tick_count() - first > static_cast<uint32_t>(wait)) return rc;
    // Sleeps 20 to 39 ms, varied by the tick count, so waiters do not retry in step.
    t.fs->sleep_ms(20 + static_cast<int>(t.fs->tick_count() % 20));
  }
}

}  // namespace storage

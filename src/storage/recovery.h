// Finding and putting back a change that a crash cut off, on an open table: before each
// change, and for `edb recover`. (An open rolls back before it reads the table: see
// table_open.cpp.)
#pragma once

#include <string>

#include "storage/rollback.h"
#include "storage/table.h"

namespace storage {

// How long a change waits for another program's change of the same table to finish its
// commit (they are short), before it fails with the lock error.
inline constexpr int kJournalWaitMs = 2000;

// Under the table lock: takes the side file's whole-file lock and rolls the table's journal
// back over its raw files.
[[nodiscard]] int roll_back_table(Table& t, RollbackMode mode, RollbackReport* report);

struct RecoveryReport {
  std::string table_path, side_path, journal_path;  // as found ("" for no side file)
  RollbackReport rollback;
};

// For `edb recover`: rolls back the journal of the table `path` names (storage/filename.h),
// under the table lock and the side file's whole-file lock, without opening the table (a
// rollback needs no password: the journal holds the bytes as they are stored).
[[nodiscard]] int recover_table(FileSystem& fs, const std::string& path, RollbackMode mode,
                                RecoveryReport* report);

// Before a change: when the table has a journal (one look for its name), waits until no other
// program of ours holds the table, then rolls it back. 0 when there is none (any more),
// kTableMovedOn when it is refused, the lock error when the table stays busy, or another code.
[[nodiscard]] int settle_journal(Table& t);

}  // namespace storage

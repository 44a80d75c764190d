// Finding and dealing with the journal a crash left beside a table (storage/commit/rollback.h): at
// open (storage/database/table_open.cpp), before each change, and for `edb recover` and `edb
// check`.
#pragma once

#include <string>
#include <vector>

#include "storage/commit/rollback.h"
#include "storage/format/table.h"
#include "storage/notice.h"

namespace storage {

// The journal beside the table file at `table_path`: its own name when that exists, else one
// that differs from it only in letter case (a table renamed since), else "".
std::string find_journal(FileSystem& fs, const std::string& table_path);

// The journals set aside beside the table file at `table_path` (as found), oldest first.
std::vector<std::string> set_aside_journals(FileSystem& fs, const std::string& table_path);

// The notices a report gives for the table at `table_path`.
void add_notices(const std::string& table_path, const RollbackReport& report,
                 std::vector<Notice>* out);

// Under the table lock: takes the side file's whole-file lock and deals with the table's
// journal at `journal_path` over its raw files.
[[nodiscard]] int roll_back_table(Table& t, const std::string& journal_path, JournalAction action,
                                  RollbackReport* report);

struct RecoveryReport {
  std::string table_path, side_path, journal_path;  // as found ("" for none)
  RollbackReport rollback;
};

// For `edb recover` (recover) and `edb check` (inspect): the journal of the table `path` names
// (storage/filename.h), dealt with under the table lock and the side file's whole-file lock,
// without opening the table (no password is needed: the journal holds bytes as stored).
[[nodiscard]] int recover_table(FileSystem& fs, const std::string& path, JournalAction action,
                                RecoveryReport* report);

// Before a change: when the table has a journal (one look for its name), waits until no other
// change of ours holds the table, then deals with it. 0, the lock error when the table stays
// busy, or another code.
[[nodiscard]] int settle_journal(Table& t);

}  // namespace storage

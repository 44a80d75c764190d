// Putting back a change that a crash cut off, from its rollback journal (storage/journal.h).
//
// A range is put back only while it still holds this change's bytes: each chunk must hold
// either its bytes from before the change (nothing to do) or the change's own (restored), and
// each file's length must lie between its lengths before and after the change. Anything else
// means another program changed the table after the crash; then nothing is rolled back, the
// journal stays, and only a forced rollback writes the old bytes back over whatever stands
// there. Rolling back twice, or after a crash during a rollback, is harmless.
#pragma once

#include <cstdint>
#include <string>

#include "storage/file.h"

namespace storage {

enum class RollbackMode {
  inspect,    // judge only: nothing is written or removed
  automatic,  // refuse when the table moved on
  forced,     // put every old byte and both old lengths back whatever stands there now
};

struct RollbackReport {
  enum class Journal { none, incomplete, complete } journal = Journal::none;
  bool reached_table = false;  // some chunk held the change's bytes (or the length changed)
  bool moved_on = false;       // something held neither the old bytes nor the change's
  bool rolled_back = false;
  bool removed = false;                // the journal file is gone
  int64_t restored_bytes[2] = {0, 0};  // written back to the table file and the side file
  std::string why;                     // where the table moved on, when it did
};

// Under the caller's locks (the table lock and the side file's whole-file lock): rolls the
// journal at `journal_path` back over the raw table file and side file (`side` none when the
// table has none). An incomplete journal is removed (except in inspect mode). 0 when there
// was nothing to do or it is done, kTableMovedOn when refused, kHotJournal when inspecting
// found a journal whose change reached the table, or the code of a failed call.
[[nodiscard]] int roll_back(FileSystem& fs, const std::string& journal_path, File& table,
                            File* side, RollbackMode mode, RollbackReport* report);

}  // namespace storage

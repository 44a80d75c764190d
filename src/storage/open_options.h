// How a table is opened (storage/database.h, Database::open_table).
#pragma once

#include <string>

#include "storage/file.h"

namespace storage {

struct OpenOptions {
  std::string alias;
  bool read_only = false;
  ShareMode share = ShareMode::deny_none;
  // Changes go through a journal, so a crash cannot leave a change half made. False
  // writes them straight to the files, as the format's algorithms do (for measuring what the
  // journal costs; a change cut off then damages the table).
  bool rollback_journal = true;
};

}  // namespace storage

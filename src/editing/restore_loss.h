// What putting a backup back would take away: the tools of a table now against the backup's,
// each known as the same tool by its 工具名 and 路径 (tool_table.h), so that a restore can name
// what it would lose before it is made.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/backups.h"
#include "editing/tool_table.h"

namespace editing {

struct RestoreLoss {
  // 工具名 (GBK) in the order of the table each stands in.
  std::vector<std::string> added;    // in the table now, not in the backup: they would go
  std::vector<std::string> changed;  // in both, some field differs: back to the backup's
  std::vector<std::string> removed;  // in the backup, gone now: they would come back
  bool reordered = false;            // the tools both hold stand in another order now
  size_t tools_now = 0, tools_then = 0;
  bool empty() const { return added.empty() && changed.empty() && removed.empty() && !reordered; }
};

// Why a comparison failed: the table or the backup could not be read, with the storage error.
struct LossFailure {
  bool in_backup = false;
  int error = 0;
};

// The tools of a table as they stand, read once to be compared with any number of backups:
// a digest of each is kept, not the tools.
class ToolsNow {
 public:
  // False when the table cannot be read (a table another program holds included: its error
  // says so).
  bool read(ToolTable& table, LossFailure* failure);
  // What putting `backup` (opened for reading in `fs`) back would take from these tools; false
  // when it cannot be read.
  bool loss_to(storage::FileSystem& fs, const Backup& backup, RestoreLoss* loss,
               LossFailure* failure) const;

  struct Entry {
    std::string name;
    std::string key;  // the same tool: 工具名, and 路径 as Windows compares it
    std::array<uint8_t, 16> digest;
  };

 private:
  std::vector<Entry> entries_;
};

// Compares the open `table` with `backup`, a tool at a time (ToolsNow).
bool restore_loss(storage::FileSystem& fs, ToolTable& table, const Backup& backup,
                  RestoreLoss* loss, LossFailure* failure);

}  // namespace editing

// The account a repair of a side file gives, in a header of its own so the repair needs
// nothing of the Database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/notice.h"

namespace storage {

// What a repair of a table's side file did (Database::repair_table).
struct RepairReport {
  std::vector<NoticePlace> lost;  // values whose blocks were gone or broken: now empty
  int32_t blocks_freed = 0;       // blocks no chain held, taken back into the free list
  int32_t blocks_cut = 0;         // free blocks cut off the end of the file
  int64_t bytes_cut = 0;          // bytes past the counted blocks, cut off
  std::vector<std::string> left;  // damage it did not mend (blocks two chains share)
  bool changed() const { return !lost.empty() || blocks_freed || blocks_cut || bytes_cut; }
};

}  // namespace storage

// Mending the structure of a side file, inside a Change (storage/commit/change.h) and under the
// table lock and the side file's whole-file lock: when a read-write open finds the file shorter
// than its block_count, and for `edb repair`.
//
// Lowering block_count to the whole blocks present, as the format's repair rule has it, can
// leave free_list_head or free_block_count at or past the new block_count, which every later
// open refuses (-35), free-list links into blocks that are gone, and references of records to
// blocks past the end, which a later change would hand to another value. So the repair makes
// it all sound again:
//   - a record's value whose chain leaves the file, loops or holds a block that is no data
//     block is lost already: its reference is cleared (the value is empty) and reported;
//   - the free list keeps its entries below the end in their order, takes back the free blocks
//     a cut link lost, and (for edb repair, or once a reference was cleared) every block no
//     chain holds; trailing free blocks are cut off as free_chain trims them.
// Blocks two chains share are reported and left as they are: which value owns them cannot be
// told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/commit/change.h"
#include "storage/format/table.h"
#include "storage/repair_report.h"

namespace storage {

// Writes the repair through the table's files, within `change`, which the caller commits.
// `take_leaked`: every block no chain holds goes to the free list (else only those marked
// unused, when the list itself lost some). 0, kSideFileDamaged when the header block itself is
// cut, or the code of a failed call.
[[nodiscard]] int repair_side(Table& t, Change& change, bool take_leaked, RepairReport* report);

}  // namespace storage

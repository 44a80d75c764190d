// The length repair of a side file cut short, made when a table is opened for writing, while
// the open holds the side file's whole-file lock.
//
// Lowering block_count to the whole blocks present, as the format's repair rule has it, can
// leave free_list_head or free_block_count at or past the new block_count, which every later
// open refuses (-35), and free-list links into blocks that are gone. So the repair makes the
// whole header valid again: the free list keeps its entries below the new end in their
// order, takes back the free blocks a cut link lost, and loses trailing free blocks as
// free_chain trims them. A cut that took blocks of a stored value (of any record, marked ones
// included) is not repaired: mending it would change the record's value, and leaving the
// reference would let a later change hand the same block to another chain.
#pragma once

#include <cstdint>

#include "storage/format.h"
#include "storage/table.h"

namespace storage {

// `header` is the side-file header as read at open, `length` the side file's length, shorter
// than block_count × 512; t.fields, t.data_start and t.record_size are set, and the table
// file holds `record_count` records. 0 when repaired; kSideFileDamaged (-37, nothing written)
// when a stored value or the header block was cut; kSideFileUnreadable when a read or write
// fails.
[[nodiscard]] int repair_side_length(Table& t, int32_t record_count,
                                     const unsigned char header[kSideHeaderSize], int64_t length);

}  // namespace storage

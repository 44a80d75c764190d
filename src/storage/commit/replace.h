// A table's two files made byte for byte another pair's (a backup put back) as one change, in
// pieces of a fixed size whatever the files hold: no file and no value is ever read whole, and
// what the change keeps in memory is bounded (a few MiB) for files of any length the format
// allows.
//
// A Change holds its writes in memory (storage/commit/change.h), up to 64 MiB; this one holds
// none. It reads the new bytes from the other pair as it goes, so the plan is only where they
// go and in which order: runs of 512-byte chunks, at most kRunsKept a phase (neighbours closer
// than a gap that doubles as needed are joined, writing bytes that are the same already). The
// journal is the version-3 journal of every change (storage/commit/journal.h), written a range
// and a step at a time, so a crash's recovery finishes the replace or the next open puts it back
// exactly as it does a change.
//
// The order keeps every prefix a sound table for another program, as commit_plan.h's does for
// a change, without a map of the blocks (which would grow with the side file):
//   1. side file: the other pair's bytes past the old block_count (no one reaches them yet);
//   2. side file: a header that counts the blocks of both and has an empty free list (the free
//      blocks are leaked for a moment, never wrong);
//   3. table file: every chain reference that goes or whose chain changes is cleared (a record
//      keeps one only when it names the same chain in both pairs, every block of it the same);
//   4. side file: the blocks that differ, in order: no record reaches them now;
//   5. table file: the records that differ or were cleared, whole;
//   6. table file: the header and field descriptors, then the cut of the records that go;
//   7. side file: the final header, then the cut of the blocks that go.
// Tables whose records are laid out otherwise in the two pairs clear every reference in step 3
// and rewrite the whole table file from its first byte in step 5.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/file.h"
#include "storage/format/table.h"

namespace storage {

class TableReplace {
 public:
  // `table_from`, `side_from`: the raw files the table's are to become (side_from null exactly
  // when the table has no side file), kept from writers while this lives. The caller holds the
  // table lock and the side file's whole-file lock throughout.
  TableReplace(Table& t, File& table_from, File* side_from);
  ~TableReplace();
  TableReplace(const TableReplace&) = delete;
  TableReplace& operator=(const TableReplace&) = delete;

  // Reads both pairs once, whole, in pieces: what differs and the order it goes in. Nothing is
  // written. 0, or the code of what makes the replace impossible (the other pair is not this
  // table's: kBadPassword; not a table: kNotDatabase; a read failed: its code).
  [[nodiscard]] int plan();
  // The files are the same already: nothing to write.
  bool empty() const;
  // Writes the journal and makes it durable, name and all; the table's files do not change.
  // 0 or a code (the journal then gone).
  [[nodiscard]] int prepare();
  // Writes the change in its order, makes both files durable and retires the journal. A failed
  // write puts back at once what the replace wrote (a crash leaves that to the next open, which
  // finishes it). 0 or the code.
  [[nodiscard]] int apply();
  // Drops a prepared journal without writing anything.
  void abandon();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace storage

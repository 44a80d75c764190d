// The order in which a change's writes reach the files.
//
// Another program (the host) may open the table the moment we stop, before any journal of
// ours is looked at. So a change's writes are ordered so that every prefix of them, as another
// program sees the files, is a sound table: at worst it has blocks that neither a chain nor the
// free list holds. The order, over any mix of field writes, appends, marks and a pack:
//
//   1. side file: blocks past the old block_count (no one can reach them yet);
//   2. side file: a header that covers those blocks and takes off the free list every block
//      that becomes data (the free list as it was past the blocks taken, or else empty);
//   3. table file: records that lose a reference to a chain (the reference cleared first when
//      the record also gains one), and a pack's tail, whose every write moves records down and
//      leaves marked, chainless husks behind them, so a reference is never held twice;
//   4. side file: the blocks that hold data afterwards, each after the blocks it newly links
//      to and after the block that unlinked it;
//   5. table file: the records themselves (new references, texts, marks, appended records);
//   6. table file: record_count and next_record_id, then the cut of a pack;
//   7. side file: the blocks that are free afterwards (no record reaches them any more);
//   8. side file: the final header, then the cut of trailing free blocks.
//
// commit_plan.cpp marks where each of these steps is made with its number. A completed change
// leaves exactly the bytes the format's algorithms leave: only the order, and a few
// intermediate states of some bytes, differ.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/commit/journal.h"
#include "storage/file.h"

namespace storage {

struct Table;

// A pack's rewrite of the table file's tail: from `start` on the file becomes `length` bytes
// long, through `write`, which writes the stored (enciphered) bytes through the file it is
// given, each write one call (a call may rewrite bytes an earlier one wrote). It may read the
// table as it goes.
struct TailRewrite {
  int64_t start = -1, length = 0;
  std::function<int(File& out)> write;
  // Where each of its writes goes, in order, known before it runs.
  struct Write {
    int64_t pos, len;
  };
  std::vector<Write> writes;
};

// Where a tail write's bytes stand in the journal, so the commit copies them from there.
struct JournaledWrite {
  int64_t pos, len, at;
};

struct PlanStep {
  enum class Kind : uint8_t { write, truncate, tail };
  Kind kind = Kind::write;
  int file = 0;  // 0 the table file, 1 the side file
  // write: the bytes [pos, pos + len); truncate: the new length in pos.
  int64_t pos = 0, len = 0;
  std::string bytes;  // raw bytes to write; empty: the change's own final bytes there
};

// The journal numbers the steps as they reach the files: each write of a pack's tail rewrite
// is a step of its own. Set by plan_versions (storage/commit/chunk_versions.h).
struct CommitPlan {
  std::vector<PlanStep> steps;
  JournalLengths lengths;
  std::vector<uint32_t> journal_step;  // of each step (a tail's: of its first write)
  uint32_t journal_steps = 0;
  bool empty() const { return steps.empty(); }
};

// Orders the writes and cuts held in the table's PendingFiles, and a pack's tail (none: null).
// 0 or a code.
[[nodiscard]] int plan_commit(Table& t, const TailRewrite* tail, CommitPlan* plan);

// Writes the steps into the journal after its ranges, each write with the bytes it puts there,
// exactly as apply_plan then makes them (journal.h, rule 2). A tail's writes are made here,
// once: each is handed to `tail_write` (for its chunks' versions) as it goes into the journal,
// and *journaled says where each went. 0 or a code.
[[nodiscard]] int journal_steps(Table& t, const TailRewrite* tail, const CommitPlan& plan,
                                JournalWriter& w,
                                const std::function<int(int64_t, const char*, size_t)>& tail_write,
                                std::vector<JournaledWrite>* journaled);

// Runs the steps on the raw files: 0, or the code of the first failing call (the files then
// hold a prefix of the plan, and *failed the step that failed). A tail's writes are copied
// from `journal` where `journaled` says, or, without a journal, made as they go.
[[nodiscard]] int apply_plan(Table& t, const TailRewrite* tail, const CommitPlan& plan,
                             size_t* failed, File* journal = nullptr,
                             const std::vector<JournaledWrite>* journaled = nullptr);

}  // namespace storage

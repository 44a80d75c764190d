// The journal's chunk versions: which bytes of the two files the journal keeps, and for each
// 512-byte chunk of them the digest of every state the steps of a commit plan leave it in
// (journal.h, rule 3), so that a crash's recovery can tell how far each chunk got.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/commit/commit_plan.h"
#include "storage/commit/journal.h"

namespace storage {

struct Table;

// Bytes the journal keeps, with the versions the steps leave in each chunk.
struct PlanRange {
  RangeKind kind;
  int file;  // 0 the table file, 1 the side file
  int64_t pos, len;
  uint32_t cut_step = 0;  // cut: the journal's number of the step that cuts it
  RangeVersions versions;
  // A range of a pack's tail: its versions come from the tail's writes as they are made
  // (TailVersions), one for each write and chunk it reaches, this many in all.
  bool tail = false;
  uint64_t tail_versions = 0;
};

// The ranges the journal keeps for `plan` (every byte a step writes or cuts, and both files'
// headers) and the versions each step leaves in their chunks. Numbers the steps as the journal
// does (plan->journal_step): a pack's tail is run for it. 0 or a code.
[[nodiscard]] int plan_versions(Table& t, const TailRewrite* tail, CommitPlan* plan,
                                std::vector<PlanRange>* ranges);

// The versions a pack's tail leaves in the chunks of its ranges, from its raw writes as they
// are made, in the order it schedules them: every chunk's, in order of position, go to `emit`
// once no later write reaches it. A write the schedule does not name fails it (kUnknown).
class TailVersions {
 public:
  using Emit = std::function<int(size_t range, const std::vector<ChunkVersion>& versions)>;
  TailVersions(File& raw_table, const std::vector<PlanRange>& ranges, const TailRewrite& tail,
               uint32_t first_step, Emit emit);
  [[nodiscard]] int write(int64_t pos, const char* p, size_t n);
  [[nodiscard]] int finish();  // after the last write: the chunks left

 private:
  struct Chunk {
    std::vector<ChunkVersion> versions;
    // Its bytes as the writes so far leave them, while a write still to come covers it in
    // part; empty otherwise.
    std::string bytes;
  };
  int64_t chunk_start() const;
  int64_t chunk_end() const;
  void skip_to_chunk();
  int emit_before(int64_t pos);
  int old_bytes(int64_t start, int64_t end, RangeKind kind, std::string* out);

  File& raw_;
  const std::vector<PlanRange>& ranges_;
  const TailRewrite& tail_;
  uint32_t first_;
  Emit emit_;
  std::vector<size_t> tail_ranges_;
  size_t range_ = 0;  // the next chunk to hand on: of tail_ranges_[range_]
  int64_t chunk_ = 0;
  size_t writes_ = 0;
  std::map<int64_t, Chunk> open_;  // by the chunk's start
};

}  // namespace storage

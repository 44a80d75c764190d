// The journal's chunk versions: which bytes of the two files the journal keeps, and for each
// 512-byte chunk of them the digest of every state the steps of a commit plan leave it in
// (journal.h, rule 3), so that a crash's recovery can tell how far each chunk got.
#pragma once

#include <cstdint>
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
};

// The ranges the journal keeps for `plan` (every byte a step writes or cuts, and both files'
// headers) and the versions each step leaves in their chunks. Numbers the steps as the journal
// does (plan->journal_step): a pack's tail is run for it. 0 or a code.
[[nodiscard]] int plan_versions(Table& t, const TailRewrite* tail, CommitPlan* plan,
                                std::vector<PlanRange>* ranges);

}  // namespace storage

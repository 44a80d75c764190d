// What the commit's plan (commit_plan.h) and the journal's chunk versions (chunk_versions.h)
// share: the table's two files as both see them, spans of bytes, and the pieces a write goes
// to a file in. For those two only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/cipher.h"
#include "storage/commit/commit_plan.h"
#include "storage/commit/journal.h"
#include "storage/files/pending_file.h"
#include "storage/format/table.h"

namespace storage {

// A write goes to a file in pieces of at most this many bytes, each ending on a journal chunk's
// boundary or at the write's end, so that a piece is whole chunks of that step: apply_plan
// writes it so, journal_steps journals it so, and the versions are taken so.
inline constexpr int64_t kPlanPiece = 65536;
// The end of the piece of a write ending at `end` that starts at `at`.
inline int64_t piece_end(int64_t at, int64_t end) {
  return std::min(end, (at + kPlanPiece) / kJournalChunk * kJournalChunk);
}

struct Span {
  int64_t pos, len;
  int64_t end() const { return pos + len; }
};

// The part of [a, b) inside [lo, hi), if any.
inline bool clip(int64_t a, int64_t b, int64_t lo, int64_t hi, Span* out) {
  const int64_t x = std::max(a, lo), y = std::min(b, hi);
  if (x >= y) return false;
  *out = {x, y - x};
  return true;
}

// One of the table's two files as the plan sees it.
struct PlanFile {
  PendingFile* pending = nullptr;          // none: the table has no such file
  EncipheredFile* after = nullptr;         // the file as the change leaves it, deciphered
  std::unique_ptr<EncipheredFile> before;  // the raw file as it is, deciphered
  int64_t before_len = -1, after_len = -1;
  std::vector<PendingFile::Range> ranges;

  File& raw() const { return pending->inner(); }
  // The raw bytes the change leaves in [pos, pos + n), a part of its ranges.
  void fresh(int64_t pos, char* buf, size_t n) const {
    std::memset(buf, 0, n);
    pending->copy_new(pos, buf, n);
  }
};

// Both files of `t` ([0] the table file, [1] the side file), a pack's tail (none: null)
// standing for every held write in it. 0 or a code.
[[nodiscard]] int load_plan_files(Table& t, const TailRewrite* tail, PlanFile files[2]);

}  // namespace storage

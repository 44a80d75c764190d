/*
 * Fills the plan's view of the table and side files from their pending files: the raw length
 * before, the held ranges and the length after. A pack's tail then keeps only the table file's
 * ranges below its start and sets that file's length after.
 */
#include "storage/commit/plan_files.h"

#include "storage/error.h"

namespace storage {

int load_plan_files(Table& t, const TailRewrite* tail, PlanFile files[2]) {
  PendingFile* pendings[2] = {t.table_pending, t.side_pending};
  EncipheredFile* plains[2] = {t.file.get(), t.side.get()};
  for (int i = 0; i < 2; ++i) {
    PlanFile& f = files[i];
    if (!pendings[i]) continue;
    f.pending = pendings[i];
    f.after = plains[i];
    f.before = std::make_unique<EncipheredFile>(std::make_unique<FileRef>(f.raw()), *plains[i]);
    f.before_len = f.raw().length();
    // A negative length is a code, returned as is.
    if (f.before_len < 0) return static_cast<int>(f.before_len);
    f.ranges = f.pending->ranges(f.before_len);
    f.after_len = f.pending->final_length(f.before_len);
  }
  if (tail) {
    PlanFile& f = files[0];
    if (tail->start < 0 || tail->start > tail->length || tail->length > f.before_len) {
      return kUnknown;
    }
    // The tail's rewrite stands for every held write in it (a mark of a record it removes).
    std::vector<PendingFile::Range> kept;
    for (const auto& r : f.ranges) {
      Span s;
      // For example, range 90..110 with start 100 keeps 90..100.
      if (clip(r.pos, r.pos + r.len, 0, tail->start, &s)) kept.push_back({s.pos, s.len});
    }
    f.ranges = std::move(kept);
    f.after_len = tail->length;
  }
  return 0;
}

}  // namespace storage

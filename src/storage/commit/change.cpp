#include "storage/commit/change.h"

#include <algorithm>
#include <vector>

#include "storage/commit/chunk_versions.h"
#include "storage/commit/commit_plan.h"
#include "storage/commit/rollback.h"
#include "storage/error.h"
#include "storage/recovery.h"

namespace storage {

Change::Change(Table& t) : t_(t) {
  t_.table_pending->hold();
  if (t_.side_pending) t_.side_pending->hold();
  t_.locks->keep_releases();
}

Change::~Change() {
  if (open_) finish();
}

void Change::finish() {
  // The blocks a large value wrote past the side file's end before the commit: junk that no
  // header covers once nothing of the change reached the files.
  if (t_.side_pending && t_.side_pending->grown_from() >= 0 && !reached_files_) {
    (void)t_.side_pending->inner().truncate(t_.side_pending->grown_from());
  }
  t_.table_pending->discard();
  if (t_.side_pending) t_.side_pending->discard();
  t_.locks->release_kept();
  open_ = false;
}

void Change::rewrite_table_tail(int64_t start, int64_t length,
                                std::vector<TailRewrite::Write> writes, TailWriter write) {
  tail_ = TailRewrite{start, length, std::move(write), std::move(writes)};
}

Change::Mark Change::mark() {
  t_.table_pending->keep_marks(true);
  if (t_.side_pending) t_.side_pending->keep_marks(true);
  return {t_.table_pending->mark(), t_.side_pending ? t_.side_pending->mark() : 0};
}

void Change::rewind(Mark m) {
  t_.table_pending->rewind(m.table);
  if (t_.side_pending) t_.side_pending->rewind(m.side);
}

void go_on_without_journal(Table& t) {
  t.journal_stuck = true;
  if (t.told_not_crash_safe || !t.notices) return;
  t.told_not_crash_safe = true;
  Notice n;
  n.kind = Notice::Kind::not_crash_safe;
  n.table = t.full_path;
  n.text =
      "the table's folder cannot be written, so changes are not crash-safe: they go on "
      "without a journal, each leaving the table sound at every moment and made durable, but "
      "one cut off by a crash is neither finished nor put back";
  t.notices->push_back(std::move(n));
}

// 0 with the journal made, 0 without one when the table goes on without, or a code.
int Change::create_journal() {
  FileSystem& fs = *t_.fs;
  const uint32_t first = fs.tick_count();
  const int wait = Locks::change_wait_ms();
  for (;;) {
    int rc = fs.create(t_.journal_path, &journal_);
    if (rc == 0) {
      journal_made_ = true;
      return 0;
    }
    if (rc != kAccessDenied) return rc;
    const int there = fs.exists(t_.journal_path);
    if (there < 0) return there;
    if (there == 0) {
      go_on_without_journal(t_);
      return 0;
    }
    // The name is taken: another change of ours is committing (it holds some byte of the
    // table until it is done), or a crash cut one off since this change began.
    rc = t_.locks->lock_table();
    if (rc == 0) {
      RollbackReport report;
      rc = roll_back_table(t_, t_.journal_path, JournalAction::recover, &report);
      t_.locks->unlock_table();
      if (rc != 0) return rc;
      // Finished or put back under this change, which may have read its bytes: this change
      // fails, to be made again.
      if (report.rolled_back || report.rolled_forward) return kLockViolation;
      if (!report.removed && report.set_aside.empty()) {
        go_on_without_journal(t_);
        return 0;
      }
      continue;
    }
    if (!is_lock_conflict(rc)) return rc;
    if (wait != -1 && fs.tick_count() - first > static_cast<uint32_t>(wait)) return rc;
    fs.sleep_ms(20 + static_cast<int>(fs.tick_count() % 20));
  }
}

int Change::write_journal(CommitPlan& plan) {
  const TailRewrite* tail = tail_ ? &*tail_ : nullptr;
  std::vector<PlanRange> ranges;
  int rc = plan_versions(t_, tail, &plan, &ranges);
  if (rc == 0) rc = create_journal();
  if (rc != 0 || !journal_) return rc;
  File* raw[2] = {&t_.table_pending->inner(),
                  t_.side_pending ? &t_.side_pending->inner() : nullptr};
  JournalWriter w(*journal_);
  rc = w.header(plan.lengths, plan.journal_steps, subjects_);
  // A tail's ranges get room for their versions, filled as its writes are made with the steps.
  std::vector<JournalWriter::Deferred> deferred(ranges.size());
  for (size_t i = 0; i < ranges.size() && rc == 0; ++i) {
    const PlanRange& r = ranges[i];
    const auto file = static_cast<JournalFile>(r.file);
    if (!r.tail) {
      rc = w.range(r.kind, file, r.pos, r.len, r.cut_step, raw[r.file], r.versions);
      continue;
    }
    rc = w.begin_range(r.kind, file, r.pos, r.len, r.cut_step, raw[r.file]);
    if (rc == 0) rc = w.defer_versions(r.tail_versions, &deferred[i]);
  }
  uint32_t first_tail = 0;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    if (plan.steps[i].kind == PlanStep::Kind::tail) first_tail = plan.journal_step[i];
  }
  std::optional<TailVersions> versions;
  if (tail) {
    versions.emplace(*raw[0], ranges, *tail, first_tail,
                     [&](size_t r, const std::vector<ChunkVersion>& v) {
                       return w.fill_versions(deferred[r], v);
                     });
  }
  const auto tail_write = [&](int64_t pos, const char* p, size_t n) {
    return versions ? versions->write(pos, p, n) : kUnknown;
  };
  if (rc == 0) rc = journal_steps(t_, tail, plan, w, tail_write, &journaled_tail_);
  if (rc == 0 && versions) rc = versions->finish();
  for (size_t i = 0; i < ranges.size() && rc == 0; ++i) {
    if (ranges[i].tail) rc = w.end_deferred(deferred[i]);
  }
  if (rc == 0) rc = w.finish();
  if (rc == 0) rc = journal_->sync();
  // Its name too must survive, or a crash could leave changed files and no journal.
  if (rc == 0) rc = t_.fs->sync_folder(t_.journal_path);
  return rc;
}

int Change::sync_files(const CommitPlan& plan) {
  PendingFile* files[2] = {t_.table_pending, t_.side_pending};
  for (int i = 0; i < 2; ++i) {
    bool changed = false;
    for (const PlanStep& s : plan.steps) changed = changed || s.file == i;
    if (changed) {
      if (int rc = files[i]->inner().sync()) return rc;
    }
  }
  return 0;
}

// The change is whole and durable: the journal goes. Emptied first, it can put nothing back
// even where its removal fails; neither is made durable, so a crash right after a change
// leaves it whole and the journal judged as such.
int Change::retire_journal() {
  int rc = journal_->truncate(0);
  if (rc != 0) return undo_now(rc);
  journal_.reset();  // Windows removes no file still open
  // An empty journal left behind is harmless: the next change removes it.
  (void)t_.fs->remove(t_.journal_path);
  return 0;
}

// Puts back what this change wrote after a failed write: every lock it took is still held,
// but another program may have appended records meanwhile (a field write does not hold the
// header), and what it wrote stays. The journal is marked first (journal.h, rule 5): if the
// undo fails too, the journal stays for the next open or change, which puts the change back
// as this one was told, rather than finishing it. Only a mark that could not be written
// leaves a change that failed to be finished there.
int Change::undo_now(int cause, const FailedWrite& failed) {
  if (journal_) (void)mark_journal_undoing(*journal_);
  journal_.reset();
  RollbackReport report;
  File* side = t_.side_pending ? &t_.side_pending->inner() : nullptr;
  const TableFiles files{t_.full_path, t_.journal_path, &t_.table_pending->inner(), side};
  if (roll_back(*t_.fs, files, JournalAction::undo, &report, failed) == 0 && t_.notices) {
    add_notices(t_.full_path, report, t_.notices);
  }
  return cause;
}

// What a step that failed part-way may have written.
FailedWrite Change::failed_write(const CommitPlan& plan, size_t step) const {
  if (step >= plan.steps.size()) return {};
  const PlanStep& s = plan.steps[step];
  if (s.kind == PlanStep::Kind::write) return {s.file, s.pos, s.len};
  if (s.kind == PlanStep::Kind::tail && tail_) return {0, tail_->start, INT64_MAX - tail_->start};
  return {};
}

int Change::commit() {
  CommitPlan plan;
  const TailRewrite* tail = tail_ ? &*tail_ : nullptr;
  // The blocks written past the side file's end are in no journal: durable before the header
  // that covers them can be (a table that takes no journal makes nothing durable).
  int rc = 0;
  if (t_.journaled && t_.side_pending && t_.side_pending->grown_from() >= 0) {
    rc = t_.side_pending->inner().sync();
  }
  if (rc == 0) rc = plan_commit(t_, tail, &plan);
  if (rc == 0 && !plan.empty()) {
    if (t_.journaled && !t_.journal_stuck) rc = write_journal(plan);
    size_t step = 0;
    if (rc != 0) {
      // Nothing of the change reached the files: a journal cut short is harmless.
      journal_.reset();
      if (journal_made_) (void)t_.fs->remove(t_.journal_path);
    } else if (reached_files_ = true;
               (rc = apply_plan(t_, tail, plan, &step, journal_.get(),
                                journal_ ? &journaled_tail_ : nullptr)) != 0) {
      if (journal_) rc = undo_now(rc, failed_write(plan, step));
    } else if ((journal_ || t_.journal_stuck) && (rc = sync_files(plan)) != 0) {
      // A folder that takes no journal still gets its change made durable; without a journal
      // there is nothing to put back.
      if (journal_) rc = undo_now(rc);
    } else if (journal_) {
      rc = retire_journal();
    }
  }
  finish();
  return rc;
}

}  // namespace storage

/*
 * Finds a table's journal, has roll_back act on it and turns its report into notices.
 * roll_back_table serves an open table and holds the side file's whole-file lock around roll_back.
 * recover_table opens and locks the files by path itself, read-only when only inspecting.
 * settle_journal takes the table lock and recovers while the journal exists, retrying on lock
 * conflicts until the change wait runs out.
 */
#include "storage/recovery.h"

#include <algorithm>

#include "storage/error.h"
#include "storage/filename.h"

namespace storage {
namespace {

NoticePlace place_of(const JournalSubject& s) {
  using K = JournalSubject::Kind;
  using W = NoticePlace::What;
  NoticePlace p;
  // A subject of any other kind is reported as a value.
  p.what = s.kind == K::append   ? W::appended_record
           : s.kind == K::mark   ? W::mark
           : s.kind == K::pack   ? W::pack
           : s.kind == K::repair ? W::repair
                                 : W::value;
  // Records are shown counted from 1, so record 0 becomes 1; a negative record stays -1.
  p.record = s.record < 0 ? -1 : s.record + 1;
  p.id = s.id;
  p.field = s.field_name;
  return p;
}

// Waits for the lock `attempt` takes as a change of ours waits for another.
template <typename Fn>
int with_journal_wait(FileSystem& fs, Fn attempt) {
  return Locks::with_wait(fs, Locks::change_wait_ms(), attempt);
}

}  // namespace

std::string find_journal(FileSystem& fs, const std::string& table_path) {
  const std::string exact = journal_file_path(table_path);
  // Any other answer, an error included, falls back to a search ignoring case.
  if (fs.exists(exact) == 1) return exact;
  return fs.find_ignoring_case(exact);
}

std::vector<std::string> set_aside_journals(FileSystem& fs, const std::string& table_path) {
  std::vector<std::string> out;
  // Checks each numbered name from 1 to kSetAsideNames and keeps those that exist, in order of
  // number.
  for (int n = 1; n <= kSetAsideNames; ++n) {
    std::string path = set_aside_journal_path(table_path, n);
    if (fs.exists(path) == 1) out.push_back(std::move(path));
  }
  return out;
}

void add_notices(const std::string& table_path, const RollbackReport& r, std::vector<Notice>* out) {
  using J = RollbackReport::Journal;
  // Not obeyed means damaged, or complete but moved on and not rolled back; a notice is made then,
  // or whenever the journal was set aside.
  const bool not_obeyed =
      r.journal == J::bad || (r.journal == J::complete &&
                              r.verdict == RollbackReport::Verdict::moved_on && !r.rolled_back);
  if (!not_obeyed && r.set_aside.empty()) return;
  Notice n;
  n.kind = Notice::Kind::journal_set_aside;
  n.journal_damaged = r.journal == J::bad;
  n.table = table_path;
  n.journal = r.set_aside.empty() ? journal_file_path(table_path) : r.set_aside;
  n.text = r.journal == J::bad
               ? "the journal a crash left is damaged (" + r.why + ") and was not used"
               : "a change cut off by a crash was neither finished nor put back: another "
                 "program changed the table since (" +
                     r.why + ")";
  n.text += r.set_aside.empty() ? "; the journal stays where it is"
                                : "; the journal was set aside as " + r.set_aside;
  for (const JournalSubject& s : r.subjects) n.places.push_back(place_of(s));
  out->push_back(std::move(n));
}

int roll_back_table(Table& t, const std::string& journal_path, JournalAction action,
                    RollbackReport* report) {
  // When the table has a side file, it is locked whole for the rollback and unlocked after,
  // whatever roll_back returns.
  File* side = t.side_pending ? &t.side_pending->inner() : nullptr;
  if (side) {
    int rc = with_journal_wait(
        *t.fs, [&] { return t.locks->lock(LockedFile::side, 0, Locks::kWholeFile); });
    if (rc != 0) return rc;
  }
  const TableFiles files{t.full_path, journal_path, &t.table_pending->inner(), side};
  int rc = roll_back(*t.fs, files, action, report);
  if (side) t.locks->unlock(LockedFile::side, 0, Locks::kWholeFile);
  // Notices are added only on success, and only when the table collects them.
  if (rc == 0 && t.notices) add_notices(t.full_path, *report, t.notices);
  return rc;
}

int recover_table(FileSystem& fs, const std::string& path, JournalAction action,
                  RecoveryReport* report) {
  *report = {};
  report->table_path = fs.find_ignoring_case(table_file_path(path));
  if (report->table_path.empty()) return kFileNotFound;
  report->journal_path = find_journal(fs, report->table_path);
  report->side_path = fs.find_ignoring_case(side_file_path(report->table_path));
  // With no journal, the report still names where one would be, and there is nothing to do.
  if (report->journal_path.empty()) {
    report->journal_path = journal_file_path(report->table_path);
    return 0;
  }
  const OpenMode how =
      action == JournalAction::inspect ? OpenMode::read_only : OpenMode::read_write;
  std::unique_ptr<File> files[2];
  const std::string* paths[2] = {&report->table_path, &report->side_path};
  for (int i = 0; i < 2; ++i) {
    if (paths[i]->empty()) continue;
    int rc = with_journal_wait(
        fs, [&] { return fs.open(*paths[i], how, ShareMode::deny_none, &files[i]); });
    if (rc == 0) rc = with_journal_wait(fs, [&] { return files[i]->lock(0, Locks::kWholeFile); });
    if (rc != 0) return rc;  // closing a file releases its lock
  }
  const TableFiles f{report->table_path, report->journal_path, files[0].get(), files[1].get()};
  return roll_back(fs, f, action, &report->rollback);
}

int settle_journal(Table& t) {
  // A journal judged stuck before is not tried again.
  if (t.journal_stuck) return 0;
  const uint32_t first = t.fs->tick_count();
  const int wait = Locks::change_wait_ms();
  for (;;) {
    int rc = t.fs->exists(t.journal_path);
    // 0 means no journal is left and a negative value is a code; both are returned.
    if (rc <= 0) return rc;
    // A change of ours that is still running holds some byte of the table; the table lock
    // is had only when none is.
    rc = t.locks->lock_table();
    if (rc == 0) {
      RollbackReport report;
      rc = roll_back_table(t, t.journal_path, JournalAction::recover, &report);
      t.locks->unlock_table();
      // A journal that cannot be moved or removed (a folder we may not write in) stays; it is
      // judged once, and the table goes on without one.
      if (rc == 0 && report.journal != RollbackReport::Journal::none && !report.removed &&
          report.set_aside.empty()) {
        t.journal_stuck = true;
      }
      return rc;
    }
    if (!is_lock_conflict(rc)) return rc;
    // A wait of -1 never gives up. Otherwise the ticks since the first try are counted unsigned,
    // so a wrapped tick count still subtracts right.
    if (wait != -1 && t.fs->tick_count() - first > static_cast<uint32_t>(wait)) return rc;
    // Sleeps 20 to 39 ms, varied by the tick count, before trying again.
    t.fs->sleep_ms(20 + static_cast<int>(t.fs->tick_count() % 20));
  }
}

}  // namespace storage

/*
 * Judges a complete rollback journal against a table file and an optional side file, then puts it
 * back. roll_back reads the journal and builds a Rollback. Its judge records each file's length
 * and checks every journaled range, chunk by chunk, against the old bytes the journal holds and
 * the journal's per-chunk digests of the change's bytes. The results go into the report: whether
 * the change reached the table, and whether the table moved on. Depending on the mode, roll_back
 * then stops, refuses, or calls restore and sync, and removes the journal last. Index 0 is always
 * the table file and index 1 the side file.
 */
#include "storage/rollback.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/error.h"
#include "storage/journal.h"

namespace storage {
namespace {

// Ranges are read in pieces of this size so buffers stay bounded; as a multiple of kJournalChunk,
// a piece boundary never splits a chunk.
constexpr int64_t kPiece = 128 * kJournalChunk;

const char* file_name(int i) {
  return i == 0 ? "table file" : "side file";
}

// Compares the buffer with itself shifted by one byte, so it is all zero exactly when the first
// byte is zero and each byte equals the next; an empty buffer counts as all zero.
bool all_zero(const char* p, size_t n) {
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// judge must run before restore, because restore relies on the lengths judge_length recorded; both
// fill in the caller's report through report_.
class Rollback {
 public:
  Rollback(File& journal, const Journal& j, File* table, File* side, RollbackReport* report)
      : journal_(journal), j_(j), files_{table, side}, report_(*report) {}

  int judge();
  int restore(bool forced);
  int sync();
  bool side_missing() const { return side_missing_; }

 private:
  void moved_on(std::string why) {
    // Only the first reason is kept in why; later ones just leave moved_on set.
    if (!report_.moved_on) report_.why = std::move(why);
    report_.moved_on = true;
  }
  int judge_length(int i);
  int judge_overwrite(const JournalRange& r);
  int judge_cut(const JournalRange& r);
  int judge_grow(const JournalRange& r);
  int restore_old_bytes(const JournalRange& r);
  int read_journal_bytes(int64_t at, char* buf, size_t n);
  int digest_at(const JournalRange& r, int64_t chunk, uint64_t* d);
  // Calls fn(pos, n) for pieces of [from, to) that end on chunk boundaries.
  template <typename Fn>
  int each_piece(int64_t from, int64_t to, Fn fn);

  File& journal_;
  const Journal& j_;
  File* files_[2];
  // Filled in by judge_length, and left 0 for a file the journal does not cover or that is
  // missing.
  int64_t length_[2] = {0, 0};  // as found
  // Set by restore for each file it changed, so sync flushes only those.
  bool written_[2] = {false, false};
  bool side_missing_ = false;  // the journal has side-file ranges, but there is no side file
  RollbackReport& report_;
};

template <typename Fn>
int Rollback::each_piece(int64_t from, int64_t to, Fn fn) {
  // Pieces end at multiples of kPiece, not at from plus kPiece: with kPiece P, from P-10 and to
  // 2P+5 give [P-10, P), [P, 2P) and [2P, 2P+5). A nonzero code from fn stops the walk.
  for (int64_t at = from; at < to;) {
    const int64_t end = std::min(to, (at / kPiece + 1) * kPiece);
    if (int rc = fn(at, end - at)) return rc;
    at = end;
  }
  return 0;
}

int Rollback::read_journal_bytes(int64_t at, char* buf, size_t n) {
  const int64_t k = journal_.read_at(at, buf, n);
  if (k < 0) return static_cast<int>(k);
  // A read returning fewer than n bytes means the journal holds less than its ranges point to, and
  // gives kUnknown.
  return static_cast<size_t>(k) == n ? 0 : kUnknown;
}

int Rollback::digest_at(const JournalRange& r, int64_t chunk, uint64_t* d) {
  // The journal keeps one 8-byte digest per chunk of a range, counted from the chunk that holds
  // r.pos, so chunk is that relative index.
  return read_journal_bytes(r.digests_at + chunk * 8, reinterpret_cast<char*>(d), 8);
}

int Rollback::judge() {
  for (int i = 0; i < 2; ++i) {
    // A negative before-length means the journal records no change to that file.
    if (j_.lengths.before[i] < 0) continue;
    bool used = i == 0;
    // The table file always counts as used; the side file counts only when some range names it.
    for (const JournalRange& r : j_.ranges) used = used || static_cast<int>(r.file) == i;
    if (!files_[i]) {
      if (used) {
        side_missing_ = true;
        moved_on("the side file is missing");
      }
      continue;
    }
    if (int rc = judge_length(i)) return rc;
  }
  for (const JournalRange& r : j_.ranges) {
    // Ranges of a missing side file are skipped, since judge already recorded why.
    if (!files_[static_cast<int>(r.file)]) continue;
    int rc = r.kind == RangeKind::overwrite ? judge_overwrite(r)
             : r.kind == RangeKind::cut     ? judge_cut(r)
                                            : judge_grow(r);
    if (rc) return rc;
  }
  return 0;
}

// A change that set the length leaves it anywhere from before to after (its writes and cuts
// go in order); one that did not leaves it to others.
int Rollback::judge_length(int i) {
  const int64_t cur = files_[i]->length();
  if (cur < 0) return static_cast<int>(cur);
  length_[i] = cur;
  const int64_t before = j_.lengths.before[i], after = j_.lengths.after[i];
  // With before 1000 and after 1500: a length of 1200 sets reached_table, 1000 sets nothing, and
  // 1600 or 900 sets moved_on.
  if (before == after) return 0;
  if (cur < std::min(before, after) || cur > std::max(before, after)) {
    moved_on(std::string(file_name(i)) + ": length " + std::to_string(cur) + ", not between " +
             std::to_string(before) + " (before the change) and " + std::to_string(after) +
             " (after it)");
  } else if (cur != before) {
    report_.reached_table = true;
  }
  return 0;
}

int Rollback::judge_overwrite(const JournalRange& r) {
  File& f = *files_[static_cast<int>(r.file)];
  const int64_t cur_len = length_[static_cast<int>(r.file)];
  std::string cur(kPiece, '\0'), old(kPiece, '\0');
  return each_piece(r.pos, r.pos + r.len, [&](int64_t pos, int64_t n) -> int {
    // Bytes at or past the length found count as absent, so such chunks match neither version.
    int64_t got = pos < cur_len ? f.read_at(pos, cur.data(), static_cast<size_t>(n)) : 0;
    if (got < 0) return static_cast<int>(got);
    if (int rc = read_journal_bytes(r.old_at + (pos - r.pos), old.data(), static_cast<size_t>(n))) {
      return rc;
    }
    for (int64_t at = pos; at < pos + n;) {
      // The first and last chunks of a range may be partial when r.pos or its end is not
      // chunk-aligned.
      const int64_t end = std::min(pos + n, (at / kJournalChunk + 1) * kJournalChunk);
      const size_t off = static_cast<size_t>(at - pos), len = static_cast<size_t>(end - at);
      // A chunk counts only when all its bytes were read.
      const bool present = end - pos <= got;
      // A chunk still holding its old bytes needs no digest read.
      if (present && std::memcmp(cur.data() + off, old.data() + off, len) == 0) {
        at = end;
        continue;
      }
      uint64_t want = 0;
      if (int rc = digest_at(r, at / kJournalChunk - r.pos / kJournalChunk, &want)) return rc;
      if (present && chunk_digest(cur.data() + off, len) == want) {
        report_.reached_table = true;
      } else {
        moved_on(std::string(file_name(static_cast<int>(r.file))) + ": bytes " +
                 std::to_string(at) + "-" + std::to_string(end) +
                 " hold neither their bytes from before the change nor the change's");
      }
      at = end;
    }
    return 0;
  });
}

// What is left of the cut part must be its old bytes.
int Rollback::judge_cut(const JournalRange& r) {
  File& f = *files_[static_cast<int>(r.file)];
  // Only the part of the cut range still inside the file is checked; bytes past the current length
  // are gone, as the cut left them.
  const int64_t present_end = std::min(length_[static_cast<int>(r.file)], r.pos + r.len);
  std::string cur(kPiece, '\0'), old(kPiece, '\0');
  return each_piece(r.pos, present_end, [&](int64_t pos, int64_t n) -> int {
    int64_t got = f.read_at(pos, cur.data(), static_cast<size_t>(n));
    if (got < 0) return static_cast<int>(got);
    if (int rc = read_journal_bytes(r.old_at + (pos - r.pos), old.data(), static_cast<size_t>(n))) {
      return rc;
    }
    // A short read also counts as a mismatch.
    if (got != n || std::memcmp(cur.data(), old.data(), static_cast<size_t>(n)) != 0) {
      moved_on(std::string(file_name(static_cast<int>(r.file))) + ": the bytes from " +
               std::to_string(pos) + " on are not those the change cut off");
    }
    return 0;
  });
}

// The part the file grew by holds the change's bytes, or 0 bytes where the system lengthened
// the file before its bytes arrived; a chunk only partly there is the edge of that growth.
int Rollback::judge_grow(const JournalRange& r) {
  File& f = *files_[static_cast<int>(r.file)];
  const int64_t present_end = std::min(length_[static_cast<int>(r.file)], r.pos + r.len);
  std::string cur(kPiece, '\0');
  return each_piece(r.pos, present_end, [&](int64_t pos, int64_t n) -> int {
    int64_t got = f.read_at(pos, cur.data(), static_cast<size_t>(n));
    if (got < 0) return static_cast<int>(got);
    // Only bytes actually read are checked; the grown part past the current length is simply
    // absent.
    for (int64_t at = pos; at < pos + got;) {
      const int64_t end = std::min(pos + n, (at / kJournalChunk + 1) * kJournalChunk);
      if (end > pos + got) break;  // the edge
      const size_t off = static_cast<size_t>(at - pos), len = static_cast<size_t>(end - at);
      uint64_t want = 0;
      if (int rc = digest_at(r, at / kJournalChunk - r.pos / kJournalChunk, &want)) return rc;
      // Zero bytes are accepted where the digest differs: the file was lengthened before the
      // change's bytes arrived.
      if (chunk_digest(cur.data() + off, len) != want && !all_zero(cur.data() + off, len)) {
        moved_on(std::string(file_name(static_cast<int>(r.file))) + ": bytes " +
                 std::to_string(at) + "-" + std::to_string(end) +
                 " past its old end are not the change's");
      }
      at = end;
    }
    return 0;
  });
}

// Writes the old bytes of a range wherever the file holds others (or none).
int Rollback::restore_old_bytes(const JournalRange& r) {
  const int i = static_cast<int>(r.file);
  File& f = *files_[i];
  std::string cur(kPiece, '\0'), old(kPiece, '\0');
  return each_piece(r.pos, r.pos + r.len, [&](int64_t pos, int64_t n) -> int {
    const size_t len = static_cast<size_t>(n);
    int64_t got = f.read_at(pos, cur.data(), len);
    if (got < 0) return static_cast<int>(got);
    if (int rc = read_journal_bytes(r.old_at + (pos - r.pos), old.data(), len)) return rc;
    // A piece already holding its old bytes is not rewritten, so a second rollback writes nothing.
    if (got == n && std::memcmp(cur.data(), old.data(), len) == 0) return 0;
    const int64_t put = f.write_at(pos, old.data(), len);
    if (put < 0) return static_cast<int>(put);
    // A short write gives kDiskFull.
    if (put != n) return kDiskFull;
    written_[i] = true;
    report_.restored_bytes[i] += n;
    return 0;
  });
}

int Rollback::restore(bool forced) {
  // First pass: a file found shorter than its old length is set back to that length, unless a cut
  // range of that file exists, whose old bytes the second pass writes back instead.
  for (int i = 0; i < 2; ++i) {
    if (!files_[i] || j_.lengths.before[i] < 0) continue;
    const int64_t before = j_.lengths.before[i];
    bool sets_length = j_.lengths.after[i] != before;
    // Forced, the old length comes back too when others changed it.
    if ((sets_length || forced) && length_[i] < before) {
      bool cut = false;
      for (const JournalRange& r : j_.ranges) {
        cut = cut || (static_cast<int>(r.file) == i && r.kind == RangeKind::cut);
      }
      if (!cut) {
        if (int rc = files_[i]->truncate(before)) return rc;
        written_[i] = true;
      }
    }
  }
  for (const JournalRange& r : j_.ranges) {
    // Grow ranges carry no old bytes; the third pass removes them by setting the file back to its
    // old length.
    if (!files_[static_cast<int>(r.file)] || r.kind == RangeKind::grow) continue;
    if (int rc = restore_old_bytes(r)) return rc;
  }
  for (int i = 0; i < 2; ++i) {
    if (!files_[i] || j_.lengths.before[i] < 0) continue;
    const int64_t before = j_.lengths.before[i];
    const bool sets_length = j_.lengths.after[i] != before;
    // Read afresh, because the first two passes may have changed the length.
    const int64_t cur = files_[i]->length();
    if (cur < 0) return static_cast<int>(cur);
    if ((sets_length || forced) && cur > before) {
      if (int rc = files_[i]->truncate(before)) return rc;
      written_[i] = true;
    }
  }
  return 0;
}

int Rollback::sync() {
  for (int i = 0; i < 2; ++i) {
    if (written_[i]) {
      if (int rc = files_[i]->sync()) return rc;
    }
  }
  return 0;
}

int remove_journal(FileSystem& fs, const std::string& path, RollbackReport* report) {
  int rc = fs.remove(path);
  // A journal that is already gone counts as removed, so rolling back again succeeds.
  if (rc == kFileNotFound) rc = 0;
  report->removed = rc == 0;
  return rc;
}

}  // namespace

int roll_back(FileSystem& fs, const std::string& journal_path, File& table, File* side,
              RollbackMode mode, RollbackReport* report) {
  *report = {};
  std::unique_ptr<File> jf;
  int rc = fs.open(journal_path, OpenMode::read_only, ShareMode::deny_none, &jf);
  // No journal means nothing to do, and the report stays empty.
  if (rc == kFileNotFound) return 0;
  if (rc != 0) return rc;
  Journal j;
  bool complete = false;
  if ((rc = read_journal(*jf, &j, &complete)) != 0) return rc;
  if (!complete) {
    // Cut off before its change touched the table: nothing to put back.
    report->journal = RollbackReport::Journal::incomplete;
    jf.reset();
    return mode == RollbackMode::inspect ? 0 : remove_journal(fs, journal_path, report);
  }
  report->journal = RollbackReport::Journal::complete;
  Rollback rollback(*jf, j, &table, side, report);
  if ((rc = rollback.judge()) != 0) return rc;
  if (mode == RollbackMode::inspect) {
    // Inspect mode only reports: kHotJournal when the change reached the table or the table moved
    // on.
    return report->reached_table || report->moved_on ? kHotJournal : 0;
  }
  // Forced mode goes on even when the table moved on.
  if (report->moved_on && mode == RollbackMode::automatic) return kTableMovedOn;
  if (rollback.side_missing()) return kSideFileUnreadable;  // nothing to put its bytes back in
  if ((rc = rollback.restore(mode == RollbackMode::forced)) != 0) return rc;
  // The journal is removed only after the restored files are synced, so a crash before then leaves
  // it for another run.
  if ((rc = rollback.sync()) != 0) return rc;
  report->rolled_back = true;
  jf.reset();  // Windows removes no file still open
  return remove_journal(fs, journal_path, report);
}

}  // namespace storage

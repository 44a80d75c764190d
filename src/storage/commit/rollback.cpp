#include "storage/commit/rollback.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "storage/commit/roll_forward.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/files/pending_file.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 128 * kJournalChunk;

const char* file_name(int i) {
  return i == 0 ? "table file" : "side file";
}

bool all_zero(const char* p, size_t n) {
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// A chunk the rollback writes its old bytes back into, and when: chunks go back in the reverse
// of the order the change wrote them.
struct Restore {
  int file;
  int64_t pos, len, old_at;
  int64_t key;
};

class Judge {
 public:
  // `forward`: also plan how the journal's steps finish the change (a version-3 journal).
  Judge(File& journal, const Journal& j, File* files[2], RollbackReport& report,
        const FailedWrite& failed = {}, bool forward = false)
      : journal_(journal), j_(j), files_{files[0], files[1]}, report_(report), failed_(failed) {
    if (forward) planner_.emplace(journal, j);
  }

  // 0 with the verdict in the report (and the journal marked bad when it names lengths the
  // files cannot have, or steps that do not lead to its versions), or a read's code.
  int run();

  std::vector<Restore> restores;  // every chunk the change reached, when it may go back
  std::vector<RedoPiece> redo;    // forward: the steps' bytes that finish the change
  bool skipped = false;           // a chunk of the change another program changed since
  int64_t length[2] = {-1, -1};   // as found
  bool sets_length[2] = {false, false};
  bool bad = false;

 private:
  void other(std::string why) {
    if (!any_other_) report_.why = std::move(why);
    any_other_ = true;
  }
  int judge_lengths();
  // The lengths the journal's cuts and growth reach from the length before, without a gap.
  void explained_span(int i, int64_t* lowest, int64_t* highest) const;
  int judge_range(const JournalRange& r);
  int read_journal_bytes(int64_t at, char* buf, size_t n);
  // Hands a chunk of the change, in the state found, to the planner.
  int plan_chunk(const JournalRange& r, int64_t at, int64_t end, const char* cur, int64_t got,
                 int64_t state, bool exact, const std::vector<ChunkVersion>& v);

  File& journal_;
  const Journal& j_;
  File* files_[2];
  RollbackReport& report_;
  FailedWrite failed_;
  std::optional<RedoPlanner> planner_;
  bool any_other_ = false;
  bool all_before_ = true, all_after_ = true;
};

int Judge::read_journal_bytes(int64_t at, char* buf, size_t n) {
  const int64_t k = journal_.read_at(at, buf, n);
  if (k < 0) return static_cast<int>(k);
  return static_cast<size_t>(k) == n ? 0 : kUnknown;
}

int Judge::judge_lengths() {
  const JournalLengths& l = j_.lengths;
  for (int i = 0; i < 2; ++i) {
    if (l.before[i] < 0) continue;
    if (!files_[i]) {
      other(std::string(file_name(i)) + " is missing");
      continue;
    }
    const int64_t cur = files_[i]->length();
    if (cur < 0) return static_cast<int>(cur);
    length[i] = cur;
    // A length is on the change's way only where its own steps explain it: below the length
    // before, the cuts whose old bytes it holds; above it, the growth its steps write. Else a
    // rollback could cut what no step of ours ever wrote, or grow what it cannot fill.
    int64_t lowest = l.before[i], highest = l.before[i];
    explained_span(i, &lowest, &highest);
    if (l.low[i] < lowest || l.high[i] > highest) {
      bad = true;
      report_.why = std::string(file_name(i)) + " lengths " + std::to_string(l.low[i]) + "-" +
                    std::to_string(l.high[i]) + " named, but its steps explain only " +
                    std::to_string(lowest) + "-" + std::to_string(highest);
      return 0;
    }
    // A change grows a file by at most what one change may hold; what it cuts is in the
    // journal itself.
    if (l.high[i] > cur + PendingFile::kMaxHeld + j_.size) {
      bad = true;
      report_.why = std::string(file_name(i)) + " length " + std::to_string(l.high[i]) +
                    " named, but the file has " + std::to_string(cur) + " bytes";
      return 0;
    }
    sets_length[i] =
        l.before[i] != l.after[i] || l.low[i] != l.before[i] || l.high[i] != l.before[i];
    if (!sets_length[i]) {
      if (cur != l.before[i]) {
        other(std::string(file_name(i)) + ": length " + std::to_string(cur) + ", not " +
              std::to_string(l.before[i]) + " as the change left it");
      }
      continue;
    }
    if (cur < l.low[i] || cur > l.high[i]) {
      other(std::string(file_name(i)) + ": length " + std::to_string(cur) +
            ", which the change never gave it");
    }
    all_before_ = all_before_ && cur == l.before[i];
    all_after_ = all_after_ && cur == l.after[i];
  }
  return 0;
}

void Judge::explained_span(int i, int64_t* lowest, int64_t* highest) const {
  std::vector<std::pair<int64_t, int64_t>> cuts, grows;
  for (const JournalRange& r : j_.ranges) {
    if (static_cast<int>(r.file) != i) continue;
    if (r.kind == RangeKind::cut) cuts.push_back({r.pos, r.pos + r.len});
    if (r.kind == RangeKind::grow) grows.push_back({r.pos, r.pos + r.len});
  }
  // Cuts downwards from the length before, growth upwards from it, each without a gap.
  std::sort(cuts.begin(), cuts.end(), std::greater<>());
  for (const auto& [from, to] : cuts) {
    if (to >= *lowest) *lowest = std::min(*lowest, from);
  }
  std::sort(grows.begin(), grows.end());
  for (const auto& [from, to] : grows) {
    if (from <= *highest) *highest = std::max(*highest, to);
  }
}

int Judge::judge_range(const JournalRange& r) {
  const int i = static_cast<int>(r.file);
  File* f = files_[i];
  if (!f) return 0;  // reported with the lengths
  const int64_t cur_len = length[i];
  VersionReader versions(journal_, r);
  std::vector<ChunkVersion> v;
  std::string cur(kPiece, '\0'), old(kPiece, '\0');
  for (int64_t piece = r.pos; piece < r.pos + r.len;) {
    const int64_t piece_end = std::min(r.pos + r.len, (piece / kPiece + 1) * kPiece);
    const size_t n = static_cast<size_t>(piece_end - piece);
    int64_t got = 0;
    if (piece < cur_len) {
      got = f->read_at(piece, cur.data(), n);
      if (got < 0) return static_cast<int>(got);
    }
    if (r.old_at >= 0) {
      if (int rc = read_journal_bytes(r.old_at + (piece - r.pos), old.data(), n)) return rc;
    }
    for (int64_t at = piece; at < piece_end;) {
      const int64_t end = std::min(piece_end, (at / kJournalChunk + 1) * kJournalChunk);
      const size_t off = static_cast<size_t>(at - piece), len = static_cast<size_t>(end - at);
      if (int rc = versions.next(&v)) return rc;
      if (r.kind == RangeKind::grow && v.empty()) {
        // Growth no step writes explains no length.
        bad = true;
        report_.why = std::string(file_name(i)) + ": bytes " + std::to_string(at) +
                      " on are named grown, but no step writes them";
        return 0;
      }
      const bool present = end - piece <= got;
      const bool absent = at - piece >= got;
      const bool written = !v.empty() || r.kind == RangeKind::cut;
      const uint64_t d = present ? chunk_digest(cur.data() + off, len) : 0;
      // Which of the change's states the chunk is in.
      bool was = false, is_final = false, ours = false;
      int64_t key = 0;
      const ChunkVersion* held = nullptr;
      for (const ChunkVersion& c : v) {
        if (present && c.digest == d) held = &c;
      }
      switch (r.kind) {
        case RangeKind::overwrite:
          was = present && std::memcmp(cur.data() + off, old.data() + off, len) == 0;
          is_final = v.empty() ? was : present && d == v.back().digest;
          break;
        case RangeKind::cut:
          // Gone is the change's; part of it is the edge of the cut, if what is left is old.
          was = present && std::memcmp(cur.data() + off, old.data() + off, len) == 0;
          is_final = absent;
          if (absent) {
            ours = true;
            key = r.cut_step;
          } else if (!present) {
            ours = std::memcmp(cur.data() + off, old.data() + off,
                               static_cast<size_t>(got - static_cast<int64_t>(off))) == 0;
            key = r.cut_step;
          }
          break;
        case RangeKind::grow:
          // Not there yet is old; 0 bytes, or only part of the chunk, the edge of a growth
          // whose bytes a lost cache did not keep.
          was = absent || (present && all_zero(cur.data() + off, len)) || (!present && !absent);
          is_final = present && !v.empty() && d == v.back().digest;
          break;
      }
      if (held) {
        ours = true;
        key = held->step;
      }
      if (planner_ && (was || held) && !(r.kind == RangeKind::cut && !present)) {
        // The state the chunk holds: a version of the change's (the latest that matches), or
        // not yet reached; growth not yet written, or cut off in part, is told loosely.
        const bool exact = held || present || absent;
        const int64_t state = held ? static_cast<int64_t>(held->step) : -1;
        if (int rc = plan_chunk(
                r, at, end, cur.data() + off,
                present ? end - at : std::max<int64_t>(0, got - static_cast<int64_t>(off)), state,
                exact, v)) {
          return rc;
        }
        if (bad) return 0;
      }
      // Part of our own failed write.
      if (!was && !ours && r.old_at >= 0 && static_cast<int>(r.file) == failed_.file &&
          at < failed_.pos + failed_.len && failed_.pos < end) {
        ours = true;
        key = INT64_MAX;
      }
      if (!was && !ours) {
        other(std::string(file_name(i)) + ": bytes " + std::to_string(at) + "-" +
              std::to_string(end) +
              " hold neither their bytes from before the change nor any "
              "the change wrote there");
        if (written) skipped = true;
      }
      if (written) {
        all_before_ = all_before_ && was;
        all_after_ = all_after_ && is_final;
        if (!was && ours && r.old_at >= 0) {
          restores.push_back({i, at, end - at, r.old_at + (at - r.pos), key});
        }
      }
      at = end;
    }
    piece = piece_end;
  }
  return 0;
}

int Judge::plan_chunk(const JournalRange& r, int64_t at, int64_t end, const char* cur, int64_t got,
                      int64_t state, bool exact, const std::vector<ChunkVersion>& v) {
  std::string bytes(static_cast<size_t>(end - at), '\0');
  std::memcpy(bytes.data(), cur, static_cast<size_t>(std::min(got, end - at)));
  std::string why;
  bool journal_bad = false;
  if (int rc = planner_->chunk(static_cast<int>(r.file), at, std::move(bytes), state, exact, v,
                               &why, &journal_bad)) {
    return rc;
  }
  if (journal_bad) {
    bad = true;
    report_.why = why;
  } else if (!why.empty()) {
    other(why);
  }
  return 0;
}

int Judge::run() {
  if (int rc = judge_lengths()) return rc;
  if (bad) return 0;
  for (const JournalRange& r : j_.ranges) {
    if (int rc = judge_range(r)) return rc;
    if (bad) return 0;
  }
  using V = RollbackReport::Verdict;
  if (planner_ && !all_before_ && !all_after_ && !any_other_ && files_[0]) {
    std::string why;
    if (int rc = planner_->plan_tail(*files_[0], &why)) return rc;
    if (!why.empty()) other(why);
  }
  if (all_before_) {
    report_.verdict = V::before;
  } else if (all_after_) {
    report_.verdict = V::after;
  } else {
    report_.verdict = any_other_ ? V::moved_on : V::partial;
  }
  if (planner_) redo = planner_->take_pieces();
  // The table header's count goes back first when the change grew the table (the appended
  // record is then no one's), last when it shrank it (the records come back first).
  const JournalLengths& l = j_.lengths;
  for (Restore& r : restores) {
    if (r.file == 0 && r.pos < kJournalChunk && l.after[0] != l.before[0]) {
      r.key = l.after[0] > l.before[0] ? INT64_MAX : INT64_MIN;
    }
  }
  std::stable_sort(restores.begin(), restores.end(), [](const Restore& a, const Restore& b) {
    return a.key != b.key ? a.key > b.key : (a.file != b.file ? a.file < b.file : a.pos < b.pos);
  });
  // Neighbours that go back at the same moment go back in one write.
  std::vector<Restore> joined;
  for (const Restore& r : restores) {
    if (!joined.empty()) {
      Restore& last = joined.back();
      if (last.key == r.key && last.file == r.file && last.pos + last.len == r.pos &&
          last.old_at + last.len == r.old_at && last.len < kPiece) {
        last.len += r.len;
        continue;
      }
    }
    joined.push_back(r);
  }
  restores = std::move(joined);
  return 0;
}

// A table that the change shrank (a pack) goes back in one write, from its header's count to
// its old end, after the side file: a pack moved its records in writes that each left the
// table sound, and putting them back piece by piece would show a record twice, or nowhere,
// to another program that opens the table after a crash in the middle of the rollback.
int write_table_at_once(File& journal, const std::vector<const Restore*>& pieces, File& table,
                        RollbackReport* report) {
  int64_t lo = INT64_MAX, hi = 0;
  for (const Restore* r : pieces) {
    lo = std::min(lo, r->pos);
    hi = std::max(hi, r->pos + r->len);
  }
  std::string buf(static_cast<size_t>(hi - lo), '\0');
  // Between the pieces the bytes are as they were before the change already.
  const int64_t got = table.read_at(lo, buf.data(), buf.size());
  if (got < 0) return static_cast<int>(got);
  for (const Restore* r : pieces) {
    const int64_t k =
        journal.read_at(r->old_at, buf.data() + (r->pos - lo), static_cast<size_t>(r->len));
    if (k < 0) return static_cast<int>(k);
    if (k != r->len) return kUnknown;
    report->restored_bytes[0] += r->len;
  }
  const int64_t put = table.write_at(lo, buf.data(), buf.size());
  if (put < 0) return static_cast<int>(put);
  return put == hi - lo ? 0 : kDiskFull;
}

int write_back(File& journal, const Judge& judge, const JournalLengths& l, File* files[2],
               RollbackReport* report) {
  bool written[2] = {false, false};
  std::string buf;
  std::vector<const Restore*> table_at_once;
  int64_t span_lo = INT64_MAX, span_hi = 0;
  if (l.after[0] < l.before[0]) {
    for (const Restore& r : judge.restores) {
      if (r.file != 0) continue;
      table_at_once.push_back(&r);
      span_lo = std::min(span_lo, r.pos);
      span_hi = std::max(span_hi, r.pos + r.len);
    }
    // Past what one change may hold, it goes back piece by piece.
    if (span_hi - span_lo > PendingFile::kMaxHeld) table_at_once.clear();
  }
  for (const Restore& r : judge.restores) {
    if (!table_at_once.empty() && r.file == 0) continue;
    buf.resize(static_cast<size_t>(r.len));
    const int64_t k = journal.read_at(r.old_at, buf.data(), buf.size());
    if (k < 0) return static_cast<int>(k);
    if (k != r.len) return kUnknown;
    const int64_t put = files[r.file]->write_at(r.pos, buf.data(), buf.size());
    if (put < 0) return static_cast<int>(put);
    if (put != r.len) return kDiskFull;
    written[r.file] = true;
    report->restored_bytes[r.file] += r.len;
  }
  if (!table_at_once.empty()) {
    if (int rc = write_table_at_once(journal, table_at_once, *files[0], report)) return rc;
    written[0] = true;
  }
  for (int i = 0; i < 2; ++i) {
    if (!files[i] || l.before[i] < 0 || !judge.sets_length[i]) continue;
    const int64_t cur = files[i]->length();
    if (cur < 0) return static_cast<int>(cur);
    // Never below what another program appended: only a length on the change's way goes back.
    if (cur != l.before[i] && cur >= l.low[i] && cur <= l.high[i]) {
      if (int rc = files[i]->truncate(l.before[i])) return rc;
      written[i] = true;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (written[i]) {
      if (int rc = files[i]->sync()) return rc;
    }
  }
  return 0;
}

// A journal that cannot be removed (a folder we may not write in) stays, judged again by the
// next open; that blocks nothing.
int remove_journal(FileSystem& fs, const std::string& path, RollbackReport* report) {
  const int rc = fs.remove(path);
  report->removed = rc == 0 || rc == kFileNotFound;
  return 0;
}

// Moves the journal out of the way under a name that says it was not obeyed, after the ones
// set aside before; of them all only the newest few stay, under the first names in their
// order. A folder that does not let it move keeps it where it is; that blocks nothing.
void set_aside(FileSystem& fs, const TableFiles& f, RollbackReport* report) {
  std::vector<int> taken;
  for (int n = 1; n <= kSetAsideNames; ++n)
    if (fs.exists(set_aside_journal_path(f.table_path, n)) == 1) taken.push_back(n);
  const int n = taken.empty() ? 1 : taken.back() + 1;
  if (fs.rename(f.journal_path, set_aside_journal_path(f.table_path, n)) != 0) return;
  taken.push_back(n);
  const size_t dropped = taken.size() > kSetAsideKept ? taken.size() - kSetAsideKept : 0;
  for (size_t i = 0; i < dropped; ++i)
    (void)fs.remove(set_aside_journal_path(f.table_path, taken[i]));
  int next = 1;
  for (size_t i = dropped; i < taken.size(); ++i, ++next) {
    // Renamed upwards from the first, a name is free when its turn comes, unless a removal
    // failed: then this one keeps its own.
    if (taken[i] != next && fs.rename(set_aside_journal_path(f.table_path, taken[i]),
                                      set_aside_journal_path(f.table_path, next)) != 0) {
      next = taken[i];
    }
  }
  report->set_aside = set_aside_journal_path(f.table_path, next - 1);
}

// Reads the journal at f.journal_path: 0 with *out and the report's journal state; the
// journal file stays open in *jf.
int load(FileSystem& fs, const TableFiles& f, std::unique_ptr<File>* jf, Journal* out,
         RollbackReport* report) {
  int rc = fs.open(f.journal_path, OpenMode::read_only, ShareMode::deny_none, jf);
  if (rc == kFileNotFound) return 0;
  if (rc != 0) return rc;
  JournalState state;
  if ((rc = read_journal(**jf, out, &state, &report->why)) != 0) return rc;
  using J = RollbackReport::Journal;
  report->journal = state == JournalState::complete ? J::complete
                    : state == JournalState::bad    ? J::bad
                                                    : J::cut_off;
  report->subjects = out->subjects;
  return 0;
}

}  // namespace

int roll_back(FileSystem& fs, const TableFiles& f, JournalAction action, RollbackReport* report,
              const FailedWrite& failed) {
  *report = {};
  std::unique_ptr<File> jf;
  Journal j;
  if (int rc = load(fs, f, &jf, &j, report)) return rc;
  using J = RollbackReport::Journal;
  using V = RollbackReport::Verdict;
  if (report->journal == J::none) return 0;
  if (report->journal == J::cut_off) {
    // Cut off while it was written, before the change touched the table: nothing to put back.
    jf.reset();  // Windows removes no file still open
    return action == JournalAction::inspect ? 0 : remove_journal(fs, f.journal_path, report);
  }
  File* files[2] = {f.table, f.side};
  // After a crash a version-3 journal's change is finished; a failed commit of a program
  // still running is put back, as it was told.
  const bool forward = action != JournalAction::undo && j.rolls_forward();
  report->rolls_forward = forward;
  Judge judge(*jf, j, files, *report, action == JournalAction::undo ? failed : FailedWrite{},
              forward);
  if (report->journal == J::complete) {
    if (int rc = judge.run()) return rc;
    if (judge.bad) report->journal = J::bad;
  }
  if (action == JournalAction::inspect) return 0;
  if (report->journal == J::bad) {
    jf.reset();
    set_aside(fs, f, report);
    return 0;
  }
  bool whole = true;
  switch (report->verdict) {
    case V::before:
      break;
    case V::after:
      // A failed commit whose every write was made (a sync failed) still goes back.
      if (action != JournalAction::undo) break;
      [[fallthrough]];
    case V::partial:
    case V::moved_on:
      if (report->verdict == V::moved_on) {
        if (action == JournalAction::recover) {
          jf.reset();
          set_aside(fs, f, report);
          return 0;
        }
        // Undoing a failed commit of ours: its own chunks go back, others' stay.
        whole = !judge.skipped;
      }
      if (forward && report->verdict == V::partial) {
        if (int rc = redo(*jf, j, judge.redo, files, report->finished_bytes)) return rc;
        report->rolled_forward = true;
        break;
      }
      if (int rc = write_back(*jf, judge, j.lengths, files, report)) return rc;
      report->rolled_back = true;
      break;
    case V::none:
      return kUnknown;
  }
  jf.reset();
  if (!whole) {
    set_aside(fs, f, report);
    return 0;
  }
  return remove_journal(fs, f.journal_path, report);
}

namespace {

class RecoveredFile final : public FileWrapper {
 public:
  RecoveredFile(std::unique_ptr<File> raw, std::shared_ptr<File> journal,
                std::vector<RecoveredView::Piece> pieces, int64_t length)
      : FileWrapper(std::move(raw)),
        journal_(std::move(journal)),
        pieces_(std::move(pieces)),
        length_(length) {}

  int64_t read_at(int64_t pos, void* buf, size_t n) override {
    if (pos < 0) return kSeekFailed;
    if (pos >= length_ || n == 0) return 0;
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), length_ - pos));
    char* out = static_cast<char*>(buf);
    std::memset(out, 0, want);
    const int64_t got = inner().read_at(pos, out, want);
    if (got < 0) return got;
    const int64_t end = pos + static_cast<int64_t>(want);
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), pos,
                               [](int64_t p, const RecoveredView::Piece& x) { return p < x.pos; });
    if (it != pieces_.begin()) --it;
    for (; it != pieces_.end() && it->pos < end; ++it) {
      const int64_t from = std::max(pos, it->pos), to = std::min(end, it->pos + it->len);
      if (from >= to) continue;
      const int64_t k = journal_->read_at(it->at + (from - it->pos), out + (from - pos),
                                          static_cast<size_t>(to - from));
      if (k < 0) return k;
      if (k != to - from) return kUnknown;
    }
    return static_cast<int64_t>(want);
  }
  int64_t write_at(int64_t, const void*, size_t) override { return kAccessDenied; }
  int truncate(int64_t) override { return kAccessDenied; }
  int64_t length() override { return length_; }
  int sync() override { return 0; }

 private:
  std::shared_ptr<File> journal_;
  std::vector<RecoveredView::Piece> pieces_;
  int64_t length_;
};

}  // namespace

std::unique_ptr<File> RecoveredView::wrap(int file, std::unique_ptr<File> raw) const {
  if (!journal || length[file] < 0) return raw;
  return std::make_unique<RecoveredFile>(std::move(raw), journal, pieces[file], length[file]);
}

int view_recovered(FileSystem& fs, const TableFiles& f, RollbackReport* report,
                   RecoveredView* view) {
  *report = {};
  *view = {};
  std::unique_ptr<File> jf;
  Journal j;
  if (int rc = load(fs, f, &jf, &j, report)) return rc;
  if (report->journal != RollbackReport::Journal::complete) return 0;
  File* files[2] = {f.table, f.side};
  const bool forward = j.rolls_forward();
  report->rolls_forward = forward;
  Judge judge(*jf, j, files, *report, {}, forward);
  if (int rc = judge.run()) return rc;
  if (judge.bad) {
    report->journal = RollbackReport::Journal::bad;
    return 0;
  }
  if (report->verdict != RollbackReport::Verdict::partial) return 0;
  view->finished = forward;
  for (int i = 0; i < 2; ++i) {
    if (forward) {
      for (const ViewPiece& p : flatten(judge.redo, i))
        view->pieces[i].push_back({p.pos, p.len, p.at});
    } else {
      for (const Restore& r : judge.restores) {
        if (r.file == i) view->pieces[i].push_back({r.pos, r.len, r.old_at});
      }
      std::sort(view->pieces[i].begin(), view->pieces[i].end(),
                [](const RecoveredView::Piece& a, const RecoveredView::Piece& b) {
                  return a.pos < b.pos;
                });
    }
    if (files[i] && j.lengths.before[i] >= 0) {
      const int64_t ends = forward ? j.lengths.after[i] : j.lengths.before[i];
      view->length[i] = judge.sets_length[i] ? ends : judge.length[i];
    }
  }
  view->journal = std::move(jf);
  return 0;
}

}  // namespace storage

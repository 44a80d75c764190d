#include "storage/change.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/error.h"
#include "storage/journal.h"
#include "storage/recovery.h"
#include "storage/rollback.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 65536;

// Where a tail writer's bytes go: writes only, in order.
class TailSink : public File {
 public:
  int64_t read_at(int64_t, void*, size_t) override { return kUnknown; }
  int64_t length() override { return kUnknown; }
  int truncate(int64_t) override { return kUnknown; }
  int sync() override { return kUnknown; }
  int lock(int64_t, int64_t) override { return kUnknown; }
  int unlock(int64_t, int64_t) override { return kUnknown; }
};

// Takes a tail into chunk digests.
class DigestSink final : public TailSink {
 public:
  explicit DigestSink(int64_t start) : at_(start), digests_(start) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    if (pos != at_) return kUnknown;
    digests_.feed(static_cast<const char*>(buf), n);
    at_ += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }

  int64_t end() const { return at_; }
  std::vector<uint64_t> finish() { return digests_.finish(); }

 private:
  int64_t at_;
  ChunkDigests digests_;
};

// Hands a tail on to the file in writes that end on chunk boundaries (but for the last), so
// no chunk is ever half old and half new: the unit a rollback judges by is the unit written.
class ChunkedWriter final : public TailSink {
 public:
  ChunkedWriter(File& out, int64_t start) : out_(out), at_(start) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    if (pos != at_ + static_cast<int64_t>(held_.size())) return kUnknown;
    held_.append(static_cast<const char*>(buf), n);
    const int64_t end = at_ + static_cast<int64_t>(held_.size());
    const int64_t whole = end / kJournalChunk * kJournalChunk - at_;
    if (whole > 0) {
      if (int rc = put(static_cast<size_t>(whole))) return rc;
    }
    return static_cast<int64_t>(n);
  }
  int flush() { return held_.empty() ? 0 : put(held_.size()); }

 private:
  int put(size_t n) {
    int rc = write_exact(out_, at_, held_.data(), n, kDiskFull);
    if (rc != 0) return rc;
    held_.erase(0, n);
    at_ += static_cast<int64_t>(n);
    return 0;
  }

  File& out_;
  int64_t at_;
  std::string held_;
};

}  // namespace

// What the change does to one of the two files.
struct Change::FilePlan {
  PendingFile* pending = nullptr;  // none: the table has no such file
  int64_t before = -1, after = -1;
  std::vector<PendingFile::Range> ranges;
  bool changed() const { return !ranges.empty() || before != after; }
  File& raw() const { return pending->inner(); }
  NewBytes fresh() const {
    return [p = pending](int64_t pos, char* buf, size_t n) {
      std::memset(buf, 0, n);
      p->copy_new(pos, buf, n);
    };
  }
};

Change::Change(Table& t) : t_(t) {
  t_.table_pending->hold();
  if (t_.side_pending) t_.side_pending->hold();
  t_.locks->keep_releases();
}

Change::~Change() {
  if (open_) finish();
}

void Change::finish() {
  t_.table_pending->discard();
  if (t_.side_pending) t_.side_pending->discard();
  t_.locks->release_kept();
  open_ = false;
}

void Change::rewrite_table_tail(int64_t start, int64_t length, TailWriter write) {
  tail_start_ = start;
  tail_length_ = length;
  tail_ = std::move(write);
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

int Change::plan(FilePlan plans[2]) {
  PendingFile* files[2] = {t_.table_pending, t_.side_pending};
  for (int i = 0; i < 2; ++i) {
    FilePlan& p = plans[i];
    if (!files[i]) continue;
    p.pending = files[i];
    p.before = p.raw().length();
    if (p.before < 0) return static_cast<int>(p.before);
    p.ranges = p.pending->ranges(p.before);
    p.after = p.pending->final_length(p.before);
  }
  if (tail_) {
    // Only a pack rewrites a tail: it shortens the file, and its other writes lie before it.
    FilePlan& p = plans[0];
    for (const auto& r : p.ranges) {
      if (r.pos + r.len > tail_start_) return kUnknown;
    }
    if (tail_start_ > tail_length_ || tail_length_ > p.before) return kUnknown;
    p.after = tail_length_;
  }
  return 0;
}

int Change::create_journal(std::unique_ptr<File>* out) {
  FileSystem& fs = *t_.fs;
  const uint32_t first = fs.tick_count();
  const int wait = lock_wait_ms() == -1 ? -1 : std::max(lock_wait_ms(), kJournalWaitMs);
  for (;;) {
    int rc = fs.create(t_.journal_path, out);
    if (rc != kAccessDenied) return rc;
    // Refused for another reason than the name being taken (a folder we may not write in).
    const int there = fs.exists(t_.journal_path);
    if (there <= 0) return there < 0 ? there : rc;
    // The name is taken: another program's change is committing (it holds some byte of the
    // table until it is done), or a crash cut one off since this change began, which may
    // then have read its bytes: put it back and fail, to be tried again.
    rc = t_.locks->lock_table();
    if (rc == 0) {
      RollbackReport report;
      rc = roll_back_table(t_, RollbackMode::automatic, &report);
      t_.locks->unlock_table();
      return rc != 0 ? rc : kLockViolation;
    }
    if (!is_lock_conflict(rc)) return rc;
    if (wait != -1 && fs.tick_count() - first > static_cast<uint32_t>(wait)) return rc;
    fs.sleep_ms(20 + static_cast<int>(fs.tick_count() % 20));
  }
}

int Change::write_journal(FilePlan plans[2]) {
  int rc = create_journal(&journal_);
  if (rc != 0) return rc;
  journal_made_ = true;
  JournalLengths lengths;
  for (int i = 0; i < 2; ++i) {
    lengths.before[i] = plans[i].before;
    lengths.after[i] = plans[i].after;
  }
  JournalWriter w(*journal_);
  rc = w.header(lengths);
  for (int i = 0; i < 2 && rc == 0; ++i) {
    const FilePlan& p = plans[i];
    if (!p.pending) continue;
    const auto file = static_cast<JournalFile>(i);
    for (const auto& r : p.ranges) {
      rc = r.pos >= p.before ? w.grow(file, r.pos, r.len, p.fresh())
                             : w.overwrite(file, r.pos, r.len, p.raw(), p.fresh());
      if (rc != 0) break;
    }
    if (rc == 0 && i == 0 && tail_ && tail_length_ > tail_start_) {
      EncipheredFile out(std::make_unique<DigestSink>(tail_start_), *t_.file);
      rc = tail_(out);
      auto* written = static_cast<DigestSink*>(&out.inner());
      if (rc == 0 && written->end() != tail_length_) rc = kUnknown;
      if (rc == 0) {
        rc = w.overwrite(file, tail_start_, tail_length_ - tail_start_, p.raw(), written->finish());
      }
    }
    if (rc == 0 && p.after < p.before) rc = w.cut(file, p.after, p.before - p.after, p.raw());
  }
  if (rc == 0) rc = w.finish();
  if (rc == 0) rc = journal_->sync();
  // Its name too must survive, or a crash could leave changed files and no journal.
  if (rc == 0) rc = t_.fs->sync_folder(t_.journal_path);
  return rc;
}

int Change::apply(FilePlan plans[2]) {
  std::string piece(static_cast<size_t>(kPiece), '\0');
  // The side file first, so a chain is whole before a record names it.
  for (int i : {1, 0}) {
    const FilePlan& p = plans[i];
    if (!p.pending) continue;
    const NewBytes fresh = p.fresh();
    for (const auto& r : p.ranges) {
      for (int64_t at = r.pos; at < r.pos + r.len;) {
        // Pieces end on chunk boundaries: see ChunkedWriter.
        const int64_t end = std::min(r.pos + r.len, (at + kPiece) / kJournalChunk * kJournalChunk);
        const size_t n = static_cast<size_t>(end - at);
        fresh(at, piece.data(), n);
        const int64_t k = p.raw().write_at(at, piece.data(), n);
        if (k < 0) return static_cast<int>(k);
        if (static_cast<size_t>(k) != n) return kDiskFull;
        at += static_cast<int64_t>(n);
      }
    }
    p.pending->discard();
    if (i == 0 && tail_) {
      // Enciphered as the table's own writes, and read back through its file as it goes.
      auto chunked = std::make_unique<ChunkedWriter>(p.raw(), tail_start_);
      ChunkedWriter& writer = *chunked;
      EncipheredFile out(std::move(chunked), *t_.file);
      int rc = tail_(out);
      if (rc == 0) rc = writer.flush();
      if (rc != 0) return rc;
    }
    if (p.after != p.before) {
      if (int rc = p.raw().truncate(p.after)) return rc;
    }
  }
  return 0;
}

int Change::sync_files(FilePlan plans[2]) {
  for (int i = 0; i < 2; ++i) {
    if (plans[i].pending && plans[i].changed()) {
      if (int rc = plans[i].raw().sync()) return rc;
    }
  }
  return 0;
}

// The change is whole and durable: the journal goes. Emptied first, it can put nothing back
// even where its removal fails; neither is made durable, so a crash right after a change may
// still undo it whole, never in part.
int Change::retire_journal() {
  int rc = journal_->truncate(0);
  if (rc != 0) return undo_now(rc);
  journal_.reset();  // Windows removes no file still open
  // An empty journal left behind is harmless: the next change removes it.
  (void)t_.fs->remove(t_.journal_path);
  return 0;
}

// Puts the files back from the journal after a failed write, whatever stands there: every
// lock this change took is still held, so nothing else wrote there. If that fails too the
// journal stays, for the next open or change.
int Change::undo_now(int cause) {
  journal_.reset();
  RollbackReport report;
  File* side = t_.side_pending ? &t_.side_pending->inner() : nullptr;
  (void)roll_back(*t_.fs, t_.journal_path, t_.table_pending->inner(), side, RollbackMode::forced,
                  &report);
  return cause;
}

int Change::commit() {
  FilePlan plans[2];
  int rc = plan(plans);
  if (rc == 0 && (plans[0].changed() || plans[1].changed() || tail_)) {
    if (!t_.journaled) {
      rc = apply(plans);
    } else if ((rc = write_journal(plans)) != 0) {
      // Nothing of the change reached the files: a journal cut short is harmless.
      journal_.reset();
      if (journal_made_) (void)t_.fs->remove(t_.journal_path);
    } else if ((rc = apply(plans)) != 0 || (rc = sync_files(plans)) != 0) {
      rc = undo_now(rc);
    } else {
      rc = retire_journal();
    }
  }
  finish();
  return rc;
}

}  // namespace storage

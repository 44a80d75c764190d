// A table's two files copied whole: out to a backup, and back in as one change. Both go in
// pieces of a fixed size, whatever the files hold.
#include <zlib.h>

#include <algorithm>
#include <string>

#include "storage/commit/replace.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/format/table.h"
#include "storage/recovery.h"

namespace storage {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

// What one read of a file found: its length and two checksums of its bytes, so a second read
// tells whether the file changed in between.
struct Reading {
  int64_t length = -1;
  uLong crc = 0, adler = 1;
  bool operator==(const Reading&) const = default;
};

// Reads the raw bytes of `from` a piece at a time, handing each to `out` when there is one.
int read_through(File& from, Reading* r, File* out) {
  *r = {};
  r->crc = crc32(0L, Z_NULL, 0);
  r->adler = adler32(0L, Z_NULL, 0);
  const int64_t length = from.length();
  if (length < 0) return static_cast<int>(length);
  std::string buf(kCopyChunk, '\0');
  for (int64_t pos = 0; pos < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(length - pos, kCopyChunk));
    if (int rc = read_exact(from, pos, buf.data(), n, kEndOfFile)) return rc;
    const auto* p = reinterpret_cast<const Bytef*>(buf.data());
    r->crc = crc32(r->crc, p, static_cast<uInt>(n));
    r->adler = adler32(r->adler, p, static_cast<uInt>(n));
    if (out) {
      if (int rc = write_exact(*out, pos, buf.data(), n, kDiskFull)) return rc;
    }
    pos += static_cast<int64_t>(n);
  }
  r->length = length;
  return 0;
}

// The raw bytes of `from` into the new file `to`, its bytes made durable (its name is the
// caller's to make durable, once it has its last one).
int copy_out(FileSystem& fs, File& from, const std::string& to, Reading* read) {
  std::unique_ptr<File> out;
  if (int rc = fs.create(to, &out)) return rc;
  if (int rc = read_through(from, read, out.get())) return rc;
  return out->sync();
}

// What keeps the writers out that a copy could not tell from a settled table: the locks a
// change holds until it commits when it changes the table's extent, the header's (an append;
// a pack's table lock covers it) and the side file's header (a change that takes or frees
// blocks). Readers hold them for a moment only, and no record lock is taken: another program
// may hold any record, reading or writing it, and a change of ours holds the records it writes
// until it commits. A change in place that commits while the files are copied shows in the
// second read.
class CopyLocks {
 public:
  explicit CopyLocks(Table& t) : t_(t) {
    rc_ = t_.locks->lock_or_wait(LockedFile::table, kRecordCountOffset);
    header_held_ = rc_ == 0;
    if (rc_ == 0 && t_.side) {
      rc_ = t_.locks->lock_or_wait(LockedFile::side, 0);
      side_held_ = rc_ == 0;
    }
  }
  ~CopyLocks() {
    if (side_held_) t_.locks->unlock(LockedFile::side, 0);
    if (header_held_) t_.locks->unlock(LockedFile::table, kRecordCountOffset);
  }
  int rc() const { return rc_; }

 private:
  Table& t_;
  bool header_held_ = false, side_held_ = false;
  int rc_ = 0;
};

// Both files held against every other program's change: the table lock (a change of ours holds
// some byte of the table until it is done; the host locks a record to write it) and the whole
// side file.
class WholeTableLock {
 public:
  explicit WholeTableLock(Table& t) : t_(t), table_(*t.locks, true) {
    rc_ = table_.rc();
    if (rc_ == 0 && t_.side) {
      rc_ = t_.locks->lock_or_wait(LockedFile::side, 0, Locks::kWholeFile);
      side_held_ = rc_ == 0;
    }
  }
  ~WholeTableLock() {
    if (side_held_) t_.locks->unlock(LockedFile::side, 0, Locks::kWholeFile);
  }
  int rc() const { return rc_; }

 private:
  Table& t_;
  ScopedTableLock table_;
  bool side_held_ = false;
  int rc_ = 0;
};

// Whether this table keeps every other program out of both files already (a replace holds them
// while what it replaces is copied).
bool holds_whole_table(const Table& t) {
  return t.share_flag || (t.locks->holds_table() &&
                          (!t.side || t.locks->holds(LockedFile::side, 0, Locks::kWholeFile)));
}

int open_source(FileSystem& fs, const std::string& path, std::unique_ptr<File>* out) {
  return Locks::with_retry(
      fs, [&] { return fs.open(path, OpenMode::read_only, ShareMode::deny_write, out); });
}

}  // namespace

bool Database::copy_table_files(const std::string& table_to, const std::string& side_to) {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (joined_change(t)) return fail(kUnknown);
  // A change a crash cut off is finished (or put back) first: the copy is of a whole table.
  if (int rc = settle_journal(t)) return fail(rc);
  Reading first[2], again[2];
  if (holds_whole_table(t)) {
    int rc = copy_out(fs_, t.table_pending->inner(), table_to, &first[0]);
    if (rc == 0 && t.side) rc = copy_out(fs_, t.side_pending->inner(), side_to, &first[1]);
    return rc == 0 || fail(rc);
  }
  CopyLocks held(t);
  if (held.rc() != 0) return fail(held.rc());
  File* raw[2] = {&t.table_pending->inner(), t.side ? &t.side_pending->inner() : nullptr};
  int rc = copy_out(fs_, *raw[0], table_to, &first[0]);
  if (rc == 0 && raw[1]) rc = copy_out(fs_, *raw[1], side_to, &first[1]);
  // Read again: the same bytes, or another program changed them while they were copied (the
  // table is busy, as if it held a lock the copy needs).
  for (int i = 0; i < 2 && rc == 0; ++i) {
    if (!raw[i]) continue;
    rc = read_through(*raw[i], &again[i], nullptr);
    if (rc == 0 && !(again[i] == first[i])) rc = kLockViolation;
  }
  return rc == 0 || fail(rc);
}

bool Database::replace_table_files(const std::string& table_from, const std::string& side_from,
                                   const std::function<bool()>& before_writing) {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (change_) return fail(kUnknown);
  if (side_from.empty() != !t.side) return fail(kSideFileUnreadable);
  if (int rc = settle_journal(t)) return fail(rc);
  {
    WholeTableLock held(t);
    if (held.rc() != 0) return fail(held.rc());
    std::unique_ptr<File> from[2];
    if (int rc = open_source(fs_, table_from, &from[0])) return fail(rc);
    if (t.side) {
      if (int rc = open_source(fs_, side_from, &from[1])) return fail(rc);
    }
    TableReplace replace(t, *from[0], from[1].get());
    // Read whole before anything is written, the journal made before the caller's step.
    if (int rc = replace.plan()) return fail(rc);
    if (int rc = replace.prepare()) return fail(cause_or(rc, kUnknown));
    if (before_writing) {
      error_ = 0;
      if (!before_writing()) {
        replace.abandon();
        return fail(error_ != 0 ? error_ : kUnknown);
      }
      error_ = 0;
    }
    if (int rc = replace.apply()) return fail(cause_or(rc, kUnknown));
  }
  const std::string path = t.full_path;
  close_table(path);
  return true;
}

}  // namespace storage

// A table's two files copied whole: out to a backup, and back in as one change.
#include <algorithm>
#include <cstring>
#include <string>

#include "storage/commit/change.h"
#include "storage/database.h"
#include "storage/database/open_change.h"
#include "storage/error.h"
#include "storage/files/pending_file.h"
#include "storage/format/table.h"
#include "storage/recovery.h"

namespace storage {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

// Both files of the table held against every other program's change: the table lock (a change
// of ours holds some byte of the table until it is done; the host locks a record to write it)
// and the whole side file.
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

// The raw bytes of `from` into the new file `to`, made durable with its name.
int copy_out(FileSystem& fs, File& from, const std::string& to) {
  const int64_t length = from.length();
  if (length < 0) return static_cast<int>(length);
  std::unique_ptr<File> out;
  if (int rc = fs.create(to, &out)) return rc;
  std::string buf(kCopyChunk, '\0');
  for (int64_t pos = 0; pos < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(length - pos, kCopyChunk));
    if (int rc = read_exact(from, pos, buf.data(), n, kEndOfFile)) return rc;
    if (int rc = write_exact(*out, pos, buf.data(), n, kDiskFull)) return rc;
    pos += static_cast<int64_t>(n);
  }
  if (int rc = out->sync()) return rc;
  return fs.sync_folder(to);
}

// Makes `into` (a held PendingFile) what `from` holds, writing only the chunks that differ.
int copy_in(FileSystem& fs, const std::string& from, File& into) {
  std::unique_ptr<File> in;
  if (int rc = fs.open(from, OpenMode::read_only, ShareMode::deny_write, &in)) return rc;
  const int64_t length = in->length();
  const int64_t had = into.length();
  if (length < 0) return static_cast<int>(length);
  if (had < 0) return static_cast<int>(had);
  if (length > PendingFile::kMaxHeld) return kOutOfMemory;
  std::string want(kCopyChunk, '\0'), have(kCopyChunk, '\0');
  for (int64_t pos = 0; pos < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(length - pos, kCopyChunk));
    if (int rc = read_exact(*in, pos, want.data(), n, kEndOfFile)) return rc;
    const size_t old = static_cast<size_t>(std::clamp<int64_t>(had - pos, 0, n));
    if (old > 0) {
      if (int rc = read_exact(into, pos, have.data(), old, kEndOfFile)) return rc;
    }
    if (old < n || std::memcmp(want.data(), have.data(), n) != 0) {
      if (int rc = write_exact(into, pos, want.data(), n, kDiskFull)) return rc;
    }
    pos += static_cast<int64_t>(n);
  }
  return had == length ? 0 : into.truncate(length);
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
  WholeTableLock held(t);
  if (held.rc() != 0) return fail(held.rc());
  int rc = copy_out(fs_, *t.table_pending, table_to);
  if (rc == 0 && t.side) rc = copy_out(fs_, *t.side_pending, side_to);
  return rc == 0 || fail(rc);
}

bool Database::replace_table_files(const std::string& table_from, const std::string& side_from) {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (change_) return fail(kUnknown);
  if (side_from.empty() != !t.side) return fail(kSideFileUnreadable);
  if (int rc = settle_journal(t)) return fail(rc);
  int rc = 0;
  {
    WholeTableLock held(t);
    if ((rc = held.rc()) != 0) return fail(rc);
    Change change(t);
    rc = copy_in(fs_, table_from, *t.table_pending);
    if (rc == 0 && t.side) rc = copy_in(fs_, side_from, *t.side_pending);
    if (rc == 0) rc = change.commit();
  }
  if (rc != 0) return fail(cause_or(rc, kUnknown));
  const std::string path = t.full_path;
  close_table(path);
  return true;
}

}  // namespace storage

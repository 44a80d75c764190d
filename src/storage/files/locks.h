// The byte-range locks one open table holds, with use counts, the table lock, and the
// retry rule of the process-wide lock wait time.
#pragma once

#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "storage/error.h"
#include "storage/file.h"

namespace storage {

// Which of a table's two files a lock is on. (Not "LockFile", which Windows' API names a
// function.)
enum class LockedFile { table = 0, side = 1 };

int lock_wait_ms();  // storage/database.h

// How long a change waits for a lock of the side file (its header, a block) that another change
// holds only while it commits, as record_count waits for the header. The table file's locks
// (a record, the header of an append, the table of a pack) are never waited for, as the
// format says.
inline constexpr int kChangeWaitMs = 2000;

class Locks {
 public:
  static constexpr int64_t kWholeFile = 0x7fffffff;  // 2^31 - 1 bytes from offset 0
  // A block lock covers the block's first byte, where every program takes it, and the rest of
  // the block no one locks, so the locks of a run of blocks are one range to the system (whose
  // lock lists are searched linearly).
  static constexpr int64_t kBlockLockBytes = 512;

  Locks(FileSystem& fs, File* table, bool table_exempt)
      : fs_(fs), table_(table), exempt_(table_exempt) {}
  ~Locks() { release_all(); }

  void set_side(File* side) { side_ = side; }

  // 0 or a negative code. Asking again for a range already held only counts it.
  [[nodiscard]] int lock(LockedFile file, int64_t pos, int64_t len = 1);
  // The same, waiting up to kChangeWaitMs (or the lock wait time, when longer) for a holder.
  [[nodiscard]] int lock_or_wait(LockedFile file, int64_t pos, int64_t len = 1);
  int unlock(LockedFile file, int64_t pos, int64_t len = 1);
  // Once, without waiting: a range taken on the chance it is needed, given up at once when
  // another program holds part of it. 0 or a code; nothing taken then.
  [[nodiscard]] int try_lock(LockedFile file, int64_t pos, int64_t len);
  bool in_change() const { return keeping_; }
  // The whole table file but the bytes already held; while it is held, the other locks on
  // the table file succeed at once without touching the file. Waiting: as lock_or_wait.
  [[nodiscard]] int lock_table(bool waiting = false);
  int unlock_table();
  bool holds(LockedFile file, int64_t pos, int64_t len = 1) const;
  // The whole table file is this table's: its table lock is held, or its open keeps every other
  // open out.
  bool holds_table() const { return table_depth_ > 0 || exempt_; }
  void release_all();

  // While a change is open its writes reach the files only when it commits, so every lock it
  // takes stays held until then: releases wait until release_kept().
  void keep_releases();
  void release_kept();
  // Within an open change: the locks of `count` neighbouring ranges of `len` bytes from `pos`
  // taken with one call to the system, kept as one range, not one by one: a lock() or unlock()
  // of one of them succeeds at once, and all go with the change's. For the blocks a large value
  // takes past the side file's end. 0, or a code: then nothing was taken (lock them one by one).
  [[nodiscard]] int lock_ahead(LockedFile file, int64_t pos, int64_t len, int64_t count);

  // Retries `attempt` while it fails with a lock or sharing violation and the lock wait
  // time allows, sleeping 20 + (tick mod 20) ms between attempts.
  template <typename Fn>
  static int with_retry(FileSystem& fs, Fn attempt) {
    return with_wait(fs, lock_wait_ms(), attempt);
  }
  // The same with `wait` ms in place of the lock wait time (-1: without limit).
  template <typename Fn>
  static int with_wait(FileSystem& fs, int wait, Fn attempt);
  // How long lock_or_wait waits.
  static int change_wait_ms();

 private:
  struct Held {
    int count = 0;  // 0: released, but kept for the open change
    bool on_disk = false;
  };
  using Key = std::tuple<int, int64_t, int64_t>;
  struct KeyHash {
    size_t operator()(const Key& k) const {
      const uint64_t h = static_cast<uint64_t>(std::get<1>(k)) * 0x9E3779B97F4A7C15ull ^
                         static_cast<uint64_t>(std::get<2>(k)) * 0xC2B2AE3D27D4EB4Full ^
                         static_cast<uint64_t>(std::get<0>(k));
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  // A range lock_ahead took.
  struct Ahead {
    LockedFile file;
    int64_t pos, end;
  };
  File* file_of(LockedFile f) const { return f == LockedFile::table ? table_ : side_; }
  int take(LockedFile file, int64_t pos, int64_t len, int wait);
  bool in_ahead(LockedFile file, int64_t pos, int64_t len) const;
  // Hands the ranges taken ahead over to `keys`, to be given back with them.
  void take_ahead_back(std::vector<Key>* keys);
  void unlock_in_order(std::vector<Key> keys);

  FileSystem& fs_;
  File* table_;
  File* side_ = nullptr;
  bool exempt_;  // share flag: no locks on the table file at all
  std::unordered_map<Key, Held, KeyHash> held_;
  std::vector<Ahead> ahead_;  // few: one for each thousand blocks
  int table_depth_ = 0;
  std::vector<std::pair<int64_t, int64_t>> table_ranges_;
  bool keeping_ = false;     // a change is open
  bool table_kept_ = false;  // the table lock, released but kept for it
};

// A lock held for the life of a scope, released only when it was taken.
class ScopedLock {
 public:
  // Waiting: as lock_or_wait.
  ScopedLock(Locks& locks, LockedFile file, int64_t pos, bool waiting = false)
      : locks_(locks), file_(file), pos_(pos) {
    rc_ = waiting ? locks_.lock_or_wait(file_, pos_) : locks_.lock(file_, pos_);
  }
  ~ScopedLock() {
    if (rc_ == 0) locks_.unlock(file_, pos_);
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  int rc() const { return rc_; }

 private:
  Locks& locks_;
  LockedFile file_;
  int64_t pos_;
  int rc_;
};

// The table lock for the life of a scope.
class ScopedTableLock {
 public:
  explicit ScopedTableLock(Locks& locks, bool waiting = false) : locks_(locks) {
    rc_ = locks_.lock_table(waiting);
  }
  ~ScopedTableLock() {
    if (rc_ == 0) locks_.unlock_table();
  }
  ScopedTableLock(const ScopedTableLock&) = delete;
  ScopedTableLock& operator=(const ScopedTableLock&) = delete;
  int rc() const { return rc_; }

 private:
  Locks& locks_;
  int rc_;
};

template <typename Fn>
int Locks::with_wait(FileSystem& fs, int wait, Fn attempt) {
  int rc = attempt();
  if (!is_lock_conflict(rc)) return rc;
  uint32_t first = fs.tick_count();
  for (;;) {
    if (wait != -1 && fs.tick_count() - first > static_cast<uint32_t>(wait)) return rc;
    fs.sleep_ms(20 + static_cast<int>(fs.tick_count() % 20));
    rc = attempt();
    if (!is_lock_conflict(rc)) return rc;
  }
}

}  // namespace storage

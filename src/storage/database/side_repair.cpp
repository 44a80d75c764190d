#include "storage/database/side_repair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/database.h"
#include "storage/error.h"
#include "storage/recovery.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 65536;

struct Head {
  int32_t prev = 0, next = 0, used = 0;
  bool zero_data = true;
};

class SideRepair {
 public:
  SideRepair(Table& t, bool take_leaked, RepairReport& report)
      : t_(t), take_leaked_(take_leaked), report_(report) {}

  int run();

 private:
  int read_blocks();
  int follow_chains();
  int follow(const unsigned char* rec, int64_t index, const FieldDescriptor& f);
  void rebuild_free_list();
  int write();

  Table& t_;
  bool take_leaked_;
  RepairReport& report_;
  unsigned char header_[kSideHeaderSize] = {};
  int64_t length_ = 0;
  int32_t blocks_ = 0;          // whole blocks present, within block_count
  std::vector<Head> heads_;     // of every block
  std::vector<int32_t> owner_;  // 0: no chain, else the chain's number
  std::vector<char> released_;  // held by a value that was lost
  std::vector<char> listed_;    // on the new free list
  std::vector<int32_t> list_;   // the new free list, in order
  int32_t chains_ = 0;
  int32_t end_ = 0;  // the new block_count
};

int SideRepair::read_blocks() {
  heads_.assign(static_cast<size_t>(blocks_), Head{});
  std::string buf;
  for (int32_t n = 1; n < blocks_;) {
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(blocks_, n + kPiece / kBlockSize));
    buf.resize(static_cast<size_t>(m - n) * kBlockSize);
    if (read_exact(*t_.side, int64_t{n} * kBlockSize, buf.data(), buf.size(),
                   kSideFileUnreadable) != 0) {
      return kSideFileUnreadable;
    }
    for (int32_t k = n; k < m; ++k) {
      const auto* b = reinterpret_cast<const unsigned char*>(buf.data()) +
                      static_cast<size_t>(k - n) * kBlockSize;
      Head& h = heads_[static_cast<size_t>(k)];
      h = {get_i32(b), get_i32(b + 4), get_i32(b + 8), true};
      const unsigned char* d = b + kBlockHeaderSize;
      h.zero_data = d[0] == 0 && std::memcmp(d, d + 1, kBlockData - 1) == 0;
    }
    n = m;
  }
  return 0;
}

// One value's chain: kept when it stays in the file and holds data blocks of its own; lost
// (its reference cleared) when it leaves the file, loops or holds a block that is no data
// block. A block another chain holds already stops it; that is reported, not mended.
int SideRepair::follow(const unsigned char* rec, int64_t index, const FieldDescriptor& f) {
  const int32_t ref = get_i32(rec + f.offset);
  if (ref == 0) return 0;
  const int32_t me = ++chains_;
  std::vector<int32_t> mine;
  bool broken = ref < 0;
  for (int32_t n = ref; n != 0 && !broken;) {
    if (n < 1 || n >= blocks_ || owner_[static_cast<size_t>(n)] == me) {
      broken = true;
      break;
    }
    const Head& h = heads_[static_cast<size_t>(n)];
    if (owner_[static_cast<size_t>(n)] != 0) {
      report_.left.push_back("record " + std::to_string(index + 1) + " shares block " +
                             std::to_string(n) + " with another record's value");
      break;
    }
    if (h.used < 1 || h.used > kBlockData) {
      broken = true;
      break;
    }
    owner_[static_cast<size_t>(n)] = me;
    mine.push_back(n);
    n = h.next;
  }
  if (!broken) return 0;
  for (int32_t n : mine) {
    owner_[static_cast<size_t>(n)] = 0;
    released_[static_cast<size_t>(n)] = 1;
  }
  int64_t pos = 0;
  if (!t_.record_pos(index, &pos, f.offset)) return kSideFileUnreadable;
  const unsigned char zero[4] = {};
  if (write_exact(*t_.file, pos, zero, 4, kSideFileUnreadable) != 0) return kSideFileUnreadable;
  NoticePlace p;
  p.record = index + 1;
  p.id = get_i32(rec);
  p.field = f.name;
  report_.lost.push_back(std::move(p));
  return 0;
}

// Every byte-string and memo value of every record (marked ones still own theirs until a pack
// frees them).
int SideRepair::follow_chains() {
  owner_.assign(static_cast<size_t>(blocks_), 0);
  released_.assign(static_cast<size_t>(blocks_), 0);
  unsigned char pair[4];
  if (read_exact(*t_.file, kRecordCountOffset, pair, 4, kSideFileUnreadable) != 0) {
    return kSideFileUnreadable;
  }
  const int64_t count = std::max(get_i32(pair), 0);
  const int64_t batch = std::max<int64_t>(1, kPiece / t_.record_size);
  std::string buf;
  for (int64_t r = 0; r < count; r += batch) {
    const int64_t n = std::min(batch, count - r);
    int64_t at = 0;
    if (!t_.record_pos(r, &at)) return kSideFileUnreadable;
    buf.resize(static_cast<size_t>(n * t_.record_size));
    if (read_exact(*t_.file, at, buf.data(), buf.size(), kSideFileUnreadable) != 0) {
      return kSideFileUnreadable;
    }
    for (int64_t k = 0; k < n; ++k) {
      const auto* rec = reinterpret_cast<const unsigned char*>(buf.data()) + k * t_.record_size;
      for (const FieldDescriptor& f : t_.fields) {
        if (!is_chain_type(f.type)) continue;
        if (int rc = follow(rec, r + k, f)) return rc;
      }
    }
  }
  return 0;
}

// The old list's entries below the end, in their order, up to the first link that leads out
// of the file or anywhere else a free block cannot be. When that lost part of the list, when a
// lost value left its blocks, or when asked, the other blocks no chain holds join it in block
// order (those in use only when asked or released).
void SideRepair::rebuild_free_list() {
  listed_.assign(static_cast<size_t>(blocks_), 0);
  bool whole = true;
  for (int32_t n = get_i32(header_ + 24); n != 0;) {
    if (n < 1 || n >= blocks_ || listed_[static_cast<size_t>(n)] ||
        owner_[static_cast<size_t>(n)] || heads_[static_cast<size_t>(n)].used != 0) {
      whole = false;
      break;
    }
    listed_[static_cast<size_t>(n)] = 1;
    list_.push_back(n);
    n = heads_[static_cast<size_t>(n)].next;
  }
  const bool released = std::find(released_.begin(), released_.end(), 1) != released_.end();
  if (whole && static_cast<int64_t>(list_.size()) == get_i32(header_ + 20) && !take_leaked_ &&
      !released) {
    return;
  }
  for (int32_t n = 1; n < blocks_; ++n) {
    const auto i = static_cast<size_t>(n);
    if (listed_[i] || owner_[i]) continue;
    if (heads_[i].used != 0 && !take_leaked_ && !released_[i]) continue;
    listed_[i] = 1;
    list_.push_back(n);
  }
}

int SideRepair::write() {
  ++t_.side_writes_unmapped;
  // Free blocks at the end go, as free_chain trims them.
  end_ = blocks_;
  while (end_ > 1 && listed_[static_cast<size_t>(end_ - 1)]) {
    listed_[static_cast<size_t>(--end_)] = 0;
  }
  report_.blocks_cut = blocks_ - end_;
  std::erase_if(list_, [&](int32_t n) { return !listed_[static_cast<size_t>(n)]; });
  std::vector<char> was_free(static_cast<size_t>(blocks_), 0);
  for (int32_t n = get_i32(header_ + 24), steps = 0; n > 0 && n < blocks_ && steps < blocks_;
       ++steps) {
    was_free[static_cast<size_t>(n)] = 1;
    n = heads_[static_cast<size_t>(n)].next;
  }
  unsigned char block[kBlockSize];
  for (size_t i = 0; i < list_.size(); ++i) {
    const int32_t n = list_[i];
    const Head& h = heads_[static_cast<size_t>(n)];
    const int32_t prev = i > 0 ? list_[i - 1] : 0, next = i + 1 < list_.size() ? list_[i + 1] : 0;
    if (!was_free[static_cast<size_t>(n)]) ++report_.blocks_freed;
    if (h.prev == prev && h.next == next && h.used == 0 && h.zero_data) continue;
    std::memset(block, 0, sizeof block);
    put_i32(block, prev);
    put_i32(block + 4, next);
    const size_t n_bytes = h.zero_data ? kBlockHeaderSize : kBlockSize;
    if (write_exact(*t_.side, int64_t{n} * kBlockSize, block, n_bytes, kSideFileUnreadable) != 0) {
      return kSideFileUnreadable;
    }
  }
  const int64_t want = int64_t{end_} * kBlockSize;
  if (length_ > want) report_.bytes_cut = length_ - std::max(want, int64_t{blocks_} * kBlockSize);
  if (length_ != want && t_.side->truncate(want) != 0) return kSideFileUnreadable;
  unsigned char counts[12];
  put_i32(counts, end_);
  put_i32(counts + 4, static_cast<int32_t>(list_.size()));
  put_i32(counts + 8, list_.empty() ? 0 : list_[0]);
  if (std::memcmp(counts, header_ + 16, sizeof counts) == 0) return 0;
  return write_exact(*t_.side, 16, counts, sizeof counts, kSideFileUnreadable) == 0
             ? 0
             : kSideFileUnreadable;
}

int SideRepair::run() {
  if (read_exact(*t_.side, 0, header_, kSideHeaderSize, kSideFileUnreadable) != 0) {
    return kSideFileUnreadable;
  }
  length_ = t_.side->length();
  if (length_ < 0) return kSideFileUnreadable;
  const int64_t blocks = std::min<int64_t>(get_i32(header_ + 16), length_ / kBlockSize);
  if (blocks < 1) return kSideFileDamaged;  // the header block itself is cut
  blocks_ = static_cast<int32_t>(blocks);
  int rc = read_blocks();
  if (rc == 0) rc = follow_chains();
  if (rc != 0) return rc;
  rebuild_free_list();
  return write();
}

}  // namespace

int repair_side(Table& t, Change& change, bool take_leaked, RepairReport* report) {
  *report = {};
  if (!t.side) return 0;
  JournalSubject s;
  s.kind = JournalSubject::Kind::repair;
  change.add_subject(s);
  return SideRepair(t, take_leaked, *report).run();
}

bool Database::repair_table(RepairReport* report) {
  error_ = 0;
  *report = {};
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (!t.side) return true;
  // Not one of the operations a caller's change may hold.
  if (joined_change(t)) return fail(kUnknown);
  int rc = settle_journal(t);
  if (rc != 0) return fail(rc);
  ScopedTableLock table_lock(*t.locks, true);
  if (table_lock.rc() != 0) return fail(table_lock.rc());
  if ((rc = t.locks->lock_or_wait(LockedFile::side, 0, Locks::kWholeFile)) != 0) return fail(rc);
  {
    Change change(t);
    rc = repair_side(t, change, true, report);
    t.locks->unlock(LockedFile::side, 0, Locks::kWholeFile);
    if (rc == 0) rc = change.commit();
  }
  if (rc != 0) return fail(rc);
  return true;
}

}  // namespace storage

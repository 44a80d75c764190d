#include "storage/format/chain.h"

#include <algorithm>
#include <cstring>

#include "storage/error.h"

namespace storage {
namespace {

// Blocks past the side file's end locked with one call.
constexpr int64_t kLockAhead = 1024;
// Blocks of a chain in the file locked one after another before the next are taken ahead: a
// small value's chain (an icon's) is locked block by block, as another program expects.
constexpr int64_t kInOrderBeforeAhead = 64;

}  // namespace

namespace {

// The blocks of a chain read at once at most: a chain mostly runs on from block to block.
constexpr int64_t kReadRunBlocks = 128;

// The locks of the run of blocks a chain is read through, one range each.
class RunLocks {
 public:
  explicit RunLocks(Locks& locks) : locks_(locks) {}
  ~RunLocks() { give_back(); }
  // The blocks [n, n + *k): as a range when the chain ran on through the last run, taken once
  // without waiting and kept for an open change as its locks are; else (or when another
  // program holds one of them) block n alone, waiting as every lock does (*k becomes 1).
  int take(int32_t n, int64_t* k) {
    const int64_t at = int64_t{n} * kBlockSize;
    int rc = kLockFailed;
    if (*k > 1) {
      rc = locks_.in_change() ? locks_.lock_ahead(LockedFile::side, at, Locks::kBlockLockBytes, *k)
                              : locks_.try_lock(LockedFile::side, at, *k * Locks::kBlockLockBytes);
    }
    if (rc != 0) {
      *k = 1;
      rc = locks_.lock(LockedFile::side, at, Locks::kBlockLockBytes);
    }
    if (rc != 0) return rc;
    // Hand over hand: the run before goes once this one is held.
    give_back();
    pos_ = at;
    len_ = *k == 1 || !locks_.in_change() ? *k * Locks::kBlockLockBytes : 0;
    return 0;
  }

 private:
  // (A range taken ahead goes with the change's locks.)
  void give_back() {
    if (len_ > 0) (void)locks_.unlock(LockedFile::side, pos_, len_);
    len_ = 0;
  }
  Locks& locks_;
  int64_t pos_ = 0, len_ = 0;
};

}  // namespace

int read_chain(Table& t, int32_t ref, const ChainPiece& out) {
  if (ref <= 0) return 0;
  if (!t.side) return kSideFileAccess;
  // A chain has at most as many blocks as the file: more means a cycle.
  int64_t length = t.side->length();
  if (length < 0) return static_cast<int>(length);
  const int64_t present = length / kBlockSize;
  int64_t limit = present;
  std::string run;
  RunLocks locks(*t.locks);
  int64_t want = 1;  // blocks of the next run: doubled while the chain runs on in order
  for (int32_t n = ref; n > 0;) {
    if (limit <= 0) return kSideFileAccess;
    int64_t k = std::clamp<int64_t>(std::min(want, present - n), 1, kReadRunBlocks);
    if (int rc = locks.take(n, &k)) return rc;
    run.resize(static_cast<size_t>(k * kBlockSize));
    if (int rc =
            read_exact(*t.side, int64_t{n} * kBlockSize, run.data(), run.size(), kSideFileAccess)) {
      return rc;
    }
    for (int64_t i = 0;; ++i) {
      const auto* block = reinterpret_cast<const unsigned char*>(run.data()) + i * kBlockSize;
      if (limit-- <= 0) return kSideFileAccess;
      const int32_t used = get_i32(block + 8);
      if (used < 0 || used > kBlockData) return kSideFileAccess;
      if (!out(reinterpret_cast<const char*>(block + kBlockHeaderSize),
               static_cast<size_t>(used))) {
        return kReadFieldFailed;
      }
      const int32_t next = get_i32(block + 4);
      const bool in_order = int64_t{next} == int64_t{n} + i + 1;
      if (in_order && i + 1 < k) continue;
      want = in_order ? std::min(2 * k, kReadRunBlocks) : 1;
      n = next;
      break;
    }
  }
  return 0;
}

int read_chain(Table& t, int32_t ref, std::string* out) {
  out->clear();
  int rc = read_chain(t, ref, [out](const char* p, size_t n) {
    out->append(p, n);
    return true;
  });
  if (rc != 0) out->clear();
  return rc;
}

SideChange::~SideChange() {
  unlock_blocks();
  if (header_locked_) t_.locks->unlock(LockedFile::side, 0);
}

int SideChange::load_header() {
  if (header_loaded_) return 0;
  if (!t_.side) return kSideFileAccess;
  if (!header_locked_) {
    int rc = t_.locks->lock_or_wait(LockedFile::side, 0);
    if (rc != 0) return rc;
    header_locked_ = true;
  }
  int rc = read_exact(*t_.side, 0, header_, kSideHeaderSize, kSideFileAccess);
  if (rc != 0) return rc;
  int64_t len = t_.side->length();
  if (len < 0) return static_cast<int>(len);
  side_length_ = len;
  header_loaded_ = true;
  return 0;
}

int SideChange::lock_block(int32_t n) {
  if (n <= 0) return kLockFailed;
  const int64_t at = int64_t{n} * kBlockSize;
  // Blocks past the file's end come one after another: their locks in runs, one call each.
  if (header_loaded_ && at >= side_length_ && at >= locked_ahead_to_) {
    // Refused (another program holds one of them): one by one.
    (void)t_.locks->lock_ahead(LockedFile::side, at, Locks::kBlockLockBytes, kLockAhead);
    locked_ahead_to_ = at + kLockAhead * Locks::kBlockLockBytes;
  } else if (n == last_locked_ + 1 && ++in_order_ >= kInOrderBeforeAhead &&
             at >= in_file_ahead_to_) {
    // A long chain in the file mostly runs on from block to block too: once it has for a
    // while, the blocks it would run on through, as many as it ran, are locked in one call
    // (kept, as every lock of the change, until it commits). The system searches its list of
    // locks at each call: a value of 64 MiB held block by block made that quadratic.
    const int64_t end = header_loaded_ ? side_length_ : t_.side->length();
    const int64_t count = std::min({in_order_, kLockAhead, (end - at) / kBlockSize});
    if (count >= 2 &&
        t_.locks->lock_ahead(LockedFile::side, at, Locks::kBlockLockBytes, count) == 0) {
      in_file_ahead_to_ = at + count * kBlockSize;
    } else {
      in_order_ = 0;  // refused (another program holds one): one by one for a while
    }
  } else if (n != last_locked_ + 1) {
    in_order_ = 0;
  }
  last_locked_ = n;
  int rc =
      t_.locks->lock_or_wait(LockedFile::side, int64_t{n} * kBlockSize, Locks::kBlockLockBytes);
  if (rc == 0) ++block_locks_[n];
  return rc;
}

void SideChange::unlock_block(int32_t n) {
  auto it = block_locks_.find(n);
  if (it == block_locks_.end()) return;
  t_.locks->unlock(LockedFile::side, int64_t{n} * kBlockSize, Locks::kBlockLockBytes);
  if (--it->second == 0) block_locks_.erase(it);
}

void SideChange::unlock_blocks() {
  for (auto& [n, count] : block_locks_) {
    for (int k = 0; k < count; ++k) {
      t_.locks->unlock(LockedFile::side, int64_t{n} * kBlockSize, Locks::kBlockLockBytes);
    }
  }
  block_locks_.clear();
}

int SideChange::read_block_head(int32_t n, unsigned char head[kBlockHeaderSize]) {
  if (n <= 0) return kSideFileAccess;
  return read_exact(*t_.side, int64_t{n} * kBlockSize, head, kBlockHeaderSize, kSideFileAccess);
}

int SideChange::write_block(int32_t n, const unsigned char block[kBlockSize]) {
  return write_exact(*t_.side, int64_t{n} * kBlockSize, block, kBlockSize, kSideFileAccess);
}

int SideChange::write_block_head(int32_t n, const unsigned char head[kBlockHeaderSize]) {
  return write_exact(*t_.side, int64_t{n} * kBlockSize, head, kBlockHeaderSize, kSideFileAccess);
}

bool SideChange::take_up_kept(int* rc) {
  *rc = 0;
  if (!map_->kept) return false;
  KeptChains& kept = *map_->kept;
  map_->kept = nullptr;
  if (!kept.valid || kept.unmapped != t_.side_writes_unmapped) return false;
  kept.valid = false;
  // Every block taken or freed goes through the side file's header. The table's header is no
  // witness: this change's own append may have written it already.
  if (kept.dangling ||
      kept.side_header != std::string_view(reinterpret_cast<const char*>(header_), kSideHeaderSize))
    return false;
  // Another program may have moved blocks between the free list and a chain and left the
  // header as it was: every block the free list offers must be one the map calls free.
  ChainMap candidate;
  candidate.in_chain = std::move(kept.in_chain);
  int32_t n = free_head();
  for (int32_t k = 0; k < free_count(); ++k) {
    if (n <= 0 || n >= block_count() || candidate.holds(n)) return false;
    unsigned char head[kBlockHeaderSize];
    if ((*rc = read_block_head(n, head)) != 0) return false;
    n = get_i32(head + 4);
  }
  map_->in_chain = std::move(candidate.in_chain);
  return true;
}

int SideChange::map_chains() {
  ChainMap& map = *map_;
  if (map.mapped) return 0;
  map.mapped = true;
  int taken_rc = 0;
  if (take_up_kept(&taken_rc) || taken_rc != 0) return taken_rc;
  const int32_t blocks = block_count();
  map.in_chain.assign(static_cast<size_t>(std::max(blocks, 1)), 0);
  std::vector<int32_t> offsets;
  for (const FieldDescriptor& f : t_.fields) {
    if (is_chain_type(f.type)) offsets.push_back(f.offset);
  }
  unsigned char pair[4];
  int rc = read_exact(*t_.file, kRecordCountOffset, pair, 4, kSideFileAccess);
  if (rc != 0) return rc;
  const int64_t count = std::max(get_i32(pair), 0);
  const int64_t length = t_.file->length();
  if (length < 0) return static_cast<int>(length);
  const int64_t batch = std::max<int64_t>(1, 65536 / t_.record_size);
  std::string buf;
  for (int64_t r = 0; r < count; r += batch) {
    int64_t at = 0;
    if (!t_.record_pos(r, &at)) break;
    const int64_t n = std::min({batch, count - r, (length - at) / t_.record_size});
    if (n <= 0) break;
    buf.resize(static_cast<size_t>(n * t_.record_size));
    if ((rc = read_exact(*t_.file, at, buf.data(), buf.size(), kSideFileAccess)) != 0) return rc;
    for (int64_t k = 0; k < n; ++k) {
      const auto* rec = reinterpret_cast<const unsigned char*>(buf.data()) + k * t_.record_size;
      for (int32_t off : offsets) {
        // A chain's blocks, until it leaves the file or meets a block already seen.
        for (int32_t b = get_i32(rec + off), steps = 0; b != 0 && steps <= blocks; ++steps) {
          if (b < 0) break;
          if (b >= blocks) {
            map.dangling = true;
            break;
          }
          if (map.holds(b)) break;
          map.set(b, true);
          unsigned char head[kBlockHeaderSize];
          if (read_block_head(b, head) != 0) break;
          b = get_i32(head + 4);
        }
      }
    }
  }
  return 0;
}

int SideChange::take_block(int32_t* n) {
  int rc = load_header();
  if (rc == 0) rc = map_chains();
  if (rc != 0) return rc;
  if (free_count() > 0) {
    const int32_t head = free_head();
    // A free block some chain still holds would give that record another's bytes.
    if (head <= 0 || head >= block_count() || map_->holds(head)) {
      return kSideFileDamaged;
    }
    unsigned char h[kBlockHeaderSize];
    if ((rc = read_block_head(head, h)) != 0) return rc;
    if (get_i32(h + 8) != 0) return kSideFileDamaged;  // a block in use on the free list
    set_free_head(get_i32(h + 4));
    set_free_count(free_count() - 1);
    map_->set(head, true);
    *n = head;
    return 0;
  }
  // A chain that reaches past the end (a side file cut, and its count lowered by another
  // program) would run on into the new block.
  if (map_->dangling) return kSideFileDamaged;
  const int32_t end = block_count();
  if (end <= 0) return kSideFileAccess;
  if (end == INT32_MAX) return kWriteFieldFailed;  // the side file holds no more blocks
  set_block_count(end + 1);
  map_->set(end, true);
  *n = end;
  return 0;
}

namespace {

class ViewSource final : public ValueSource {
 public:
  explicit ViewSource(std::string_view v) : v_(v) {}
  int64_t size() const override { return static_cast<int64_t>(v_.size()); }
  bool read(char* buf, size_t n) override {
    std::memcpy(buf, v_.data() + at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string_view v_;
  size_t at_ = 0;
};

// A value at least this large writes its blocks past the side file's end straight through.
constexpr int64_t kGrowThroughBytes = int64_t{1} << 20;
// The most bytes of blocks gathered into one write.
constexpr size_t kRunBytes = size_t{256} << 10;

// Turns writing growth through on for the side file while a large value is written.
class GrowThrough {
 public:
  GrowThrough(PendingFile* p, bool on) : p_(on ? p : nullptr) {
    if (p_) p_->write_growth_through(true);
  }
  ~GrowThrough() {
    if (p_) p_->write_growth_through(false);
  }
  GrowThrough(const GrowThrough&) = delete;
  GrowThrough& operator=(const GrowThrough&) = delete;

 private:
  PendingFile* p_;
};

}  // namespace

int SideChange::put_block(int32_t n, const unsigned char block[kBlockSize]) {
  const auto blocks = static_cast<int32_t>(run_.size() / kBlockSize);
  // A run ends where the file does, so the blocks past it can go straight to the file.
  const bool at_end = header_loaded_ && int64_t{n} * kBlockSize == side_length_;
  if (!run_.empty() && (n != run_first_ + blocks || run_.size() >= kRunBytes || at_end)) {
    if (int rc = flush_run()) return rc;
  }
  if (run_.empty()) run_first_ = n;
  run_.append(reinterpret_cast<const char*>(block), kBlockSize);
  return 0;
}

int SideChange::flush_run() {
  if (run_.empty()) return 0;
  int rc = write_exact(*t_.side, int64_t{run_first_} * kBlockSize, run_.data(), run_.size(),
                       kSideFileAccess);
  if (rc != 0) return rc;
  const auto blocks = static_cast<int32_t>(run_.size() / kBlockSize);
  for (int32_t k = 0; k < blocks; ++k) unlock_block(run_first_ + k);
  run_.clear();
  return 0;
}

int SideChange::write_chain(std::string_view value, int32_t old_ref, int32_t* new_ref) {
  ViewSource source(value);
  return write_chain(source, old_ref, new_ref);
}

int SideChange::write_chain(ValueSource& value, int32_t old_ref, int32_t* new_ref) {
  *new_ref = 0;
  if (!t_.side) return kSideFileAccess;
  const int64_t size = value.size();
  if (size < 0 || size > kMaxChainBytes) return kWriteFieldFailed;
  GrowThrough through(t_.side_pending, size >= kGrowThroughBytes);
  run_.clear();
  int32_t prev = 0;
  int32_t b = old_ref;
  unsigned char B[kBlockSize];
  unsigned char head[kBlockHeaderSize];
  int64_t left = size;
  // The old chain's blocks the new one reused: an old chain that comes back to one of them
  // loops. (Blocks are taken only once the old chain has ended, so those never meet it.)
  std::unordered_set<int32_t> used;
  const int64_t length = t_.side->length();
  if (length < 0) return static_cast<int>(length);
  const int64_t present = length / kBlockSize;
  // The blocks a value takes in the file (the old chain's, the free list's) are held until the
  // commit, as many as the file has at most; its blocks past the end are not held.
  const int64_t blocks = (size + kBlockData - 1) / kBlockData;
  if (t_.side_pending) t_.side_pending->allow_more(std::min(blocks, present) * kBlockSize);
  int rc = 0;
  while (left > 0) {
    int32_t n;
    if (b != 0) {
      if (b < 0 || b >= present || used.count(b)) {
        broken_ = true;
        return kSideFileAccess;
      }
      n = b;
      used.insert(n);
    } else if ((rc = take_block(&n)) != 0) {
      return rc;
    }
    if (*new_ref == 0) *new_ref = n;
    if ((rc = lock_block(n)) != 0) return rc;
    if (b != 0) {
      if ((rc = read_block_head(b, head)) != 0) return rc;
      b = get_i32(head + 4);
    }
    if (prev != 0) {
      put_i32(B + 4, n);
      if ((rc = put_block(prev, B)) != 0) return rc;
    }
    const auto k = static_cast<size_t>(std::min<int64_t>(left, kBlockData));
    std::memset(B, 0, sizeof B);
    put_i32(B, prev);
    put_i32(B + 4, 0);
    put_i32(B + 8, static_cast<int32_t>(k));
    if (!value.read(reinterpret_cast<char*>(B + kBlockHeaderSize), k)) return kWriteFieldFailed;
    left -= static_cast<int64_t>(k);
    prev = n;
  }
  if (prev != 0 && (rc = put_block(prev, B)) != 0) return rc;
  if ((rc = flush_run()) != 0) return rc;
  if (b != 0) {
    if (used.count(b)) {  // the rest of the old chain loops back
      broken_ = true;
      return kSideFileAccess;
    }
    if ((rc = load_header()) != 0) return rc;
    unlock_blocks();
    if ((rc = free_from(b, &used)) != 0) return rc;
  }
  return 0;
}

int SideChange::free_chain(int32_t ref) {
  if (ref <= 0) return 0;
  int rc = load_header();
  if (rc != 0) return rc;
  unlock_blocks();
  return free_from(ref);
}

int SideChange::free_from(int32_t ref, const std::unordered_set<int32_t>* keep) {
  int32_t head = ref;
  int32_t freed = 0;
  bool trim = false;
  int32_t n = ref;
  int32_t held = 0;
  int64_t limit = std::max<int64_t>(block_count(), side_length_ / kBlockSize) + 1;
  unsigned char buf[kBlockSize];
  int rc = 0;
  for (;;) {
    // A cycle in a damaged chain, or a link out of the file.
    if (limit-- <= 0 || n < 1 || n >= block_count() || (keep && keep->count(n))) {
      broken_ = true;
      return kSideFileAccess;
    }
    if (n == block_count() - 1) trim = true;
    if ((rc = lock_block(n)) != 0) return rc;
    if (held) unlock_block(held);
    held = n;
    std::memset(buf, 0, sizeof buf);
    if ((rc = read_block_head(n, buf)) != 0) return rc;
    put_i32(buf + 8, 0);
    if (freed == 0) put_i32(buf, 0);
    int32_t next = get_i32(buf + 4);
    bool last = next == 0;
    if (last) {
      put_i32(buf + 4, free_head());
      if (free_head() != 0) {
        int32_t h = free_head();
        unsigned char hh[kBlockHeaderSize];
        if ((rc = lock_block(h)) != 0) return rc;
        if ((rc = read_block_head(h, hh)) != 0) return rc;
        put_i32(hh, n);
        if ((rc = write_block_head(h, hh)) != 0) return rc;
        unlock_block(h);
      }
    }
    if ((rc = write_block(n, buf)) != 0) return rc;
    map_->set(n, false);
    ++freed;
    if (last) break;
    n = next;
  }
  if (held) unlock_block(held);
  set_free_count(free_count() + freed);
  set_free_head(head);
  unlock_blocks();
  if (trim) return trim_tail();
  return 0;
}

int SideChange::trim_tail() {
  int32_t j = block_count() - 1;
  unsigned char hj[kBlockHeaderSize];
  unsigned char other[kBlockHeaderSize];
  int rc = 0;
  while (j > 0) {
    if ((rc = lock_block(j)) != 0) return rc;
    rc = read_block_head(j, hj);
    unlock_block(j);
    if (rc != 0) return rc;
    if (get_i32(hj + 8) > 0) break;
    int32_t prev = get_i32(hj), next = get_i32(hj + 4);
    if (j == free_head()) {
      set_free_head(next);
      if (next != 0) {
        if ((rc = read_block_head(next, other)) != 0) return rc;
        put_i32(other, 0);
        if ((rc = write_block_head(next, other)) != 0) return rc;
      }
    } else {
      if (prev != 0) {
        if ((rc = read_block_head(prev, other)) != 0) return rc;
        put_i32(other + 4, next);
        if ((rc = write_block_head(prev, other)) != 0) return rc;
      }
      if (next != 0) {
        if ((rc = read_block_head(next, other)) != 0) return rc;
        put_i32(other, prev);
        if ((rc = write_block_head(next, other)) != 0) return rc;
      }
    }
    if (free_count() > 0) set_free_count(free_count() - 1);
    --j;
  }
  if (j + 1 != block_count()) {
    set_block_count(j + 1);
    if ((rc = t_.side->truncate(int64_t{j + 1} * kBlockSize)) != 0) return rc;
  }
  return 0;
}

int SideChange::finish() {
  if (!header_loaded_) return 0;
  return write_exact(*t_.side, 0, header_, kSideHeaderSize, kSideFileAccess);
}

}  // namespace storage

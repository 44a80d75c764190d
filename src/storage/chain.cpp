/*
 * Reads and rewrites values kept as linked block chains in a side file, and keeps its free-block
 * list. Block n sits at n * kBlockSize. Its head holds the previous block, the next block and the
 * bytes used, at offsets 0, 4 and 8. The header at offset 0 holds the block count, free count and
 * free-list head at 16, 20 and 24. read_chain walks a chain holding one block lock at a time. A
 * SideChange locks and loads the header on first need and saves each block before overwriting it.
 * finish then writes the header back, or roll_back restores saved blocks, the length and the
 * header.
 */
#include "storage/chain.h"

#include <algorithm>
#include <cstring>

#include "storage/error.h"

namespace storage {

int read_chain(Table& t, int32_t ref, std::string* out) {
  out->clear();
  // A reference of 0 or below is an empty value, not an error.
  if (ref <= 0) return 0;
  if (!t.side) return kSideFileAccess;
  // A chain has at most as many blocks as the file: more means a cycle.
  int64_t length = t.side->length();
  if (length < 0) return static_cast<int>(length);
  // A 40-block file allows 40 steps; a 41st step means the chain came back to a block already
  // read.
  int64_t limit = length / kBlockSize;
  unsigned char block[kBlockSize];
  int32_t held = 0;
  int rc = 0;
  for (int32_t n = ref; n > 0;) {
    if (limit-- <= 0) {
      rc = kSideFileAccess;
      break;
    }
    // The next block is locked before the block whose link led to it is unlocked, so at every step
    // one block of the chain stays held.
    rc = t.locks->lock(LockFile::side, int64_t{n} * kBlockSize);
    if (rc != 0) break;
    if (held) t.locks->unlock(LockFile::side, int64_t{held} * kBlockSize);
    held = n;
    rc = read_exact(*t.side, int64_t{n} * kBlockSize, block, kBlockSize, kSideFileAccess);
    if (rc != 0) break;
    int32_t used = get_i32(block + 8);
    // A used count outside 0..kBlockData marks a damaged block.
    if (used < 0 || used > kBlockData) {
      rc = kSideFileAccess;
      break;
    }
    out->append(reinterpret_cast<const char*>(block + kBlockHeaderSize), used);
    n = get_i32(block + 4);
  }
  if (held) t.locks->unlock(LockFile::side, int64_t{held} * kBlockSize);
  // On failure the caller never gets part of a value.
  if (rc != 0) out->clear();
  return rc;
}

SideChange::~SideChange() {
  unlock_blocks();
  if (header_locked_) t_.locks->unlock(LockFile::side, 0);
}

// Loads the header at most once per change and keeps its lock until destruction. original_header_
// is the copy roll_back writes back.
int SideChange::load_header() {
  if (header_loaded_) return 0;
  if (!t_.side) return kSideFileAccess;
  if (!header_locked_) {
    int rc = t_.locks->lock(LockFile::side, 0);
    if (rc != 0) return rc;
    header_locked_ = true;
  }
  int rc = read_exact(*t_.side, 0, header_, kSideHeaderSize, kSideFileAccess);
  if (rc != 0) return rc;
  std::memcpy(original_header_, header_, kSideHeaderSize);
  // Only a holder of the header lock adds or cuts blocks, so this length stays ours to
  // restore until the change ends.
  int64_t len = t_.side->length();
  if (len < 0) return static_cast<int>(len);
  header_length_ = len;
  header_loaded_ = true;
  return 0;
}

int SideChange::lock_block(int32_t n) {
  if (n <= 0) return kLockFailed;
  int rc = t_.locks->lock(LockFile::side, int64_t{n} * kBlockSize);
  // Locks are counted per block, so a block locked twice needs two unlocks, and unlock_blocks
  // releases each one.
  if (rc == 0) ++block_locks_[n];
  return rc;
}

void SideChange::unlock_block(int32_t n) {
  auto it = block_locks_.find(n);
  // A block this change did not lock is left alone.
  if (it == block_locks_.end()) return;
  t_.locks->unlock(LockFile::side, int64_t{n} * kBlockSize);
  if (--it->second == 0) block_locks_.erase(it);
}

void SideChange::unlock_blocks() {
  for (auto& [n, count] : block_locks_) {
    for (int k = 0; k < count; ++k) t_.locks->unlock(LockFile::side, int64_t{n} * kBlockSize);
  }
  block_locks_.clear();
}

// Reads block n whole (only its head is used) and keeps its original bytes for a roll-back.
int SideChange::read_block_head(int32_t n, unsigned char head[kBlockHeaderSize]) {
  if (n <= 0) return kSideFileAccess;
  unsigned char block[kBlockSize];
  int rc = read_exact(*t_.side, int64_t{n} * kBlockSize, block, kBlockSize, kSideFileAccess);
  if (rc != 0) return rc;
  // Only the first read saves the block, so roll_back restores what it held before the change.
  // Appended blocks had no earlier contents to save.
  if (!saved_.count(n) && !appended_.count(n)) {
    saved_.emplace(n, std::string(reinterpret_cast<char*>(block), kBlockSize));
  }
  std::memcpy(head, block, kBlockHeaderSize);
  return 0;
}

int SideChange::write_block(int32_t n, const unsigned char block[kBlockSize]) {
  int64_t pos = int64_t{n} * kBlockSize;
  if (!saved_.count(n) && !appended_.count(n)) {
    // An existing block not read before: keep what it held.
    unsigned char old[kBlockSize];
    int rc = read_exact(*t_.side, pos, old, kBlockSize, kSideFileAccess);
    if (rc != 0) return rc;
    saved_.emplace(n, std::string(reinterpret_cast<char*>(old), kBlockSize));
  }
  // roll_back rewrites only blocks recorded here, unless the file was resized.
  written_.insert(n);
  return write_exact(*t_.side, pos, block, kBlockSize, kSideFileAccess);
}

// Writes the head only. Callers read the same block through read_block_head first, which is what
// saves it for roll_back.
int SideChange::write_block_head(int32_t n, const unsigned char head[kBlockHeaderSize]) {
  written_.insert(n);
  return write_exact(*t_.side, int64_t{n} * kBlockSize, head, kBlockHeaderSize, kSideFileAccess);
}

// Reuses the old chain's blocks in order, then free-list blocks, then new blocks at the end, and
// frees old blocks left over. An empty value leaves *new_ref 0 and frees the whole old chain.
int SideChange::write_chain(std::string_view value, int32_t old_ref, int32_t* new_ref) {
  *new_ref = 0;
  if (!t_.side) return kSideFileAccess;
  int32_t prev = 0;
  int32_t b = old_ref;
  unsigned char B[kBlockSize];
  unsigned char head[kBlockHeaderSize];
  size_t at = 0;
  size_t left = value.size();
  int rc = 0;
  while (left > 0) {
    int32_t n;
    if (b != 0) {
      n = b;
    } else {
      // The header is needed only when a block must come from the free list or the end of the
      // file.
      if ((rc = load_header()) != 0) return rc;
      if (free_count() > 0) {
        n = free_head();
        if ((rc = read_block_head(n, head)) != 0) return rc;
        set_free_head(get_i32(head + 4));
        set_free_count(free_count() - 1);
      } else {
        n = block_count();
        if (n <= 0 || n == INT32_MAX) return kSideFileAccess;
        set_block_count(n + 1);
        appended_.insert(n);
        resized_ = true;
      }
    }
    if (*new_ref == 0) *new_ref = n;
    if ((rc = lock_block(n)) != 0) return rc;
    if (b != 0) {
      if ((rc = read_block_head(b, head)) != 0) return rc;
      b = get_i32(head + 4);
    }
    // A block is written only once its successor is known, since the link goes at offset 4. B
    // still holds the previous block's contents built last time round.
    if (prev != 0) {
      put_i32(B + 4, n);
      if ((rc = write_block(prev, B)) != 0) return rc;
      unlock_block(prev);
    }
    size_t k = std::min(left, static_cast<size_t>(kBlockData));
    std::memset(B, 0, sizeof B);
    put_i32(B, prev);
    put_i32(B + 4, 0);
    put_i32(B + 8, static_cast<int32_t>(k));
    std::memcpy(B + kBlockHeaderSize, value.data() + at, k);
    at += k;
    left -= k;
    prev = n;
  }
  // The last block goes out with next link 0.
  if (prev != 0 && (rc = write_block(prev, B)) != 0) return rc;
  // The old chain was longer than the value: b is its first block not reused. free_from clears
  // that block's previous link as the first block it frees.
  if (b != 0) {
    if ((rc = load_header()) != 0) return rc;
    unlock_blocks();
    if ((rc = free_from(b)) != 0) return rc;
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

// Puts the whole chain at the front of the free list. Each block's used count becomes 0, the first
// block's previous link 0, and the last block's next link the old free head, whose previous link
// becomes that last block. Then the free head becomes ref and the free count grows by the chain's
// length.
int SideChange::free_from(int32_t ref) {
  int32_t head = ref;
  int32_t freed = 0;
  bool trim = false;
  int32_t n = ref;
  int32_t held = 0;
  // One more step than the larger of the header's and the file's block count; going past it means
  // the chain has a cycle.
  int64_t limit = std::max<int64_t>(block_count(), header_length_ / kBlockSize) + 1;
  unsigned char buf[kBlockSize];
  int rc = 0;
  for (;;) {
    if (limit-- <= 0) return kSideFileAccess;  // a cycle in a damaged chain
    // Freeing the file's last block lets trim_tail shorten the file afterwards.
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

// Drops free blocks from the end of the file. With 10 blocks, where 9 and 8 are free and 7 is in
// use, both free blocks are unlinked from the free list, j stops at 7, the count becomes 8 and the
// file is cut to 8 * kBlockSize.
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
    // The head of the free list has no previous block to relink, so the free head moves to its
    // successor instead.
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
    resized_ = true;
    if ((rc = t_.side->truncate(int64_t{j + 1} * kBlockSize)) != 0) return rc;
  }
  return 0;
}

int SideChange::finish() {
  if (header_loaded_) {
    // Set before the write, so roll_back restores the original header even after a partial write.
    header_written_ = true;
    int rc = write_exact(*t_.side, 0, header_, kSideHeaderSize, kSideFileAccess);
    if (rc != 0) return rc;
  }
  committed_ = true;
  return 0;
}

// Best effort throughout: a step that fails here cannot be undone either, and the failure
// the caller reports is the one that made it roll back.
void SideChange::roll_back() {
  if (!t_.side) return;
  for (const auto& [n, bytes] : saved_) {
    // Once the length has changed, every saved block is written back, not only those this change
    // wrote.
    if (written_.count(n) || resized_) {
      (void)t_.side->write_at(int64_t{n} * kBlockSize, bytes.data(), bytes.size());
    }
  }
  // The length changes only under the header lock, which this change still holds.
  if (resized_ && header_length_ >= 0) {
    int64_t len = t_.side->length();
    if (len >= 0 && len != header_length_) (void)t_.side->truncate(header_length_);
  }
  if (header_written_) (void)t_.side->write_at(0, original_header_, kSideHeaderSize);
  saved_.clear();
  written_.clear();
  committed_ = false;
}

}  // namespace storage

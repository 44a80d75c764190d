#include "storage/side_repair.h"

#include <vector>

#include "storage/error.h"

namespace storage {
namespace {

struct Head {
  int32_t prev = 0, next = 0, used = 0;
};

class SideRepair {
 public:
  SideRepair(Table& t, int32_t blocks)
      : t_(t), blocks_(blocks), heads_(blocks), in_chain_(blocks), listed_(blocks) {}

  int run(int32_t record_count, const unsigned char header[kSideHeaderSize], int64_t length);

 private:
  int read_head(int32_t n);
  int mark_stored_values(int32_t record_count);
  int rebuild_free_list(int32_t head, int32_t free_count);

  Table& t_;
  int32_t blocks_;              // whole blocks present: the new block_count before trimming
  std::vector<Head> heads_;     // block heads read so far
  std::vector<char> in_chain_;  // blocks of a stored value
  std::vector<char> listed_;    // blocks of the new free list
  std::vector<int32_t> list_;   // the new free list, in order
};

int SideRepair::read_head(int32_t n) {
  unsigned char b[kBlockHeaderSize];
  if (read_exact(*t_.side, int64_t{n} * kBlockSize, b, sizeof b, kSideFileUnreadable) != 0) {
    return kSideFileUnreadable;
  }
  heads_[n] = {get_i32(b), get_i32(b + 4), get_i32(b + 8)};
  return 0;
}

// Follows the chain of every byte-string and memo value of every record (marked ones still
// own theirs until a pack frees them). A block shared with another chain or met twice is old
// damage the repair leaves alone; it only stops following there.
int SideRepair::mark_stored_values(int32_t record_count) {
  for (int32_t r = 0; r < record_count; ++r) {
    for (const FieldDescriptor& f : t_.fields) {
      if (!is_chain_type(f.type)) continue;
      int64_t pos = 0;
      unsigned char ref[4];
      if (!t_.record_pos(r, &pos, f.offset) ||
          read_exact(*t_.file, pos, ref, 4, kSideFileUnreadable) != 0) {
        return kSideFileUnreadable;
      }
      for (int32_t n = get_i32(ref); n > 0;) {
        if (n >= blocks_) return kSideFileDamaged;  // the cut took part of this value
        if (in_chain_[n]) break;
        in_chain_[n] = 1;
        if (read_head(n) != 0) return kSideFileUnreadable;
        n = heads_[n].next;
      }
    }
  }
  return 0;
}

// The old list's entries below the new end, in their order, up to the first link that leads
// out of the file or anywhere else a free block cannot be. When that lost part of the list,
// every other block that holds no value and is marked unused joins it, in block order.
int SideRepair::rebuild_free_list(int32_t head, int32_t free_count) {
  bool whole = true;
  for (int32_t n = head; n != 0;) {
    if (n < 0 || n >= blocks_ || listed_[n] || in_chain_[n]) {
      whole = false;
      break;
    }
    if (read_head(n) != 0) return kSideFileUnreadable;
    if (heads_[n].used != 0) {
      whole = false;
      break;
    }
    listed_[n] = 1;
    list_.push_back(n);
    n = heads_[n].next;
  }
  if (whole && static_cast<int64_t>(list_.size()) == free_count) return 0;
  for (int32_t n = 1; n < blocks_; ++n) {
    if (listed_[n] || in_chain_[n]) continue;
    if (read_head(n) != 0) return kSideFileUnreadable;
    if (heads_[n].used != 0) continue;  // a data block no record refers to: left as it is
    listed_[n] = 1;
    list_.push_back(n);
  }
  return 0;
}

int SideRepair::run(int32_t record_count, const unsigned char header[kSideHeaderSize],
                    int64_t length) {
  int rc = mark_stored_values(record_count);
  if (rc == 0) rc = rebuild_free_list(get_i32(header + 24), get_i32(header + 20));
  if (rc != 0) return rc;

  // Free blocks at the end go, as free_chain trims them.
  int32_t end = blocks_;
  while (end > 1 && listed_[end - 1]) listed_[--end] = 0;
  std::erase_if(list_, [&](int32_t n) { return !listed_[n]; });

  // Links first, the length next and the header last: until the header is written every
  // open sees the file still short and repairs it again.
  for (size_t i = 0; i < list_.size(); ++i) {
    int32_t n = list_[i];
    Head want{i > 0 ? list_[i - 1] : 0, i + 1 < list_.size() ? list_[i + 1] : 0, 0};
    if (heads_[n].prev == want.prev && heads_[n].next == want.next) continue;
    unsigned char b[kBlockHeaderSize];
    put_i32(b, want.prev);
    put_i32(b + 4, want.next);
    put_i32(b + 8, 0);
    if (write_exact(*t_.side, int64_t{n} * kBlockSize, b, sizeof b, kSideFileUnreadable) != 0) {
      return kSideFileUnreadable;
    }
  }
  if (length != int64_t{end} * kBlockSize && t_.side->truncate(int64_t{end} * kBlockSize) != 0) {
    return kSideFileUnreadable;
  }
  unsigned char counts[12];
  put_i32(counts, end);
  put_i32(counts + 4, static_cast<int32_t>(list_.size()));
  put_i32(counts + 8, list_.empty() ? 0 : list_[0]);
  return write_exact(*t_.side, 16, counts, sizeof counts, kSideFileUnreadable) == 0
             ? 0
             : kSideFileUnreadable;
}

}  // namespace

int repair_side_length(Table& t, int32_t record_count, const unsigned char header[kSideHeaderSize],
                       int64_t length) {
  int64_t blocks = length / kBlockSize;
  if (blocks < 1) return kSideFileDamaged;  // the header block itself is cut
  // Shorter than block_count blocks, so blocks < INT32_MAX.
  SideRepair repair(t, static_cast<int32_t>(blocks));
  return repair.run(record_count, header, length);
}

}  // namespace storage

// Block chains of the side file: reading a value, storing a value over an old chain and
// returning a chain to the free-block list. A SideChange runs inside a Change
// (storage/commit/change.h), so its writes reach the file only when the whole change commits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/format/table.h"
#include "storage/value.h"

namespace storage {

[[nodiscard]] int read_chain(Table& t, int32_t ref, std::string* out);
// The same a block's bytes at a time, each under its block lock; a piece refused (false) stops
// the read with kReadFieldFailed. A failure may come after some pieces.
using ChainPiece = std::function<bool(const char* p, size_t n)>;
[[nodiscard]] int read_chain(Table& t, int32_t ref, const ChainPiece& out);

// The blocks the records' chains hold, read once and then kept up to date by each value's
// change. Shared by the operations of one change: the change holds the side file's header
// lock until it commits, so no other program takes or frees a block meanwhile.
struct ChainMap {
  bool mapped = false;
  std::vector<char> in_chain;  // per block
  bool dangling = false;       // some chain links past the block count
  // The map an earlier change left, offered to this one (none: always read afresh).
  KeptChains* kept = nullptr;

  bool holds(int32_t n) const {
    return n >= 0 && static_cast<size_t>(n) < in_chain.size() && in_chain[static_cast<size_t>(n)];
  }
  void set(int32_t n, bool held) {
    if (n < 0) return;
    if (static_cast<size_t>(n) >= in_chain.size()) in_chain.resize(static_cast<size_t>(n) + 1, 0);
    in_chain[static_cast<size_t>(n)] = held ? 1 : 0;
  }
};

class SideChange {
 public:
  // `shared`: the map of the change this one is part of; none maps the chains afresh.
  explicit SideChange(Table& t, ChainMap* shared = nullptr)
      : t_(t), map_(shared ? shared : &own_map_) {
    if (!shared) ++t.side_writes_unmapped;
  }
  ~SideChange();  // gives its locks back (the open Change keeps them until it commits)

  // Stores `value` over the chain at `old_ref` (0: none); *new_ref receives the reference.
  // An old chain that loops or leaves the file fails with kSideFileAccess, and no block is
  // taken that a record's chain still holds (kSideFileDamaged: the side file needs a repair).
  [[nodiscard]] int write_chain(std::string_view value, int32_t old_ref, int32_t* new_ref);
  // The same with the value read from `value` as the blocks are filled; a value it cannot give
  // fails with kWriteFieldFailed. Blocks past the side file's end are written through at once
  // for a large value (PendingFile::write_growth_through), so it is never held whole.
  [[nodiscard]] int write_chain(ValueSource& value, int32_t old_ref, int32_t* new_ref);
  [[nodiscard]] int free_chain(int32_t ref);
  // Writes the header back, when it was loaded. 0 or a code.
  [[nodiscard]] int finish();
  // Whether a chain met so far is broken in itself (a link out of the file, a loop), rather
  // than unreadable for now.
  bool met_broken_chain() const { return broken_; }

 private:
  int load_header();
  int lock_block(int32_t n);
  void unlock_block(int32_t n);
  void unlock_blocks();
  int read_block_head(int32_t n, unsigned char head[kBlockHeaderSize]);
  int write_block(int32_t n, const unsigned char block[kBlockSize]);
  int write_block_head(int32_t n, const unsigned char head[kBlockHeaderSize]);
  // Gathers the new chain's filled blocks while they are consecutive, so that a run of them is
  // one write: one cipher call over whole pages, one held extent or one write past the end.
  int put_block(int32_t n, const unsigned char block[kBlockSize]);
  int flush_run();
  // Frees the chain from `ref` on; meeting a block of `keep` (the new chain) means it loops.
  int free_from(int32_t ref, const std::unordered_set<int32_t>* keep = nullptr);
  int trim_tail();
  // Picks the block a value goes on in: the free list's head or a new block at the end.
  int take_block(int32_t* n);
  // The blocks the records' chains hold, once, before the first block is taken.
  int map_chains();
  // The kept map, when the headers are still those it was kept with and the free list offers
  // no block it calls held. False: read afresh.
  bool take_up_kept(int* rc);
  int32_t block_count() const { return get_i32(header_ + 16); }
  int32_t free_count() const { return get_i32(header_ + 20); }
  int32_t free_head() const { return get_i32(header_ + 24); }
  void set_block_count(int32_t v) { put_i32(header_ + 16, v); }
  void set_free_count(int32_t v) { put_i32(header_ + 20, v); }
  void set_free_head(int32_t v) { put_i32(header_ + 24, v); }

  Table& t_;
  bool header_loaded_ = false;
  bool header_locked_ = false;
  unsigned char header_[kSideHeaderSize] = {};
  int64_t side_length_ = -1;     // the side file's length when the header was loaded
  int64_t locked_ahead_to_ = 0;  // the end of the block locks taken ahead past it
  // Blocks in the file locked one after another so far, and the end of the run taken ahead
  // of them.
  int32_t last_locked_ = 0;
  int64_t in_order_ = 0;
  int64_t in_file_ahead_to_ = 0;
  std::unordered_map<int32_t, int> block_locks_;
  bool broken_ = false;
  std::string run_;  // blocks run_first_, run_first_ + 1, ... not yet written
  int32_t run_first_ = 0;
  ChainMap own_map_;
  ChainMap* map_;
};

}  // namespace storage

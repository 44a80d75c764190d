// The writes and cuts of a change held back until it commits. A PendingFile sits under the
// cipher of each of a table's two files and passes every call through, until a change begins:
// from then on its writes and cuts stay here, and its reads and length see them, so the
// algorithms of a change run unchanged and leave exactly their bytes, which the commit then
// writes (storage/commit/change.h). Marks let part of a change be dropped again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_wrapper.h"

namespace storage {

class PendingFile final : public FileWrapper {
 public:
  // The most bytes one change may hold (runs of 0 bytes are free): a change past it fails
  // with kOutOfMemory, so a damaged record size cannot fill the memory.
  static constexpr int64_t kMaxHeld = int64_t{64} << 20;

  using FileWrapper::FileWrapper;

  void hold();     // from now on, keep writes and cuts here
  void discard();  // forget what is held and pass through again
  bool holding() const { return holding_; }
  bool changed() const { return !extents_.empty() || length_.has_value(); }

  int64_t read_at(int64_t pos, void* buf, size_t n) override;
  int64_t write_at(int64_t pos, const void* buf, size_t n) override;
  int64_t length() override;
  int truncate(int64_t length) override;

  // Marks nest; rewinding to one drops every write and cut made since.
  size_t mark() const { return undo_.size(); }
  void rewind(size_t mark);
  // Keeps undo records only while some mark may still be rewound to.
  void keep_marks(bool keep);

  // While on, a write that only lengthens the file (it starts exactly at the file's end, past
  // every held byte, and the change cut nothing) goes straight to the file instead of being
  // held: the blocks of a large value past the side file's block count, which no one reaches
  // until the change's header covers them. The change makes them durable before its journal,
  // and cuts them off again when it ends without reaching the files.
  void write_growth_through(bool on) { growth_through_ = on; }
  // Lets this change hold `bytes` more than kMaxHeld: the blocks of a value the caller gave,
  // which are as large as the value itself, not a damaged size's.
  void allow_more(int64_t bytes) { allowed_ += bytes; }
  // The file's length before the first such write; -1 when there was none.
  int64_t grown_from() const { return grown_from_; }

  // What the held change does to the file, once the file is `orig` bytes long: the ranges of
  // bytes it sets (adjacent writes joined; a range past `orig` is the part the file grows by)
  // and the length it ends at. Bytes cut and then written again count as set.
  struct Range {
    int64_t pos, len;
  };
  std::vector<Range> ranges(int64_t orig);
  int64_t final_length(int64_t orig) const;
  // The bytes the change leaves in [pos, pos + n), a part of its ranges.
  void copy_new(int64_t pos, char* buf, size_t n) const;

 private:
  // Held bytes from a position on: literal bytes, or `zeros` 0 bytes when `bytes` is empty.
  struct Extent {
    std::string bytes;
    int64_t zeros = 0;
    int64_t size() const { return bytes.empty() ? zeros : static_cast<int64_t>(bytes.size()); }
  };
  struct Undo {
    std::vector<std::pair<int64_t, Extent>> removed;  // extents as they were before the step
    int64_t from, to;                                 // the span the step changed
    std::optional<int64_t> length;
    int64_t floor;
  };

  void put(int64_t pos, Extent e);
  void add_extent(int64_t pos, Extent e);
  // Takes the extents overlapping [from, to) out, keeping their parts outside it.
  void cut_out(int64_t from, int64_t to, Undo* undo);
  int64_t extents_end() const;

  bool holding_ = false;
  std::map<int64_t, Extent> extents_;  // disjoint
  int64_t held_ = 0;                   // literal bytes in them
  std::optional<int64_t> length_;      // set once the change cut or lengthened the file
  int64_t floor_ = INT64_MAX;          // the shortest the change cut the file to
  bool keep_undo_ = false;
  std::vector<Undo> undo_;
  int64_t allowed_ = kMaxHeld;
  bool growth_through_ = false;
  int64_t grown_from_ = -1;
};

}  // namespace storage

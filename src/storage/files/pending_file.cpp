/*
 * Holds a change's writes and cuts in memory as disjoint extents keyed by offset, so reads and
 * length see the change while the file underneath stays as it was. write_at stores literal bytes
 * or a count of zeros through put, which first removes the overlapped span with cut_out. truncate
 * removes everything past the new length and lowers floor_, below which the file's own bytes still
 * show. read_at reads the file up to floor_, fills the rest with zeros, then overlays the extents
 * with copy_new. While keep_marks is on, each step records an Undo for rewind, and ranges and
 * final_length tell the commit what to write.
 */
#include "storage/files/pending_file.h"

#include <algorithm>
#include <cstring>

#include "storage/error.h"

namespace storage {
namespace {

// Compares the buffer with itself shifted by one byte: when the first byte is 0 and each byte
// equals the next, every byte is 0. An empty buffer counts as not zero.
bool all_zero(const void* buf, size_t n) {
  const auto* p = static_cast<const unsigned char*>(buf);
  return n > 0 && p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

}  // namespace

// Clears anything left from an earlier change before holding starts.
void PendingFile::hold() {
  discard();
  holding_ = true;
}

void PendingFile::discard() {
  holding_ = false;
  extents_.clear();
  held_ = 0;
  length_.reset();
  floor_ = INT64_MAX;
  keep_undo_ = false;
  undo_.clear();
  // A grant from allow_more lasts for one change only.
  allowed_ = kMaxHeld;
  growth_through_ = false;
  grown_from_ = -1;
}

int64_t PendingFile::extents_end() const {
  if (extents_.empty()) return 0;
  auto last = std::prev(extents_.end());
  return last->first + last->second.size();
}

// Without a cut, the length is the larger of the file's end and the held extents' end. For
// example, a 100-byte file with 8 bytes held at 120 reads as 128 long.
int64_t PendingFile::length() {
  if (!holding_) return inner().length();
  if (length_) return *length_;
  const int64_t n = inner().length();
  return n < 0 ? n : std::max(n, extents_end());
}

int64_t PendingFile::read_at(int64_t pos, void* buf, size_t n) {
  if (!holding_) return inner().read_at(pos, buf, n);
  if (pos < 0) return kSeekFailed;
  const int64_t len = length();
  if (len < 0) return len;
  if (pos >= len || n == 0) return 0;
  // The read is clamped to the held length. For example, pos 90, n 20 and length 100 give 10
  // bytes.
  const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), len - pos));
  char* out = static_cast<char*>(buf);
  // The file's own bytes up to where the change cut it, then 0 bytes.
  size_t got = 0;
  // floor_ stays INT64_MAX until a cut, so with no cut the whole span comes from the file.
  if (pos < floor_) {
    const auto base = static_cast<size_t>(std::min<int64_t>(want, floor_ - pos));
    const int64_t k = inner().read_at(pos, out, base);
    if (k < 0) return k;
    got = static_cast<size_t>(k);
    // Short before the file's end is a short read, as the file gave it.
    if (got < base) {
      const int64_t end = inner().length();
      if (end < 0) return end;
      if (pos + k < end) return k;
    }
  }
  // Bytes the file did not supply, past its end or below a cut, read as 0 before the held extents
  // are laid over them.
  std::memset(out + got, 0, want - got);
  copy_new(pos, out, want);
  return static_cast<int64_t>(want);
}

void PendingFile::copy_new(int64_t pos, char* buf, size_t n) const {
  const int64_t end = pos + static_cast<int64_t>(n);
  // Steps back once to the extent starting at or before pos, which may overlap it; the extents are
  // disjoint, so later ones all start past pos.
  auto it = extents_.upper_bound(pos);
  if (it != extents_.begin()) --it;
  for (; it != extents_.end() && it->first < end; ++it) {
    const int64_t from = std::max(pos, it->first);
    const int64_t to = std::min(end, it->first + it->second.size());
    if (from >= to) continue;
    char* dst = buf + (from - pos);
    if (it->second.bytes.empty()) {
      std::memset(dst, 0, static_cast<size_t>(to - from));
    } else {
      std::memcpy(dst, it->second.bytes.data() + (from - it->first),
                  static_cast<size_t>(to - from));
    }
  }
}

int64_t PendingFile::write_at(int64_t pos, const void* buf, size_t n) {
  if (!holding_) return inner().write_at(pos, buf, n);
  if (pos < 0) return kSeekFailed;
  if (n == 0) return 0;
  if (growth_through_ && !length_ && pos >= extents_end()) {
    const int64_t end = inner().length();
    if (end < 0) return end;
    if (pos == end) {
      const int64_t k = inner().write_at(pos, buf, n);
      if (k > 0 && grown_from_ < 0) grown_from_ = pos;
      return k;
    }
  }
  // Runs of 0 bytes (a new record's body) are kept as their count.
  Extent e;
  if (all_zero(buf, n)) {
    e.zeros = static_cast<int64_t>(n);
  } else {
    // Only literal bytes count against the limit; runs of zeros are stored as a count.
    if (held_ + static_cast<int64_t>(n) > allowed_) return kOutOfMemory;
    e.bytes.assign(static_cast<const char*>(buf), n);
  }
  put(pos, std::move(e));
  // Only a length fixed by an earlier truncate needs raising; otherwise length() derives the
  // length from the extents.
  if (length_) length_ = std::max(*length_, pos + static_cast<int64_t>(n));
  return static_cast<int64_t>(n);
}

int PendingFile::truncate(int64_t length) {
  if (!holding_) return inner().truncate(length);
  if (length < 0) return kSeekFailed;
  Undo undo{{}, length, INT64_MAX, length_, floor_};
  cut_out(length, INT64_MAX, keep_undo_ ? &undo : nullptr);
  if (keep_undo_) undo_.push_back(std::move(undo));
  length_ = length;
  // Keeps the shortest cut, so bytes below it still come from the file.
  floor_ = std::min(floor_, length);
  return 0;
}

void PendingFile::put(int64_t pos, Extent e) {
  const int64_t end = pos + e.size();
  Undo undo{{}, pos, end, length_, floor_};
  cut_out(pos, end, keep_undo_ ? &undo : nullptr);
  // A run of 0 bytes right after another grows it, so a long run stays one extent.
  auto before = extents_.lower_bound(pos);
  if (e.bytes.empty() && before != extents_.begin()) {
    auto prev = std::prev(before);
    // Not while undo records are kept: a merged run would leave rewind no extent of its own to
    // remove.
    if (prev->second.bytes.empty() && prev->first + prev->second.zeros == pos && !keep_undo_) {
      prev->second.zeros += e.zeros;
      return;
    }
  }
  add_extent(pos, std::move(e));
  if (keep_undo_) undo_.push_back(std::move(undo));
}

void PendingFile::add_extent(int64_t pos, Extent e) {
  held_ += static_cast<int64_t>(e.bytes.size());
  extents_.emplace(pos, std::move(e));
}

void PendingFile::cut_out(int64_t from, int64_t to, Undo* undo) {
  auto it = extents_.upper_bound(from);
  // Includes the preceding extent when it runs past from.
  if (it != extents_.begin() && std::prev(it)->first + std::prev(it)->second.size() > from) --it;
  while (it != extents_.end() && it->first < to) {
    const int64_t start = it->first;
    Extent old = std::move(it->second);
    held_ -= static_cast<int64_t>(old.bytes.size());
    it = extents_.erase(it);
    const int64_t old_end = start + old.size();
    if (start < from) {
      Extent left;
      if (old.bytes.empty()) {
        left.zeros = from - start;
      } else {
        left.bytes = old.bytes.substr(0, static_cast<size_t>(from - start));
      }
      add_extent(start, std::move(left));
    }
    if (old_end > to) {
      Extent right;
      if (old.bytes.empty()) {
        right.zeros = old_end - to;
      } else {
        right.bytes = old.bytes.substr(static_cast<size_t>(to - start));
      }
      add_extent(to, std::move(right));
      // The right part starts at to, so searching past it ends the loop.
      it = extents_.upper_bound(to);
    }
    if (undo) undo->removed.emplace_back(start, std::move(old));
  }
}

void PendingFile::keep_marks(bool keep) {
  keep_undo_ = keep;
  if (!keep) undo_.clear();
}

// Widens each step's span to cover the extents it removed, clears that span, then restores them
// along with the old length and floor.
void PendingFile::rewind(size_t mark) {
  while (undo_.size() > mark) {
    Undo& u = undo_.back();
    int64_t from = u.from, to = u.to;
    for (const auto& [start, e] : u.removed) {
      from = std::min(from, start);
      to = std::max(to, start + e.size());
    }
    cut_out(from, to, nullptr);
    for (auto& [start, e] : u.removed) add_extent(start, std::move(e));
    length_ = u.length;
    floor_ = u.floor;
    undo_.pop_back();
  }
}

int64_t PendingFile::final_length(int64_t orig) const {
  return length_ ? *length_ : std::max(orig, extents_end());
}

std::vector<PendingFile::Range> PendingFile::ranges(int64_t orig) {
  const int64_t final = final_length(orig);
  // For example, orig 100 cut to 40 and written back out to 100 keeps 100.
  const int64_t kept = std::min(orig, final);  // the old bytes that stay in the file
  std::vector<Range> spans;
  for (const auto& [start, e] : extents_) {
    const int64_t end = std::min(start + e.size(), kept);
    if (start < end) spans.push_back({start, end - start});
  }
  // Bytes the change cut and the file then has again are 0 bytes the change sets.
  if (floor_ < kept) spans.push_back({floor_, kept - floor_});
  std::sort(spans.begin(), spans.end(), [](Range a, Range b) { return a.pos < b.pos; });
  std::vector<Range> out;
  for (Range r : spans) {
    // Ranges that touch are joined as well as ranges that overlap.
    if (!out.empty() && out.back().pos + out.back().len >= r.pos) {
      out.back().len = std::max(out.back().pos + out.back().len, r.pos + r.len) - out.back().pos;
    } else {
      out.push_back(r);
    }
  }
  // Everything past the old end is the file's growth, holes included.
  if (final > orig) out.push_back({orig, final - orig});
  return out;
}

}  // namespace storage

#include "storage/commit/commit_plan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <unordered_map>

#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/format.h"
#include "storage/format/table.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 65536;

struct Span {
  int64_t pos, len;
  int64_t end() const { return pos + len; }
};

// The part of [a, b) inside [lo, hi), if any.
bool clip(int64_t a, int64_t b, int64_t lo, int64_t hi, Span* out) {
  const int64_t x = std::max(a, lo), y = std::min(b, hi);
  if (x >= y) return false;
  *out = {x, y - x};
  return true;
}

// One of the table's two files as the plan sees it.
struct PlanFile {
  PendingFile* pending = nullptr;          // none: the table has no such file
  EncipheredFile* after = nullptr;         // the file as the change leaves it, deciphered
  std::unique_ptr<EncipheredFile> before;  // the raw file as it is, deciphered
  int64_t before_len = -1, after_len = -1;
  std::vector<PendingFile::Range> ranges;

  File& raw() const { return pending->inner(); }
  // The raw bytes the change leaves in [pos, pos + n), a part of its ranges.
  void fresh(int64_t pos, char* buf, size_t n) const {
    std::memset(buf, 0, n);
    pending->copy_new(pos, buf, n);
  }
};

int load_files(Table& t, const TailRewrite* tail, PlanFile files[2]) {
  PendingFile* pendings[2] = {t.table_pending, t.side_pending};
  EncipheredFile* plains[2] = {t.file.get(), t.side.get()};
  for (int i = 0; i < 2; ++i) {
    PlanFile& f = files[i];
    if (!pendings[i]) continue;
    f.pending = pendings[i];
    f.after = plains[i];
    f.before = std::make_unique<EncipheredFile>(std::make_unique<FileRef>(f.raw()), *plains[i]);
    f.before_len = f.raw().length();
    if (f.before_len < 0) return static_cast<int>(f.before_len);
    f.ranges = f.pending->ranges(f.before_len);
    f.after_len = f.pending->final_length(f.before_len);
  }
  if (tail) {
    PlanFile& f = files[0];
    if (tail->start < 0 || tail->start > tail->length || tail->length > f.before_len) {
      return kUnknown;
    }
    // The tail's rewrite stands for every held write in it (a mark of a record it removes).
    std::vector<PendingFile::Range> kept;
    for (const auto& r : f.ranges) {
      Span s;
      if (clip(r.pos, r.pos + r.len, 0, tail->start, &s)) kept.push_back({s.pos, s.len});
    }
    f.ranges = std::move(kept);
    f.after_len = tail->length;
  }
  return 0;
}

// Reads `n` plain bytes at `pos`; what lies past the file's end reads as 0 bytes.
int read_plain(File& f, int64_t pos, void* buf, size_t n) {
  std::memset(buf, 0, n);
  const int64_t k = f.read_at(pos, buf, n);
  return k < 0 ? static_cast<int>(k) : 0;
}

std::string enciphered(EncipheredFile& like, int64_t pos, std::string plain) {
  like.transform(pos, plain.data(), plain.size());
  return plain;
}

// Appends a write of the change's own bytes, joined to the last step when it goes on from it.
void add_write(std::vector<PlanStep>* steps, int file, Span s) {
  if (!steps->empty()) {
    PlanStep& last = steps->back();
    if (last.kind == PlanStep::Kind::write && last.file == file && last.bytes.empty() &&
        last.pos + last.len == s.pos) {
      last.len += s.len;
      return;
    }
  }
  steps->push_back({PlanStep::Kind::write, file, s.pos, s.len, {}});
}

struct Head {
  int32_t prev = 0, next = 0, used = 0;
};

// A touched block of the side file (block 0, the header's, aside).
struct Block {
  int32_t n = 0;
  bool was = false, stays = false;  // present before the change, and after it
  Head before, after;
  std::vector<Span> pieces;  // the bytes of it the change writes
};

class SidePlan {
 public:
  explicit SidePlan(PlanFile& f) : f_(f) {}
  int run();

  std::vector<PlanStep> grow, take, data, freed, finish;

 private:
  int read_heads(bool after, int32_t from, int32_t to, std::vector<Head>* out);
  int load_blocks();
  void plan_header();
  void order_data();

  PlanFile& f_;
  unsigned char h0_[kSideHeaderSize] = {}, h1_[kSideHeaderSize] = {};
  int32_t bc0_ = 1;
  std::vector<Span> header_, block0_;
  std::vector<Block> blocks_;  // ascending
  std::unordered_map<int32_t, size_t> index_;
  int64_t grown_to_ = 0;  // the file's length once the blocks past block_count are written
};

// The heads of blocks [from, to) as the file was (after: as the change leaves it).
int SidePlan::read_heads(bool after, int32_t from, int32_t to, std::vector<Head>* out) {
  File& f = after ? static_cast<File&>(*f_.after) : static_cast<File&>(*f_.before);
  const int64_t len = after ? f_.after_len : f_.before_len;
  std::string buf;
  out->clear();
  for (int32_t n = from; n < to;) {
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(to, n + kPiece / kBlockSize));
    buf.assign(static_cast<size_t>(m - n) * kBlockSize, '\0');
    const int64_t at = int64_t{n} * kBlockSize;
    if (at < len) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(buf.size(), len - at));
      if (int rc = read_plain(f, at, buf.data(), want)) return rc;
    }
    for (int32_t k = n; k < m; ++k) {
      const auto* p = reinterpret_cast<const unsigned char*>(buf.data()) +
                      static_cast<size_t>(k - n) * kBlockSize;
      out->push_back({get_i32(p), get_i32(p + 4), get_i32(p + 8)});
    }
    n = m;
  }
  return 0;
}

int SidePlan::load_blocks() {
  const int64_t end0 = int64_t{bc0_} * kBlockSize;
  for (const auto& r : f_.ranges) {
    Span s;
    if (clip(r.pos, r.pos + r.len, 0, kSideHeaderSize, &s)) header_.push_back(s);
    if (clip(r.pos, r.pos + r.len, kSideHeaderSize, kBlockSize, &s)) block0_.push_back(s);
    if (clip(r.pos, r.pos + r.len, std::max<int64_t>(end0, kBlockSize), INT64_MAX, &s)) {
      add_write(&grow, 1, s);
      grown_to_ = std::max(grown_to_, s.end());
    }
    for (int64_t at = std::max<int64_t>(r.pos, kBlockSize); at < std::min(r.pos + r.len, end0);) {
      const auto n = static_cast<int32_t>(at / kBlockSize);
      const int64_t stop = std::min({r.pos + r.len, end0, int64_t{n + 1} * kBlockSize});
      if (blocks_.empty() || blocks_.back().n != n) {
        blocks_.push_back({});
        blocks_.back().n = n;
      }
      blocks_.back().pieces.push_back({at, stop - at});
      at = stop;
    }
  }
  // The heads, read in runs of neighbouring blocks.
  std::vector<Head> before, after;
  for (size_t i = 0; i < blocks_.size();) {
    size_t j = i + 1;
    while (j < blocks_.size() && blocks_[j].n == blocks_[j - 1].n + 1) ++j;
    const int32_t from = blocks_[i].n, to = blocks_[j - 1].n + 1;
    if (int rc = read_heads(false, from, to, &before)) return rc;
    if (int rc = read_heads(true, from, to, &after)) return rc;
    for (size_t k = i; k < j; ++k) {
      Block& b = blocks_[k];
      const int64_t at = int64_t{b.n} * kBlockSize;
      b.was = at + kBlockHeaderSize <= f_.before_len;
      b.stays = at < f_.after_len;
      b.before = before[static_cast<size_t>(b.n - from)];
      b.after = after[static_cast<size_t>(b.n - from)];
      index_[b.n] = k;
    }
    i = j;
  }
  return 0;
}

// While the blocks change, the header on disk must never list a block that holds data or name
// a block past the file's end: first a header that covers the new blocks and leaves off the
// free list every block that becomes data (the rest of the old list when the blocks taken
// were its head, as the algorithms take them; an empty list when anything else about it
// changes: its blocks are then leaked, never wrong), and the final one last.
void SidePlan::plan_header() {
  if (std::memcmp(h0_, h1_, kSideHeaderSize) == 0) return;
  const int32_t bc1 = get_i32(h1_ + 16), fc0 = get_i32(h0_ + 20);
  const auto data_before = [](const Block& b) { return b.was && b.before.used > 0; };
  size_t taken = 0;
  for (const Block& b : blocks_) taken += b.stays && b.after.used > 0 && !data_before(b);
  // The old list's head, past the blocks taken from it.
  int32_t head = get_i32(h0_ + 24);
  size_t skipped = 0;
  for (;;) {
    auto it = index_.find(head);
    if (head == 0 || it == index_.end() || skipped > taken) break;
    const Block& b = blocks_[it->second];
    if (!(b.stays && b.after.used > 0 && !data_before(b)) || !b.was) break;
    ++skipped;
    head = b.before.next;
  }
  bool suffix = skipped == taken && static_cast<int64_t>(skipped) <= fc0;
  for (const Block& b : blocks_) {
    if (!b.stays || b.after.used > 0 || !b.was || b.before.used > 0) continue;
    // A free block that stays free: only the new head's prev_block may change.
    if (b.before.next != b.after.next || (b.before.prev != b.after.prev && b.n != head)) {
      suffix = false;
    }
  }
  // Free blocks the cut of trailing blocks takes were unlinked from the list.
  const int32_t cut_from = static_cast<int32_t>((f_.after_len + kBlockSize - 1) / kBlockSize);
  const auto cut_to = static_cast<int32_t>(std::min<int64_t>(bc0_, f_.before_len / kBlockSize));
  std::vector<Head> cut;
  if (suffix && cut_from < cut_to && read_heads(false, cut_from, cut_to, &cut) == 0) {
    for (const Head& h : cut) suffix = suffix && h.used > 0;
  } else if (cut_from < cut_to) {
    suffix = false;
  }
  unsigned char mid[kSideHeaderSize];
  std::memcpy(mid, h0_, sizeof mid);
  put_i32(mid + 16, std::max(bc0_, bc1));
  put_i32(mid + 20, suffix ? fc0 - static_cast<int32_t>(skipped) : 0);
  put_i32(mid + 24, suffix ? head : 0);
  const unsigned char* last = h0_;
  if (std::memcmp(mid, h0_, sizeof mid) != 0) {
    std::string plain(reinterpret_cast<const char*>(mid + 16), 12);
    take.push_back({PlanStep::Kind::write, 1, 16, 12, enciphered(*f_.before, 16, plain)});
    last = mid;
  }
  if (std::memcmp(last, h1_, kSideHeaderSize) != 0) {
    for (const Span& s : header_) add_write(&finish, 1, s);
  }
}

// Blocks that hold data afterwards: each after the blocks it newly links to, and after the
// block whose old link to it goes.
void SidePlan::order_data() {
  std::vector<size_t> nodes;
  std::unordered_map<int32_t, size_t> at;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (b.stays && b.after.used > 0) {
      at[b.n] = nodes.size();
      nodes.push_back(i);
    }
  }
  std::vector<std::vector<size_t>> then(nodes.size());
  std::vector<int> waits(nodes.size(), 0);
  const auto edge = [&](size_t first, size_t second) {
    then[first].push_back(second);
    ++waits[second];
  };
  for (size_t k = 0; k < nodes.size(); ++k) {
    const Block& b = blocks_[nodes[k]];
    const bool linked = b.was && b.before.used > 0;
    auto to = at.find(b.after.next);
    if (b.after.next != 0 && to != at.end() && to->second != k &&
        (!linked || b.before.next != b.after.next)) {
      edge(to->second, k);
    }
    auto from = at.find(b.before.next);
    if (linked && b.before.next != 0 && b.before.next != b.after.next && from != at.end() &&
        from->second != k) {
      edge(k, from->second);
    }
  }
  // Ready blocks in ascending order, so runs of neighbours join into one write.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (waits[k] == 0) ready.push(k);
  }
  std::vector<char> done(nodes.size(), 0);
  const auto emit = [&](size_t k) {
    done[k] = 1;
    for (const Span& s : blocks_[nodes[k]].pieces) add_write(&data, 1, s);
  };
  while (!ready.empty()) {
    const size_t k = ready.top();
    ready.pop();
    emit(k);
    for (size_t next : then[k]) {
      if (--waits[next] == 0) ready.push(next);
    }
  }
  // A cycle (not made by the algorithms): the rest as it comes.
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (!done[k]) emit(k);
  }
}

int SidePlan::run() {
  if (f_.ranges.empty() && f_.before_len == f_.after_len) return 0;
  if (f_.before_len < kSideHeaderSize || f_.after_len < kSideHeaderSize) return kSideFileAccess;
  if (int rc = read_plain(*f_.before, 0, h0_, sizeof h0_)) return rc;
  if (int rc = read_plain(*f_.after, 0, h1_, sizeof h1_)) return rc;
  bc0_ = std::max<int32_t>(1, get_i32(h0_ + 16));
  grown_to_ = f_.before_len;
  if (int rc = load_blocks()) return rc;
  plan_header();
  order_data();
  for (const Block& b : blocks_) {
    if (!b.stays || b.after.used > 0) continue;
    for (const Span& s : b.pieces) add_write(&freed, 1, s);
  }
  for (const Span& s : block0_) add_write(&finish, 1, s);
  if (f_.after_len > grown_to_) {
    grow.insert(grow.begin(), {PlanStep::Kind::truncate, 1, f_.after_len, 0, {}});
  } else if (f_.after_len < grown_to_) {
    finish.push_back({PlanStep::Kind::truncate, 1, f_.after_len, 0, {}});
  }
  return 0;
}

class TablePlan {
 public:
  TablePlan(Table& t, PlanFile& f, const TailRewrite* tail) : t_(t), f_(f), tail_(tail) {}
  int run();

  std::vector<PlanStep> unref, records, header;

 private:
  int plan_record(int64_t index, const std::vector<Span>& pieces);

  Table& t_;
  PlanFile& f_;
  const TailRewrite* tail_;
};

// A record that loses a reference loses it before the chain is freed or reused; one that also
// gains one has its lost references cleared first, and is written whole after the new chain.
int TablePlan::plan_record(int64_t index, const std::vector<Span>& pieces) {
  bool lost = false, gained = false;
  std::vector<int64_t> cleared;
  for (const FieldDescriptor& d : t_.fields) {
    if (!is_chain_type(d.type)) continue;
    int64_t pos = 0;
    if (!t_.record_pos(index, &pos, d.offset)) continue;
    bool written = false;
    for (const Span& s : pieces) written = written || (s.pos < pos + 4 && pos < s.end());
    if (!written) continue;
    unsigned char r0[4], r1[4];
    if (int rc = read_plain(*f_.before, pos, r0, 4)) return rc;
    if (int rc = read_plain(*f_.after, pos, r1, 4)) return rc;
    const int32_t was = get_i32(r0), is = get_i32(r1);
    if (was == is) continue;
    if (was != 0) {
      lost = true;
      cleared.push_back(pos);
    }
    gained = gained || is != 0;
  }
  if (lost && gained) {
    for (int64_t pos : cleared) {
      unref.push_back(
          {PlanStep::Kind::write, 0, pos, 4, enciphered(*f_.before, pos, std::string(4, '\0'))});
    }
  }
  for (const Span& s : pieces) add_write(lost && !gained ? &unref : &records, 0, s);
  return 0;
}

int TablePlan::run() {
  unsigned char pair[4] = {};
  if (f_.before_len >= kRecordCountOffset + 4) {
    if (int rc = read_plain(*f_.before, kRecordCountOffset, pair, 4)) return rc;
  }
  const int64_t count0 = std::max(get_i32(pair), 0);
  const int64_t ds = t_.data_start, rs = t_.record_size;
  if (tail_) unref.push_back({PlanStep::Kind::tail, 0, tail_->start, 0, {}});
  int64_t grown_to = f_.before_len;
  int64_t current = -1;
  std::vector<Span> pieces;
  const auto flush = [&]() -> int {
    int rc = current >= 0 ? plan_record(current, pieces) : 0;
    pieces.clear();
    current = -1;
    return rc;
  };
  for (const auto& r : f_.ranges) {
    Span s;
    if (clip(r.pos, r.pos + r.len, 0, ds, &s)) add_write(&header, 0, s);
    for (int64_t at = std::max(r.pos, ds); at < r.pos + r.len;) {
      const int64_t index = (at - ds) / rs;
      const int64_t stop = std::min(r.pos + r.len, ds + (index + 1) * rs);
      if (index >= count0) {
        // Appended: no one counts it yet.
        if (int rc = flush()) return rc;
        add_write(&records, 0, {at, stop - at});
        grown_to = std::max(grown_to, stop);
      } else {
        if (index != current) {
          if (int rc = flush()) return rc;
          current = index;
        }
        pieces.push_back({at, stop - at});
      }
      at = stop;
    }
  }
  if (int rc = flush()) return rc;
  if (f_.after_len > grown_to) {
    records.insert(records.begin(), {PlanStep::Kind::truncate, 0, f_.after_len, 0, {}});
  } else if (f_.after_len < grown_to) {
    header.push_back({PlanStep::Kind::truncate, 0, f_.after_len, 0, {}});
  }
  return 0;
}

void append(std::vector<PlanStep>* to, std::vector<PlanStep>& from) {
  for (PlanStep& s : from) to->push_back(std::move(s));
}

// The lengths each file passes through; false when the steps do not end at the length the
// change leaves.
bool trace_lengths(const PlanFile files[2], CommitPlan* plan) {
  JournalLengths& l = plan->lengths;
  for (int i = 0; i < 2; ++i) {
    if (!files[i].pending) continue;
    int64_t len = files[i].before_len;
    l.before[i] = l.low[i] = l.high[i] = len;
    for (const PlanStep& s : plan->steps) {
      if (s.file != i || s.kind == PlanStep::Kind::tail) continue;
      len = s.kind == PlanStep::Kind::truncate ? s.pos : std::max(len, s.pos + s.len);
      l.low[i] = std::min(l.low[i], len);
      l.high[i] = std::max(l.high[i], len);
    }
    l.after[i] = files[i].after_len;
    if (len != l.after[i]) return false;
  }
  return true;
}

}  // namespace

int plan_commit(Table& t, const TailRewrite* tail, CommitPlan* plan) {
  *plan = {};
  PlanFile files[2];
  if (int rc = load_files(t, tail, files)) return rc;
  SidePlan side(files[1]);
  if (files[1].pending) {
    if (int rc = side.run()) return rc;
  }
  TablePlan table(t, files[0], tail);
  if (int rc = table.run()) return rc;
  append(&plan->steps, side.grow);
  append(&plan->steps, side.take);
  append(&plan->steps, table.unref);
  append(&plan->steps, side.data);
  append(&plan->steps, table.records);
  append(&plan->steps, table.header);
  append(&plan->steps, side.freed);
  append(&plan->steps, side.finish);
  return trace_lengths(files, plan) ? 0 : kUnknown;
}

namespace {

// The chunks of the journal's ranges, and the versions the steps leave in them.
class VersionBuilder {
 public:
  VersionBuilder(const PlanFile files[2], CommitPlan& plan) : files_(files), plan_(plan) {}

  void add_ranges(const TailRewrite* tail);
  // The tail's writes, each a step of the journal's from `first` on; *writes how many.
  int run_tail(const TailRewrite& tail, EncipheredFile& like, uint32_t first, uint32_t* writes);
  int run_steps();
  void finish();

 private:
  struct Chunk {
    std::vector<ChunkVersion> versions;
    int pending = 0;      // steps still to write into it
    std::string current;  // its bytes, while a later step needs them
    bool have_current = false;
  };
  // The range and chunk holding byte `pos` of file `file`; false when none does.
  bool locate(int file, int64_t pos, size_t* range, size_t* chunk) const;
  int64_t chunk_start(size_t r, size_t k) const {
    const PlanRange& pr = plan_.ranges[r];
    return k == 0 ? pr.pos : (pr.pos / kJournalChunk + static_cast<int64_t>(k)) * kJournalChunk;
  }
  int64_t chunk_end(size_t r, size_t k) const {
    const PlanRange& pr = plan_.ranges[r];
    return std::min(pr.pos + pr.len,
                    (pr.pos / kJournalChunk + static_cast<int64_t>(k) + 1) * kJournalChunk);
  }
  // What the chunk held before the change: its old bytes, or 0 bytes past the old end.
  int old_bytes(size_t r, size_t k, std::string* out) const;
  // Puts raw bytes [pos, pos + n) of a write of `step` into the chunks they fall in.
  int feed(uint32_t step, int file, int64_t pos, const char* p, size_t n);

  const PlanFile* files_;
  CommitPlan& plan_;
  std::vector<std::vector<Chunk>> chunks_;  // per range
  std::vector<size_t> tail_chunks_;         // (range, chunk) pairs the last tail write touched
};

bool VersionBuilder::locate(int file, int64_t pos, size_t* range, size_t* chunk) const {
  const auto& rs = plan_.ranges;
  auto it =
      std::upper_bound(rs.begin(), rs.end(), std::make_pair(file, pos),
                       [](const std::pair<int, int64_t>& key, const PlanRange& r) {
                         return key.first < r.file || (key.first == r.file && key.second < r.pos);
                       });
  if (it == rs.begin()) return false;
  --it;
  if (it->file != file || pos >= it->pos + it->len) return false;
  *range = static_cast<size_t>(it - rs.begin());
  *chunk = static_cast<size_t>(pos / kJournalChunk - it->pos / kJournalChunk);
  return true;
}

void VersionBuilder::add_ranges(const TailRewrite* tail) {
  for (int i = 0; i < 2; ++i) {
    const PlanFile& f = files_[i];
    if (!f.pending) continue;
    const int64_t before = f.before_len, after = f.after_len;
    const int64_t tail_start = i == 0 && tail ? tail->start : INT64_MAX;
    std::vector<Span> spans;
    for (const PlanStep& s : plan_.steps) {
      if (s.file == i && s.kind == PlanStep::Kind::write) spans.push_back({s.pos, s.len});
    }
    const int64_t watched = i == 0 ? kHeaderSize : kSideHeaderSize;
    if (before > 0) spans.push_back({0, std::min(before, watched)});
    if (after < before) spans.push_back({after, before - after});
    std::vector<Span> merged;
    std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.pos < b.pos; });
    for (Span s : spans) {
      Span c;
      if (!clip(s.pos, s.end(), 0, tail_start, &c)) continue;
      if (!merged.empty() && merged.back().end() >= c.pos) {
        merged.back().len = std::max(merged.back().end(), c.end()) - merged.back().pos;
      } else {
        merged.push_back(c);
      }
    }
    if (tail_start < before) merged.push_back({tail_start, before - tail_start});
    uint32_t cut_step = 0;
    for (size_t k = 0; k < plan_.steps.size(); ++k) {
      const PlanStep& s = plan_.steps[k];
      if (s.file == i && s.kind == PlanStep::Kind::truncate && s.pos < before) {
        cut_step = static_cast<uint32_t>(k);
      }
    }
    // Split at the old and the new end: overwritten, cut off, grown.
    for (Span s : merged) {
      const struct {
        RangeKind kind;
        int64_t lo, hi;
      } parts[] = {{RangeKind::overwrite, 0, std::min(before, after)},
                   {RangeKind::cut, after, before},
                   {RangeKind::grow, before, after}};
      std::vector<PlanRange> pieces;
      for (const auto& part : parts) {
        Span c;
        if (clip(s.pos, s.end(), part.lo, part.hi, &c)) {
          pieces.push_back(
              {part.kind, i, c.pos, c.len, part.kind == RangeKind::cut ? cut_step : 0u, {}});
        }
      }
      std::sort(pieces.begin(), pieces.end(),
                [](const PlanRange& a, const PlanRange& b) { return a.pos < b.pos; });
      for (PlanRange& p : pieces) plan_.ranges.push_back(std::move(p));
    }
  }
  chunks_.resize(plan_.ranges.size());
  for (size_t r = 0; r < plan_.ranges.size(); ++r) {
    chunks_[r].resize(static_cast<size_t>(chunk_count(plan_.ranges[r].pos, plan_.ranges[r].len)));
  }
  // How many writes each chunk takes, so bytes are kept only while another write needs them.
  for (const PlanStep& s : plan_.steps) {
    if (s.kind != PlanStep::Kind::write) continue;
    for_each_chunk(s.pos, s.len, [&](int64_t at, int64_t) {
      size_t r, k;
      if (locate(s.file, at, &r, &k)) ++chunks_[r][k].pending;
    });
  }
}

int VersionBuilder::old_bytes(size_t r, size_t k, std::string* out) const {
  const PlanRange& pr = plan_.ranges[r];
  const int64_t at = chunk_start(r, k), n = chunk_end(r, k) - at;
  out->assign(static_cast<size_t>(n), '\0');
  if (pr.kind == RangeKind::grow) return 0;
  File& raw = files_[pr.file].raw();
  const int64_t got = raw.read_at(at, out->data(), out->size());
  return got < 0 ? static_cast<int>(got) : 0;
}

int VersionBuilder::feed(uint32_t step, int file, int64_t pos, const char* p, size_t n) {
  const int64_t end = pos + static_cast<int64_t>(n);
  for (int64_t at = pos; at < end;) {
    size_t r, k;
    if (!locate(file, at, &r, &k)) return kUnknown;  // a write outside the journal's ranges
    const int64_t cs = chunk_start(r, k), ce = chunk_end(r, k);
    const int64_t stop = std::min(end, ce);
    Chunk& c = chunks_[r][k];
    // A chunk's bytes are kept while another write is still to come into it.
    const bool keep = --c.pending > 0;
    uint64_t digest;
    if (at == cs && stop == ce) {
      digest = chunk_digest(p + (at - pos), static_cast<size_t>(ce - cs));
      if (keep) {
        c.current.assign(p + (at - pos), static_cast<size_t>(ce - cs));
        c.have_current = true;
      }
    } else {
      if (!c.have_current) {
        if (int rc = old_bytes(r, k, &c.current)) return rc;
        c.have_current = true;
      }
      std::memcpy(c.current.data() + (at - cs), p + (at - pos), static_cast<size_t>(stop - at));
      digest = chunk_digest(c.current.data(), c.current.size());
    }
    if (!keep) {
      std::string().swap(c.current);
      c.have_current = false;
    }
    if (c.versions.empty() || c.versions.back().digest != digest) {
      c.versions.push_back({step, digest});
    } else {
      c.versions.back().step = step;
    }
    at = stop;
  }
  return 0;
}

int VersionBuilder::run_steps() {
  std::string buf;
  for (size_t i = 0; i < plan_.steps.size(); ++i) {
    const PlanStep& s = plan_.steps[i];
    if (s.kind != PlanStep::Kind::write) continue;
    const uint32_t step = plan_.journal_step[i];
    if (!s.bytes.empty()) {
      if (int rc = feed(step, s.file, s.pos, s.bytes.data(), s.bytes.size())) return rc;
      continue;
    }
    for (int64_t at = s.pos; at < s.pos + s.len;) {
      const int64_t stop = std::min(s.pos + s.len, (at + kPiece) / kJournalChunk * kJournalChunk);
      buf.resize(static_cast<size_t>(stop - at));
      files_[s.file].fresh(at, buf.data(), buf.size());
      if (int rc = feed(step, s.file, at, buf.data(), buf.size())) return rc;
      at = stop;
    }
  }
  return 0;
}

// Where the tail's writes go while the journal is made: into the versions of its chunks.
class TailVersions final : public File {
 public:
  using Feed = std::function<int(int64_t pos, const char* p, size_t n)>;
  explicit TailVersions(Feed feed) : feed_(std::move(feed)) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    int rc = feed_(pos, static_cast<const char*>(buf), n);
    return rc != 0 ? rc : static_cast<int64_t>(n);
  }
  int64_t read_at(int64_t, void*, size_t) override { return kUnknown; }
  int64_t length() override { return kUnknown; }
  int truncate(int64_t) override { return kUnknown; }
  int sync() override { return kUnknown; }
  int lock(int64_t, int64_t) override { return kUnknown; }
  int unlock(int64_t, int64_t) override { return kUnknown; }

 private:
  Feed feed_;
};

int VersionBuilder::run_tail(const TailRewrite& tail, EncipheredFile& like, uint32_t first,
                             uint32_t* writes) {
  *writes = 0;
  // A tail write may cover a chunk only in part, and the next one starts inside the last one.
  // A chunk holds, exactly: the bytes it was left with when a write last covered it in part
  // (kept until one covers it whole), else the last write's when that one covered it whole
  // (no earlier write can have: each write starts at or after the last one's start and ends
  // past its end), else its old bytes.
  std::map<std::pair<size_t, size_t>, std::string> in_part;
  std::string last;
  int64_t last_at = 0;
  std::string chunk;
  auto sink = std::make_unique<TailVersions>([&](int64_t pos, const char* p, size_t n) -> int {
    const int64_t end = pos + static_cast<int64_t>(n);
    // Each write starts at or after the last one's start and ends past its end, as a pack's
    // batches do.
    if (pos < tail.start ||
        (*writes > 0 && (pos < last_at || end <= last_at + static_cast<int64_t>(last.size())))) {
      return kUnknown;
    }
    const uint32_t step = first + *writes;
    for (int64_t at = pos; at < end;) {
      size_t r, k;
      if (!locate(0, at, &r, &k)) return kUnknown;
      const int64_t cs = chunk_start(r, k), ce = chunk_end(r, k), stop = std::min(end, ce);
      uint64_t digest;
      if (at == cs && stop == ce) {
        digest = chunk_digest(p + (at - pos), static_cast<size_t>(ce - cs));
        in_part.erase({r, k});
      } else {
        auto it = in_part.find({r, k});
        if (it != in_part.end()) {
          chunk = it->second;
        } else if (*writes > 0 && last_at <= cs &&
                   ce <= last_at + static_cast<int64_t>(last.size())) {
          chunk.assign(last, static_cast<size_t>(cs - last_at), static_cast<size_t>(ce - cs));
        } else if (int rc = old_bytes(r, k, &chunk)) {
          return rc;
        }
        std::memcpy(chunk.data() + (at - cs), p + (at - pos), static_cast<size_t>(stop - at));
        digest = chunk_digest(chunk.data(), chunk.size());
        in_part[{r, k}] = chunk;
      }
      auto& v = chunks_[r][k].versions;
      if (v.empty() || v.back().digest != digest) {
        v.push_back({step, digest});
      } else {
        v.back().step = step;
      }
      at = stop;
    }
    last.assign(p, n);
    last_at = pos;
    ++*writes;
    return 0;
  });
  EncipheredFile out(std::move(sink), like);
  return tail.write(out);
}

void VersionBuilder::finish() {
  for (size_t r = 0; r < plan_.ranges.size(); ++r) {
    RangeVersions& v = plan_.ranges[r].versions;
    v = {};
    for (size_t k = 0; k < chunks_[r].size(); ++k) {
      if (k > 0) v.next_chunk();
      for (const ChunkVersion& c : chunks_[r][k].versions) v.add(c);
    }
  }
  chunks_.clear();
}

// Hands each write of a tail straight to the raw file, whole: one write moves a run of records
// down and leaves husks behind them at once.
class TailSink final : public File {
 public:
  explicit TailSink(File& raw) : raw_(raw) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    const int64_t k = raw_.write_at(pos, buf, n);
    if (k < 0) return k;
    return static_cast<size_t>(k) == n ? k : int64_t{kDiskFull};
  }
  int64_t read_at(int64_t, void*, size_t) override { return kUnknown; }
  int64_t length() override { return kUnknown; }
  int truncate(int64_t) override { return kUnknown; }
  int sync() override { return kUnknown; }
  int lock(int64_t, int64_t) override { return kUnknown; }
  int unlock(int64_t, int64_t) override { return kUnknown; }

 private:
  File& raw_;
};

}  // namespace

int plan_versions(Table& t, const TailRewrite* tail, CommitPlan* plan) {
  PlanFile files[2];
  if (int rc = load_files(t, tail, files)) return rc;
  plan->ranges.clear();
  VersionBuilder b(files, *plan);
  b.add_ranges(tail);
  // The tail's writes first, to number the steps after them; they touch no chunk another step
  // writes (the tail stands for every held write in it).
  uint32_t tail_at = 0, tail_writes = 0;
  for (size_t i = 0; i < plan->steps.size(); ++i) {
    if (plan->steps[i].kind == PlanStep::Kind::tail) tail_at = static_cast<uint32_t>(i);
  }
  if (tail) {
    if (int rc = b.run_tail(*tail, *t.file, tail_at, &tail_writes)) return rc;
  }
  plan->journal_step.clear();
  uint32_t n = 0;
  for (const PlanStep& s : plan->steps) {
    plan->journal_step.push_back(n);
    n += s.kind == PlanStep::Kind::tail ? tail_writes : 1;
  }
  plan->journal_steps = n;
  for (PlanRange& r : plan->ranges) {
    if (r.kind == RangeKind::cut) r.cut_step = plan->journal_step[r.cut_step];
  }
  if (int rc = b.run_steps()) return rc;
  b.finish();
  return 0;
}

namespace {

// Hands each write of a tail to the journal as a step of its own.
class TailSteps final : public File {
 public:
  explicit TailSteps(JournalWriter& w) : w_(w) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    int rc = w_.begin_write(JournalFile::table, pos, static_cast<int64_t>(n), true);
    if (rc == 0) rc = w_.write_bytes(static_cast<const char*>(buf), n);
    if (rc == 0) rc = w_.end_write();
    return rc != 0 ? rc : static_cast<int64_t>(n);
  }
  int64_t read_at(int64_t, void*, size_t) override { return kUnknown; }
  int64_t length() override { return kUnknown; }
  int truncate(int64_t) override { return kUnknown; }
  int sync() override { return kUnknown; }
  int lock(int64_t, int64_t) override { return kUnknown; }
  int unlock(int64_t, int64_t) override { return kUnknown; }

 private:
  JournalWriter& w_;
};

}  // namespace

int journal_steps(Table& t, const TailRewrite* tail, const CommitPlan& plan, JournalWriter& w) {
  PendingFile* pendings[2] = {t.table_pending, t.side_pending};
  std::string buf;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const PlanStep& s = plan.steps[i];
    PendingFile* p = pendings[s.file];
    if (!p) return kUnknown;
    const auto file = static_cast<JournalFile>(s.file);
    int rc = 0;
    if (s.kind == PlanStep::Kind::truncate) {
      rc = w.length_step(file, s.pos);
    } else if (s.kind == PlanStep::Kind::tail) {
      if (!tail) return kUnknown;
      EncipheredFile out(std::make_unique<TailSteps>(w), *t.file);
      rc = tail->write(out);
    } else {
      rc = w.begin_write(file, s.pos, s.len, false);
      if (!s.bytes.empty()) {
        if (rc == 0) rc = w.write_bytes(s.bytes.data(), s.bytes.size());
      } else {
        // The bytes apply_plan writes, in the same pieces.
        for (int64_t at = s.pos; at < s.pos + s.len && rc == 0;) {
          const int64_t stop =
              std::min(s.pos + s.len, (at + kPiece) / kJournalChunk * kJournalChunk);
          buf.assign(static_cast<size_t>(stop - at), '\0');
          p->copy_new(at, buf.data(), buf.size());
          rc = w.write_bytes(buf.data(), buf.size());
          at = stop;
        }
      }
      if (rc == 0) rc = w.end_write();
    }
    if (rc != 0) return rc;
    // A tail that writes otherwise than it did for the versions is not journaled.
    const uint32_t due = i + 1 < plan.steps.size() ? plan.journal_step[i + 1] : plan.journal_steps;
    if (w.steps_written() != due) return kUnknown;
  }
  return 0;
}

int apply_plan(Table& t, const TailRewrite* tail, const CommitPlan& plan, size_t* failed) {
  PendingFile* pendings[2] = {t.table_pending, t.side_pending};
  std::string buf;
  for (*failed = 0; *failed < plan.steps.size(); ++*failed) {
    const PlanStep& s = plan.steps[*failed];
    PendingFile* p = pendings[s.file];
    if (!p) return kUnknown;
    File& raw = p->inner();
    if (s.kind == PlanStep::Kind::truncate) {
      if (int rc = raw.truncate(s.pos)) return rc;
      continue;
    }
    if (s.kind == PlanStep::Kind::tail) {
      if (!tail) return kUnknown;
      EncipheredFile out(std::make_unique<TailSink>(raw), *t.file);
      if (int rc = tail->write(out)) return rc;
      continue;
    }
    // In pieces that end on chunk boundaries, so a piece is whole chunks of this step.
    for (int64_t at = s.pos; at < s.pos + s.len;) {
      const int64_t stop = std::min(s.pos + s.len, (at + kPiece) / kJournalChunk * kJournalChunk);
      const size_t n = static_cast<size_t>(stop - at);
      const char* bytes;
      if (!s.bytes.empty()) {
        bytes = s.bytes.data() + (at - s.pos);
      } else {
        buf.resize(n);
        std::memset(buf.data(), 0, n);
        p->copy_new(at, buf.data(), n);
        bytes = buf.data();
      }
      const int64_t k = raw.write_at(at, bytes, n);
      if (k < 0) return static_cast<int>(k);
      if (static_cast<size_t>(k) != n) return kDiskFull;
      at = stop;
    }
  }
  return 0;
}

}  // namespace storage

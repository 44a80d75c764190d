#include "storage/commit/commit_plan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <queue>

#include "storage/cipher.h"
#include "storage/commit/plan_files.h"
#include "storage/error.h"
#include "storage/format.h"
#include "storage/format/table.h"

namespace storage {
namespace {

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

// A touched block of the side file (block 0, the header's, aside). A large value touches one
// for every 500 bytes: kept small.
struct Block {
  int32_t n = 0;
  bool was = false, stays = false;  // present before the change, and after it
  Head before, after;
  uint32_t first_piece = 0, pieces = 0;  // the bytes of it the change writes, in pieces_
};

class SidePlan {
 public:
  explicit SidePlan(PlanFile& f) : f_(f) {}
  int run();

  // Its steps, numbered as in commit_plan.h.
  std::vector<PlanStep> grow;    // 1. blocks past the old block_count (and the file grown)
  std::vector<PlanStep> take;    // 2. the header that covers them and lists no data block
  std::vector<PlanStep> data;    // 4. blocks holding data afterwards, each after its links
  std::vector<PlanStep> freed;   // 7. blocks free afterwards
  std::vector<PlanStep> finish;  // 8. the final header, the rest of block 0, then the cut

 private:
  int read_heads(bool after, int32_t from, int32_t to, std::vector<Head>* out);
  int load_blocks();
  void plan_header();
  void order_data();
  // The index in blocks_ of block n, or -1.
  int64_t find(int32_t n) const;
  template <typename Fn>
  void each_piece(const Block& b, Fn fn) const {
    for (uint32_t k = 0; k < b.pieces; ++k) fn(pieces_[b.first_piece + k]);
  }

  PlanFile& f_;
  unsigned char h0_[kSideHeaderSize] = {}, h1_[kSideHeaderSize] = {};
  int32_t bc0_ = 1;
  std::vector<Span> header_, block0_;
  std::vector<Block> blocks_;  // ascending
  std::vector<Span> pieces_;   // of each block in turn
  int64_t grown_to_ = 0;       // the file's length once the blocks past block_count are written
};

// The heads of blocks [from, to) as the file was (after: as the change leaves it).
int SidePlan::read_heads(bool after, int32_t from, int32_t to, std::vector<Head>* out) {
  File& f = after ? static_cast<File&>(*f_.after) : static_cast<File&>(*f_.before);
  const int64_t len = after ? f_.after_len : f_.before_len;
  std::string buf;
  out->clear();
  for (int32_t n = from; n < to;) {
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(to, n + kPlanPiece / kBlockSize));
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

int64_t SidePlan::find(int32_t n) const {
  auto it = std::lower_bound(blocks_.begin(), blocks_.end(), n,
                             [](const Block& b, int32_t m) { return b.n < m; });
  return it != blocks_.end() && it->n == n ? it - blocks_.begin() : -1;
}

int SidePlan::load_blocks() {
  const int64_t end0 = int64_t{bc0_} * kBlockSize;
  // As many as the ranges touch, so the list is made once.
  size_t touched = 0;
  for (const auto& r : f_.ranges) {
    const int64_t from = std::max<int64_t>(r.pos, kBlockSize), to = std::min(r.pos + r.len, end0);
    if (from < to) touched += static_cast<size_t>((to - 1) / kBlockSize - from / kBlockSize + 1);
  }
  blocks_.reserve(touched);
  pieces_.reserve(touched);
  for (const auto& r : f_.ranges) {
    Span s;
    if (clip(r.pos, r.pos + r.len, 0, kSideHeaderSize, &s)) header_.push_back(s);
    if (clip(r.pos, r.pos + r.len, kSideHeaderSize, kBlockSize, &s)) block0_.push_back(s);
    if (clip(r.pos, r.pos + r.len, std::max<int64_t>(end0, kBlockSize), INT64_MAX, &s)) {
      add_write(&grow, 1, s);  // 1.
      grown_to_ = std::max(grown_to_, s.end());
    }
    for (int64_t at = std::max<int64_t>(r.pos, kBlockSize); at < std::min(r.pos + r.len, end0);) {
      const auto n = static_cast<int32_t>(at / kBlockSize);
      const int64_t stop = std::min({r.pos + r.len, end0, int64_t{n + 1} * kBlockSize});
      if (blocks_.empty() || blocks_.back().n != n) {
        blocks_.push_back({});
        blocks_.back().n = n;
        blocks_.back().first_piece = static_cast<uint32_t>(pieces_.size());
      }
      pieces_.push_back({at, stop - at});
      ++blocks_.back().pieces;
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
    }
    i = j;
  }
  return 0;
}

// Steps 2 and 8. While the blocks change, the header on disk must never list a block that holds
// data or name a block past the file's end: first a header that covers the new blocks and leaves
// off the free list every block that becomes data (the rest of the old list when the blocks taken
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
    const int64_t at = head == 0 ? -1 : find(head);
    if (at < 0 || skipped > taken) break;
    const Block& b = blocks_[static_cast<size_t>(at)];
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
    take.push_back({PlanStep::Kind::write, 1, 16, 12, enciphered(*f_.before, 16, plain)});  // 2.
    last = mid;
  }
  if (std::memcmp(last, h1_, kSideHeaderSize) != 0) {
    for (const Span& s : header_) add_write(&finish, 1, s);  // 8.
  }
}

// Step 4. Blocks that hold data afterwards: each after the blocks it newly links to, and after
// the block whose old link to it goes.
void SidePlan::order_data() {
  std::vector<size_t> nodes;
  std::vector<int64_t> node_of(blocks_.size(), -1);  // per block
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (b.stays && b.after.used > 0) {
      node_of[i] = static_cast<int64_t>(nodes.size());
      nodes.push_back(i);
    }
  }
  // The node of block n, or -1.
  const auto node = [&](int32_t n) {
    const int64_t i = n == 0 ? -1 : find(n);
    return i < 0 ? -1 : node_of[static_cast<size_t>(i)];
  };
  std::vector<std::vector<size_t>> then(nodes.size());
  std::vector<int> waits(nodes.size(), 0);
  const auto edge = [&](size_t first, size_t second) {
    then[first].push_back(second);
    ++waits[second];
  };
  for (size_t k = 0; k < nodes.size(); ++k) {
    const Block& b = blocks_[nodes[k]];
    const bool linked = b.was && b.before.used > 0;
    const int64_t to = node(b.after.next);
    if (to >= 0 && static_cast<size_t>(to) != k && (!linked || b.before.next != b.after.next)) {
      edge(static_cast<size_t>(to), k);
    }
    const int64_t from = node(b.before.next);
    if (linked && b.before.next != b.after.next && from >= 0 && static_cast<size_t>(from) != k) {
      edge(k, static_cast<size_t>(from));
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
    each_piece(blocks_[nodes[k]], [&](const Span& s) { add_write(&data, 1, s); });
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
    each_piece(b, [&](const Span& s) { add_write(&freed, 1, s); });  // 7.
  }
  for (const Span& s : block0_) add_write(&finish, 1, s);  // 8.
  if (f_.after_len > grown_to_) {
    grow.insert(grow.begin(), {PlanStep::Kind::truncate, 1, f_.after_len, 0, {}});  // 1.
  } else if (f_.after_len < grown_to_) {
    finish.push_back({PlanStep::Kind::truncate, 1, f_.after_len, 0, {}});  // 8.
  }
  return 0;
}

class TablePlan {
 public:
  TablePlan(Table& t, PlanFile& f, const TailRewrite* tail) : t_(t), f_(f), tail_(tail) {}
  int run();

  // Its steps, numbered as in commit_plan.h.
  std::vector<PlanStep> unref;    // 3. records losing a reference, and a pack's tail
  std::vector<PlanStep> records;  // 5. the records themselves (the file grown first)
  std::vector<PlanStep> header;   // 6. record_count and next_record_id, then a pack's cut

 private:
  int plan_record(int64_t index, const std::vector<Span>& pieces);

  Table& t_;
  PlanFile& f_;
  const TailRewrite* tail_;
};

// Steps 3 and 5. A record that loses a reference loses it before the chain is freed or reused; one
// that also gains one has its lost references cleared first, and is written whole after the new
// chain.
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
  if (tail_) unref.push_back({PlanStep::Kind::tail, 0, tail_->start, 0, {}});  // 3.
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
    if (clip(r.pos, r.pos + r.len, 0, ds, &s)) add_write(&header, 0, s);  // 6.
    for (int64_t at = std::max(r.pos, ds); at < r.pos + r.len;) {
      const int64_t index = (at - ds) / rs;
      const int64_t stop = std::min(r.pos + r.len, ds + (index + 1) * rs);
      if (index >= count0) {
        // Appended: no one counts it yet.
        if (int rc = flush()) return rc;
        add_write(&records, 0, {at, stop - at});  // 5.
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
    records.insert(records.begin(), {PlanStep::Kind::truncate, 0, f_.after_len, 0, {}});  // 5.
  } else if (f_.after_len < grown_to) {
    header.push_back({PlanStep::Kind::truncate, 0, f_.after_len, 0, {}});  // 6.
  }
  return 0;
}

void append(std::vector<PlanStep>* to, std::vector<PlanStep>& from) {
  for (PlanStep& s : from) to->push_back(std::move(s));
}

// The lengths each file passes through (journal.h, rule 4); false when the steps do not end at
// the length the change leaves.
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
  if (int rc = load_plan_files(t, tail, files)) return rc;
  SidePlan side(files[1]);
  if (files[1].pending) {
    if (int rc = side.run()) return rc;
  }
  TablePlan table(t, files[0], tail);
  if (int rc = table.run()) return rc;
  // The order of commit_plan.h, step by step.
  append(&plan->steps, side.grow);      // 1.
  append(&plan->steps, side.take);      // 2.
  append(&plan->steps, table.unref);    // 3.
  append(&plan->steps, side.data);      // 4.
  append(&plan->steps, table.records);  // 5.
  append(&plan->steps, table.header);   // 6.
  append(&plan->steps, side.freed);     // 7.
  append(&plan->steps, side.finish);    // 8.
  return trace_lengths(files, plan) ? 0 : kUnknown;
}

namespace {

// Hands each write of a tail to its versions and to the journal as a step of its own.
class TailSteps final : public File {
 public:
  using Feed = std::function<int(int64_t, const char*, size_t)>;
  TailSteps(JournalWriter& w, const Feed& feed, std::vector<JournaledWrite>* journaled)
      : w_(w), feed_(feed), journaled_(journaled) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    const char* p = static_cast<const char*>(buf);
    int rc = feed_(pos, p, n);
    if (rc == 0) rc = w_.begin_write(JournalFile::table, pos, static_cast<int64_t>(n), true);
    journaled_->push_back({pos, static_cast<int64_t>(n), w_.position()});
    if (rc == 0) rc = w_.write_bytes(p, n);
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
  const Feed& feed_;
  std::vector<JournaledWrite>* journaled_;
};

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

int journal_steps(Table& t, const TailRewrite* tail, const CommitPlan& plan, JournalWriter& w,
                  const std::function<int(int64_t, const char*, size_t)>& tail_write,
                  std::vector<JournaledWrite>* journaled) {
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
      TailSteps out(w, tail_write, journaled);
      rc = tail->write(out);
    } else {
      rc = w.begin_write(file, s.pos, s.len, false);
      if (!s.bytes.empty()) {
        if (rc == 0) rc = w.write_bytes(s.bytes.data(), s.bytes.size());
      } else {
        // The bytes apply_plan writes, in the same pieces.
        for (int64_t at = s.pos; at < s.pos + s.len && rc == 0;) {
          const int64_t stop = piece_end(at, s.pos + s.len);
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

namespace {

// Copies a tail's writes from the journal, each to the file in one call, as the pass made it.
int copy_tail(File& journal, const std::vector<JournaledWrite>& writes, File& raw) {
  int64_t longest = 0;
  for (const JournaledWrite& w : writes) longest = std::max(longest, w.len);
  std::string buf;
  buf.reserve(static_cast<size_t>(longest));  // at once: growing would hold two copies
  for (const JournaledWrite& w : writes) {
    buf.resize(static_cast<size_t>(w.len));
    const int64_t got = journal.read_at(w.at, buf.data(), buf.size());
    if (got < 0) return static_cast<int>(got);
    if (got != w.len) return kUnknown;
    const int64_t k = raw.write_at(w.pos, buf.data(), buf.size());
    if (k < 0) return static_cast<int>(k);
    if (k != w.len) return kDiskFull;
  }
  return 0;
}

}  // namespace

int apply_plan(Table& t, const TailRewrite* tail, const CommitPlan& plan, size_t* failed,
               File* journal, const std::vector<JournaledWrite>* journaled) {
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
      if (journal && journaled) {
        if (int rc = copy_tail(*journal, *journaled, raw)) return rc;
        continue;
      }
      TailSink out(raw);
      if (int rc = tail->write(out)) return rc;
      continue;
    }
    // In pieces that end on chunk boundaries, so a piece is whole chunks of this step.
    for (int64_t at = s.pos; at < s.pos + s.len;) {
      const int64_t stop = piece_end(at, s.pos + s.len);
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

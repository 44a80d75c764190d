#include "storage/commit/replace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "storage/commit/change.h"
#include "storage/commit/journal.h"
#include "storage/commit/rollback.h"
#include "storage/error.h"
#include "storage/format.h"
#include "storage/recovery.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 65536;  // the most read or written at once
constexpr int64_t kChunk = kJournalChunk;
constexpr size_t kRunsKept = 512;  // runs of one phase before neighbours are joined
constexpr size_t kCachedPieces = 8;

struct Span {
  int64_t pos = 0, len = 0;
  int64_t end() const { return pos + len; }
};

// The spans one phase writes, ascending. Spans come in whole chunks (but where a file or a
// phase's part of it begins or ends), and are joined when less than `gap` apart; past
// kRunsKept the gap doubles. So no two runs share a chunk, and there are never more than
// kRunsKept, whatever the files: a joined run writes bytes that are the same already.
class Runs {
 public:
  void add(int64_t pos, int64_t end) {
    if (pos >= end) return;
    if (!s_.empty() && pos - s_.back().end() < gap_) {
      s_.back().len = std::max(s_.back().end(), end) - s_.back().pos;
    } else {
      s_.push_back({pos, end - pos});
    }
    while (s_.size() > kRunsKept) coarsen();
  }
  const std::vector<Span>& spans() const { return s_; }

 private:
  void coarsen() {
    gap_ *= 2;
    std::vector<Span> out;
    out.reserve(s_.size());
    for (const Span& s : s_) {
      if (!out.empty() && s.pos - out.back().end() < gap_) {
        out.back().len = s.end() - out.back().pos;
      } else {
        out.push_back(s);
      }
    }
    s_.swap(out);
  }

  std::vector<Span> s_;
  int64_t gap_ = kChunk;
};

// Reads of a few bytes here and there (the blocks of a chain), a piece at a time, with the
// last few pieces kept.
class PieceCache {
 public:
  void reset(File* f, int64_t len) {
    f_ = f;
    len_ = len;
    for (Slot& s : slots_) s.at = -1;
  }
  // `n` bytes at `pos`, all within the file's length: 0 or a read's code.
  int read(int64_t pos, char* out, size_t n) {
    while (n > 0) {
      const int64_t at = pos / kPiece * kPiece;
      Slot* slot = nullptr;
      Slot* victim = &slots_[0];
      for (Slot& s : slots_) {
        if (s.at == at) slot = &s;
        if (s.used < victim->used) victim = &s;
      }
      if (!slot) {
        slot = victim;
        slot->at = -1;
        const int64_t want = std::min(kPiece, len_ - at);
        if (want <= 0) return kEndOfFile;
        slot->buf.resize(static_cast<size_t>(want));
        if (int rc = read_exact(*f_, at, slot->buf.data(), slot->buf.size(), kEndOfFile)) {
          return rc;
        }
        slot->at = at;
      }
      slot->used = ++clock_;
      const auto off = static_cast<size_t>(pos - at);
      if (off >= slot->buf.size()) return kEndOfFile;
      const size_t take = std::min(n, slot->buf.size() - off);
      std::memcpy(out, slot->buf.data() + off, take);
      out += take;
      pos += static_cast<int64_t>(take);
      n -= take;
    }
    return 0;
  }

 private:
  struct Slot {
    int64_t at = -1;
    std::string buf;
    uint64_t used = 0;
  };
  File* f_ = nullptr;
  int64_t len_ = 0;
  std::array<Slot, kCachedPieces> slots_;
  uint64_t clock_ = 0;
};

// The phases, in the order their steps reach the files (replace.h).
enum Phase : int {
  kSideGrow,
  kSideTake,
  kUnref,
  kSideData,
  kRecords,
  kHeader,
  kTableCut,
  kSideFinal,
  kSideCut,
  kPhases
};
constexpr int kFileOf[kPhases] = {1, 1, 0, 1, 0, 0, 0, 1, 1};
constexpr bool is_cut(int p) {
  return p == kTableCut || p == kSideCut;
}
constexpr int cut_phase(int file) {
  return file == 0 ? kTableCut : kSideCut;
}

int64_t floor_div(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The part of [a, b) inside [lo, hi); empty when a >= b afterwards.
Span clip(int64_t a, int64_t b, int64_t lo, int64_t hi) {
  const int64_t x = std::max(a, lo), y = std::min(b, hi);
  return {x, std::max<int64_t>(0, y - x)};
}

// The end of the piece of a run that starts at `at`: whole chunks, at most kPiece bytes.
int64_t piece_end(int64_t at, int64_t end) {
  return std::min(end, (at / kPiece + 1) * kPiece);
}

}  // namespace

struct TableReplace::Impl {
  // One of the table's two files, with the one it becomes.
  struct Pair {
    File* now = nullptr;   // the table's raw file
    File* from = nullptr;  // the raw file it becomes
    EncipheredFile* cipher = nullptr;
    int64_t now_len = -1, from_len = -1;
  };
  struct Range {
    RangeKind kind;
    int file;
    int64_t pos, len;
    uint32_t cut_step;
  };

  Impl(Table& table, File& table_from, File* side_from) : t(table) {
    f[0].now = &t.table_pending->inner();
    f[0].from = &table_from;
    f[0].cipher = t.file.get();
    if (t.side_pending && side_from) {
      f[1].now = &t.side_pending->inner();
      f[1].from = side_from;
      f[1].cipher = t.side.get();
    }
  }

  bool has_side() const { return f[1].now != nullptr; }

  int plan();
  int read_shape();
  int read_side_headers();
  int scan_table();
  int scan_side();
  void number_steps();
  int trace_lengths();
  void add_ranges();

  int read_ref(bool from, int64_t pos, const char* piece, int64_t piece_at, int64_t piece_len,
               int32_t* ref);
  int chain_changed(int32_t ref, bool* changed);
  int cleared(int64_t record, int64_t pos, const char* now_piece, const char* from_piece,
              int64_t piece_at, int64_t now_piece_len, int64_t from_piece_len, bool* clear);
  template <typename Fn>
  int for_each_ref(int64_t from, int64_t to, bool starting_only, Fn fn);
  int unref_bytes(int64_t pos, size_t n, char* out);
  int phase_bytes(int p, int64_t pos, size_t n, char* out);

  int make_journal();
  int write_ranges(JournalWriter& w);
  int write_steps(JournalWriter& w);
  int undo(int cause, const FailedWrite& failed);
  void drop_journal();

  Table& t;
  Pair f[2];
  // The records as the table has them now.
  int64_t data_start = 0;
  int32_t record_size = 1;
  std::vector<int32_t> ref_offsets;  // of the chain fields
  int64_t count_now = 0, count_from = 0;
  bool same_shape = true;  // the other pair's records are laid out as the table's
  int32_t blocks_now = 1, blocks_from = 1;
  unsigned char take_raw[12] = {};  // the side header's count and free list in step 2
  Runs runs[kPhases];
  int64_t cut_to[kPhases];
  uint32_t first_step[kPhases] = {};
  uint32_t steps = 0;
  JournalLengths lengths;
  std::vector<Range> ranges;
  PieceCache side_now, side_from;
  std::unique_ptr<File> journal;
  bool planned = false;
};

int TableReplace::Impl::read_ref(bool from, int64_t pos, const char* piece, int64_t piece_at,
                                 int64_t piece_len, int32_t* ref) {
  *ref = 0;
  const Pair& p = f[0];
  if (pos + 4 > (from ? p.from_len : p.now_len)) return 0;
  unsigned char b[4];
  if (piece && pos >= piece_at && pos + 4 <= piece_at + piece_len) {
    std::memcpy(b, piece + (pos - piece_at), 4);
  } else if (int rc = read_exact(from ? *p.from : *p.now, pos, b, 4, kEndOfFile)) {
    return rc;
  }
  p.cipher->transform(pos, b, 4);
  *ref = get_i32(b);
  return 0;
}

// Whether the chain at `ref` differs in any block between the two side files, or cannot be
// followed in both.
int TableReplace::Impl::chain_changed(int32_t ref, bool* changed) {
  *changed = true;
  const int64_t common = std::min(blocks_now, blocks_from);
  const int64_t present = std::min(f[1].now_len, f[1].from_len);
  int64_t limit = blocks_now;
  char a[kBlockSize], b[kBlockSize];
  for (int64_t n = ref; n != 0;) {
    if (limit-- <= 0 || n < 1 || n >= common || (n + 1) * kBlockSize > present) return 0;
    if (int rc = side_now.read(n * kBlockSize, a, kBlockSize)) return rc;
    if (int rc = side_from.read(n * kBlockSize, b, kBlockSize)) return rc;
    if (std::memcmp(a, b, kBlockSize) != 0) return 0;
    unsigned char head[kBlockHeaderSize];
    std::memcpy(head, a, sizeof head);
    f[1].cipher->transform(n * kBlockSize, head, sizeof head);
    n = get_i32(head + 4);
  }
  *changed = false;
  return 0;
}

// Whether the reference at `pos` of record `record` is cleared in step 3: it goes, or its chain
// changes. The pieces, when given, hold the bytes from `piece_at` on of each table file.
int TableReplace::Impl::cleared(int64_t record, int64_t pos, const char* now_piece,
                                const char* from_piece, int64_t piece_at, int64_t now_piece_len,
                                int64_t from_piece_len, bool* clear) {
  *clear = false;
  int32_t a = 0, b = 0;
  if (int rc = read_ref(false, pos, now_piece, piece_at, now_piece_len, &a)) return rc;
  if (a == 0) return 0;
  *clear = true;
  if (!same_shape || record >= count_from) return 0;
  if (int rc = read_ref(true, pos, from_piece, piece_at, from_piece_len, &b)) return rc;
  if (a != b) return 0;
  return chain_changed(a, clear);
}

// Calls fn(record, pos) for each chain reference of the records counted now that lies within
// the table file and reaches into [from, to) (starting_only: starts there).
template <typename Fn>
int TableReplace::Impl::for_each_ref(int64_t from, int64_t to, bool starting_only, Fn fn) {
  for (int32_t off : ref_offsets) {
    const int64_t base = data_start + off;
    int64_t lo = floor_div(from - (starting_only ? 0 : 3) - base + record_size - 1, record_size);
    int64_t hi = floor_div(to - 1 - base, record_size);
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, count_now - 1);
    for (int64_t r = lo; r <= hi; ++r) {
      const int64_t pos = base + r * record_size;
      if (pos + 4 > f[0].now_len) break;
      if (int rc = fn(r, pos)) return rc;
    }
  }
  return 0;
}

int TableReplace::Impl::unref_bytes(int64_t pos, size_t n, char* out) {
  if (int rc = read_exact(*f[0].now, pos, out, n, kEndOfFile)) return rc;
  const int64_t end = pos + static_cast<int64_t>(n);
  return for_each_ref(pos, end, false, [&](int64_t r, int64_t at) -> int {
    bool clear = false;
    if (int rc = cleared(r, at, nullptr, nullptr, 0, 0, 0, &clear)) return rc;
    if (!clear) return 0;
    unsigned char zero[4] = {};
    f[0].cipher->transform(at, zero, 4);
    for (int64_t k = std::max(at, pos); k < std::min(at + 4, end); ++k) {
      out[k - pos] = static_cast<char>(zero[k - at]);
    }
    return 0;
  });
}

int TableReplace::Impl::phase_bytes(int p, int64_t pos, size_t n, char* out) {
  if (p == kUnref) return unref_bytes(pos, n, out);
  if (p == kSideTake) {
    if (pos < 16 || pos + static_cast<int64_t>(n) > 28) return kUnknown;
    std::memcpy(out, take_raw + (pos - 16), n);
    return 0;
  }
  return read_exact(*f[kFileOf[p]].from, pos, out, n, kEndOfFile);
}

// The other pair's header and fields against the table's: the same password, and whether its
// records lie where the table's do.
int TableReplace::Impl::read_shape() {
  data_start = t.data_start;
  record_size = t.record_size;
  for (const FieldDescriptor& d : t.fields) {
    if (is_chain_type(d.type) && has_side()) ref_offsets.push_back(d.offset);
  }
  unsigned char now[kHeaderSize], from[kHeaderSize + 4];
  if (f[0].now_len < kHeaderSize) return kNotDatabase;
  if (f[0].from_len < static_cast<int64_t>(sizeof from)) return kNotDatabase;
  if (int rc = read_exact(*f[0].now, 0, now, sizeof now, kNotDatabase)) return rc;
  if (int rc = read_exact(*f[0].from, 0, from, sizeof from, kNotDatabase)) return rc;
  f[0].cipher->transform(0, now, sizeof now);
  f[0].cipher->transform(0, from, sizeof from);
  if (std::memcmp(from, kPlainMagic, 4) != 0 && std::memcmp(from, kProtectedMagic, 4) != 0) {
    return kNotDatabase;
  }
  // Another password's pair would leave a table this one cannot open.
  if (std::memcmp(now, from, 4) != 0 ||
      (std::memcmp(now, kProtectedMagic, 4) == 0 &&
       std::memcmp(now + kDigestOffset, from + kDigestOffset, 32) != 0)) {
    return kBadPassword;
  }
  count_now = std::max(get_i32(now + kRecordCountOffset), 0);
  count_from = get_i32(from + kRecordCountOffset);
  const int32_t size_from = get_i32(from + kRecordSizeOffset);
  const int32_t fields_from = get_i32(from + kFieldCountOffset);
  if (count_from < 0 || size_from <= 0 || fields_from <= 0 ||
      kDescriptorsOffset + int64_t{kDescriptorSize} * fields_from > f[0].from_len) {
    return kNotDatabase;
  }
  same_shape = size_from == record_size && fields_from == static_cast<int32_t>(t.fields.size());
  for (int32_t i = 0; same_shape && i < fields_from; ++i) {
    unsigned char d[kDescriptorSize];
    const int64_t at = kDescriptorsOffset + int64_t{kDescriptorSize} * i;
    if (int rc = read_exact(*f[0].from, at, d, sizeof d, kNotDatabase)) return rc;
    f[0].cipher->transform(at, d, sizeof d);
    const FieldDescriptor& mine = t.fields[static_cast<size_t>(i)];
    same_shape = get_i32(d + 20) == mine.type && get_i32(d + 24) == mine.offset &&
                 get_i32(d + 28) == mine.size;
  }
  return 0;
}

int TableReplace::Impl::read_side_headers() {
  if (!has_side()) return 0;
  if (f[1].now_len < kSideHeaderSize || f[1].from_len < kSideHeaderSize) {
    return kSideFileUnreadable;
  }
  unsigned char now[kSideHeaderSize], from[kSideHeaderSize];
  if (int rc = read_exact(*f[1].now, 0, now, sizeof now, kSideFileUnreadable)) return rc;
  if (int rc = read_exact(*f[1].from, 0, from, sizeof from, kSideFileUnreadable)) return rc;
  unsigned char state[kSideHeaderSize];  // the header as stored, as the steps leave it
  std::memcpy(state, now, sizeof state);
  f[1].cipher->transform(0, now, sizeof now);
  f[1].cipher->transform(0, from, sizeof from);
  if (std::memcmp(from, kSideMagic, 4) != 0) return kSideFileUnreadable;
  blocks_now = std::max(get_i32(now + 16), 1);
  blocks_from = get_i32(from + 16);
  if (blocks_from < 1) return kSideFileUnreadable;
  side_now.reset(f[1].now, f[1].now_len);
  side_from.reset(f[1].from, f[1].from_len);
  // Step 2: every block of both counted, none free.
  unsigned char mid[12];
  put_i32(mid, std::max(blocks_now, blocks_from));
  put_i32(mid + 4, 0);
  put_i32(mid + 8, 0);
  if (std::memcmp(mid, now + 16, sizeof mid) != 0) {
    std::memcpy(take_raw, mid, sizeof mid);
    f[1].cipher->transform(16, take_raw, sizeof take_raw);
    runs[kSideTake].add(16, 28);
    std::memcpy(state + 16, take_raw, sizeof take_raw);
  }
  // Step 7: the other pair's header, where it differs from what step 2 left.
  unsigned char want[kSideHeaderSize];
  if (int rc = read_exact(*f[1].from, 0, want, sizeof want, kSideFileUnreadable)) return rc;
  if (std::memcmp(want, state, sizeof want) != 0) runs[kSideFinal].add(0, kSideHeaderSize);
  return 0;
}

// Both table files a piece at a time: the chunks whose bytes differ, and those holding a
// reference step 3 clears.
int TableReplace::Impl::scan_table() {
  const Pair& p = f[0];
  const int64_t end = std::max(p.now_len, p.from_len);
  // The records counted now, whose references step 3 may clear.
  const int64_t counted_end =
      std::min(p.now_len, data_start + count_now * static_cast<int64_t>(record_size));
  const int64_t records_from = same_shape ? data_start : 0;
  std::string a(kPiece, '\0'), b(kPiece, '\0');
  std::array<bool, kPiece / kChunk + 1> marked{};
  bool carry = false;
  for (int64_t at = 0; at < end; at += kPiece) {
    const int64_t stop = std::min(at + kPiece, end);
    const int64_t na = std::clamp<int64_t>(p.now_len - at, 0, stop - at);
    const int64_t nb = std::clamp<int64_t>(p.from_len - at, 0, stop - at);
    if (na > 0) {
      if (int rc = read_exact(*p.now, at, a.data(), static_cast<size_t>(na), kEndOfFile)) return rc;
    }
    if (nb > 0) {
      if (int rc = read_exact(*p.from, at, b.data(), static_cast<size_t>(nb), kEndOfFile)) {
        return rc;
      }
    }
    marked.fill(false);
    marked[0] = carry;
    carry = false;
    int rc = for_each_ref(at, stop, true, [&](int64_t r, int64_t pos) -> int {
      bool clear = false;
      if (int e = cleared(r, pos, a.data(), b.data(), at, na, nb, &clear)) return e;
      if (!clear) return 0;
      marked[static_cast<size_t>((pos - at) / kChunk)] = true;
      if (pos + 3 >= stop) {
        carry = true;
      } else {
        marked[static_cast<size_t>((pos + 3 - at) / kChunk)] = true;
      }
      return 0;
    });
    if (rc != 0) return rc;
    for (int64_t cs = at; cs < stop; cs += kChunk) {
      const int64_t ce = std::min(cs + kChunk, stop);
      const bool clears = marked[static_cast<size_t>((cs - at) / kChunk)];
      // The chunk's part before the records and its part in them.
      const Span parts[2] = {clip(cs, ce, 0, records_from), clip(cs, ce, records_from, INT64_MAX)};
      for (int k = 0; k < 2; ++k) {
        const Span s = parts[k];
        if (s.len == 0) continue;
        const int64_t kept = std::min(s.end(), p.from_len);  // what the other pair has of it
        const bool differs =
            s.pos < p.from_len &&
            (kept > p.now_len || std::memcmp(a.data() + (s.pos - at), b.data() + (s.pos - at),
                                             static_cast<size_t>(kept - s.pos)) != 0);
        if (k == 0) {
          if (differs) runs[kHeader].add(s.pos, kept);
          continue;
        }
        if (clears) {
          const Span u = clip(s.pos, s.end(), data_start, counted_end);
          runs[kUnref].add(u.pos, u.end());
        }
        if ((differs || clears) && s.pos < p.from_len) runs[kRecords].add(s.pos, kept);
      }
    }
  }
  return 0;
}

// Both side files a piece at a time: the chunks whose bytes differ, past the header.
int TableReplace::Impl::scan_side() {
  if (!has_side()) return 0;
  const Pair& p = f[1];
  const int64_t end = std::max(p.now_len, p.from_len);
  const int64_t counted = int64_t{blocks_now} * kBlockSize;
  std::string a(kPiece, '\0'), b(kPiece, '\0');
  for (int64_t at = 0; at < end; at += kPiece) {
    const int64_t stop = std::min(at + kPiece, end);
    const int64_t na = std::clamp<int64_t>(p.now_len - at, 0, stop - at);
    const int64_t nb = std::clamp<int64_t>(p.from_len - at, 0, stop - at);
    if (na > 0) {
      if (int rc = read_exact(*p.now, at, a.data(), static_cast<size_t>(na), kEndOfFile)) return rc;
    }
    if (nb > 0) {
      if (int rc = read_exact(*p.from, at, b.data(), static_cast<size_t>(nb), kEndOfFile)) {
        return rc;
      }
    }
    for (int64_t cs = at; cs < stop; cs += kChunk) {
      const int64_t ce = std::min(cs + kChunk, stop);
      const Span parts[2] = {clip(cs, ce, kSideHeaderSize, counted),
                             clip(cs, ce, counted, INT64_MAX)};
      for (int k = 0; k < 2; ++k) {
        const Span s = parts[k];
        if (s.len == 0 || s.pos >= p.from_len) continue;
        const int64_t kept = std::min(s.end(), p.from_len);
        const bool differs =
            kept > p.now_len || std::memcmp(a.data() + (s.pos - at), b.data() + (s.pos - at),
                                            static_cast<size_t>(kept - s.pos)) != 0;
        if (differs) runs[k == 0 ? kSideData : kSideGrow].add(s.pos, kept);
      }
    }
  }
  return 0;
}

void TableReplace::Impl::number_steps() {
  steps = 0;
  for (int p = 0; p < kPhases; ++p) {
    first_step[p] = steps;
    steps += is_cut(p) ? (cut_to[p] >= 0 ? 1u : 0u) : static_cast<uint32_t>(runs[p].spans().size());
  }
}

// Each file's lengths on the way; the cut of what the other pair does not have.
int TableReplace::Impl::trace_lengths() {
  lengths = {};
  for (int i = 0; i < 2; ++i) {
    if (!f[i].now) continue;
    int64_t len = f[i].now_len;
    for (int p = 0; p < kPhases; ++p) {
      if (kFileOf[p] != i || is_cut(p)) continue;
      for (const Span& s : runs[p].spans()) len = std::max(len, s.end());
    }
    if (len < f[i].from_len) return kUnknown;  // every byte past the old end is written
    cut_to[cut_phase(i)] = len > f[i].from_len ? f[i].from_len : -1;
  }
  number_steps();
  for (int i = 0; i < 2; ++i) {
    if (!f[i].now) continue;
    int64_t len = f[i].now_len;
    lengths.before[i] = lengths.low[i] = lengths.high[i] = len;
    for (int p = 0; p < kPhases; ++p) {
      if (kFileOf[p] != i) continue;
      if (is_cut(p)) {
        if (cut_to[p] >= 0) len = cut_to[p];
      } else {
        for (const Span& s : runs[p].spans()) len = std::max(len, s.end());
      }
      lengths.low[i] = std::min(lengths.low[i], len);
      lengths.high[i] = std::max(lengths.high[i], len);
    }
    lengths.after[i] = len;
    if (len != f[i].from_len) return kUnknown;
  }
  return 0;
}

// The journal's ranges: every byte a step writes or cuts, and both headers, split where each
// file ends before and after.
void TableReplace::Impl::add_ranges() {
  ranges.clear();
  for (int i = 0; i < 2; ++i) {
    if (!f[i].now) continue;
    const int64_t before = f[i].now_len, after = f[i].from_len;
    std::vector<Span> spans;
    for (int p = 0; p < kPhases; ++p) {
      if (kFileOf[p] != i || is_cut(p)) continue;
      spans.insert(spans.end(), runs[p].spans().begin(), runs[p].spans().end());
    }
    const int64_t watched = i == 0 ? kHeaderSize : kSideHeaderSize;
    if (before > 0) spans.push_back({0, std::min(before, watched)});
    if (after < before) spans.push_back({after, before - after});
    std::sort(spans.begin(), spans.end(), [](Span x, Span y) { return x.pos < y.pos; });
    std::vector<Span> merged;
    for (Span s : spans) {
      if (s.len <= 0) continue;
      if (!merged.empty() && merged.back().end() >= s.pos) {
        merged.back().len = std::max(merged.back().end(), s.end()) - merged.back().pos;
      } else {
        merged.push_back(s);
      }
    }
    const uint32_t cut_step = first_step[cut_phase(i)];
    for (Span s : merged) {
      const struct {
        RangeKind kind;
        int64_t lo, hi;
      } parts[] = {{RangeKind::overwrite, 0, std::min(before, after)},
                   {RangeKind::cut, after, before},
                   {RangeKind::grow, before, after}};
      for (const auto& part : parts) {
        const Span c = clip(s.pos, s.end(), part.lo, part.hi);
        if (c.len > 0) {
          ranges.push_back(
              {part.kind, i, c.pos, c.len, part.kind == RangeKind::cut ? cut_step : 0u});
        }
      }
    }
  }
  // Within a file the parts of one span come in order of position already (overwrite, then
  // cut or grow past it).
}

int TableReplace::Impl::plan() {
  for (int64_t& c : cut_to) c = -1;
  for (int i = 0; i < 2; ++i) {
    if (!f[i].now) continue;
    f[i].now_len = f[i].now->length();
    if (f[i].now_len < 0) return static_cast<int>(f[i].now_len);
    f[i].from_len = f[i].from->length();
    if (f[i].from_len < 0) return static_cast<int>(f[i].from_len);
  }
  if (int rc = read_shape()) return rc;
  if (int rc = read_side_headers()) return rc;
  if (int rc = scan_table()) return rc;
  if (int rc = scan_side()) return rc;
  if (int rc = trace_lengths()) return rc;
  add_ranges();
  planned = true;
  return 0;
}

int TableReplace::Impl::make_journal() {
  if (!t.journaled || t.journal_stuck) return 0;
  FileSystem& fs = *t.fs;
  int rc = fs.create(t.journal_path, &journal);
  if (rc == 0) return 0;
  journal.reset();
  if (rc != kAccessDenied) return rc;
  const int there = fs.exists(t.journal_path);
  if (there < 0) return there;
  if (there == 0) {
    go_on_without_journal(t);
    return 0;
  }
  // Another change's journal, although the table was settled and is held: try again later.
  return kLockViolation;
}

int TableReplace::Impl::write_ranges(JournalWriter& w) {
  std::string old(kPiece, '\0');
  std::vector<std::string> layer(kPhases);
  std::vector<ChunkVersion> versions;
  char chunk[kChunk];
  for (const Range& r : ranges) {
    const Pair& p = f[r.file];
    int rc = w.begin_range(r.kind, static_cast<JournalFile>(r.file), r.pos, r.len, r.cut_step,
                           r.kind == RangeKind::grow ? nullptr : p.now);
    if (rc != 0) return rc;
    const int64_t end = r.pos + r.len;
    for (int64_t at = r.pos; at < end;) {
      const int64_t stop = piece_end(at, end);
      const auto n = static_cast<size_t>(stop - at);
      if (r.kind == RangeKind::grow) {
        std::memset(old.data(), 0, n);
      } else if ((rc = read_exact(*p.now, at, old.data(), n, kEndOfFile)) != 0) {
        return rc;
      }
      // What each phase of this file writes into the piece.
      for (int ph = 0; ph < kPhases; ++ph) {
        if (kFileOf[ph] != r.file || is_cut(ph)) continue;
        layer[ph].assign(n, '\0');
        for (const Span& s : runs[ph].spans()) {
          const Span c = clip(s.pos, s.end(), at, stop);
          if (c.len == 0) continue;
          rc = phase_bytes(ph, c.pos, static_cast<size_t>(c.len), layer[ph].data() + (c.pos - at));
          if (rc != 0) return rc;
        }
      }
      for (int64_t cs = at; cs < stop;) {
        const int64_t ce = std::min(stop, (cs / kChunk + 1) * kChunk);
        const auto len = static_cast<size_t>(ce - cs);
        std::memcpy(chunk, old.data() + (cs - at), len);
        versions.clear();
        for (int ph = 0; ph < kPhases; ++ph) {
          if (kFileOf[ph] != r.file || is_cut(ph)) continue;
          const std::vector<Span>& spans = runs[ph].spans();
          // The run holding a byte of the chunk, if any (no two runs share a chunk).
          auto it = std::upper_bound(spans.begin(), spans.end(), ce - 1,
                                     [](int64_t x, const Span& s) { return x < s.pos; });
          if (it == spans.begin()) continue;
          --it;
          const Span c = clip(it->pos, it->end(), cs, ce);
          if (c.len == 0) continue;
          std::memcpy(chunk + (c.pos - cs), layer[ph].data() + (c.pos - at),
                      static_cast<size_t>(c.len));
          const uint32_t step = first_step[ph] + static_cast<uint32_t>(it - spans.begin());
          const uint64_t digest = chunk_digest(chunk, len);
          // Equal versions in a row are kept once, under the last of their steps.
          if (versions.empty() || versions.back().digest != digest) {
            versions.push_back({step, digest});
          } else {
            versions.back().step = step;
          }
        }
        if ((rc = w.range_chunk(versions)) != 0) return rc;
        cs = ce;
      }
      at = stop;
    }
    if ((rc = w.end_range()) != 0) return rc;
  }
  return 0;
}

int TableReplace::Impl::write_steps(JournalWriter& w) {
  std::string buf(kPiece, '\0');
  for (int p = 0; p < kPhases; ++p) {
    const auto file = static_cast<JournalFile>(kFileOf[p]);
    if (is_cut(p)) {
      if (cut_to[p] < 0) continue;
      if (int rc = w.length_step(file, cut_to[p])) return rc;
      continue;
    }
    for (const Span& s : runs[p].spans()) {
      if (int rc = w.begin_write(file, s.pos, s.len, false)) return rc;
      for (int64_t at = s.pos; at < s.end();) {
        const int64_t stop = piece_end(at, s.end());
        const auto n = static_cast<size_t>(stop - at);
        if (int rc = phase_bytes(p, at, n, buf.data())) return rc;
        if (int rc = w.write_bytes(buf.data(), n)) return rc;
        at = stop;
      }
      if (int rc = w.end_write()) return rc;
    }
  }
  return 0;
}

void TableReplace::Impl::drop_journal() {
  if (!journal) return;
  journal.reset();  // Windows removes no file still open
  (void)t.fs->remove(t.journal_path);
}

// As Change does after a failed write: the journal marked, then what is ours put back.
int TableReplace::Impl::undo(int cause, const FailedWrite& failed) {
  if (!journal) return cause;
  (void)mark_journal_undoing(*journal);
  journal.reset();
  RollbackReport report;
  const TableFiles files{t.full_path, t.journal_path, f[0].now, f[1].now};
  if (roll_back(*t.fs, files, JournalAction::undo, &report, failed) == 0 && t.notices) {
    add_notices(t.full_path, report, t.notices);
  }
  return cause;
}

TableReplace::TableReplace(Table& t, File& table_from, File* side_from)
    : impl_(std::make_unique<Impl>(t, table_from, side_from)) {}

TableReplace::~TableReplace() {
  abandon();
}

int TableReplace::plan() {
  if (static_cast<bool>(impl_->t.side_pending) != impl_->has_side()) return kSideFileUnreadable;
  return impl_->plan();
}

bool TableReplace::empty() const {
  return impl_->planned && impl_->steps == 0;
}

int TableReplace::prepare() {
  Impl& m = *impl_;
  if (!m.planned) return kUnknown;
  if (m.steps == 0) return 0;
  if (int rc = m.make_journal()) return rc;
  if (!m.journal) return 0;
  JournalWriter w(*m.journal);
  int rc = w.header(m.lengths, m.steps, {});
  if (rc == 0) rc = m.write_ranges(w);
  if (rc == 0) rc = m.write_steps(w);
  if (rc == 0 && w.steps_written() != m.steps) rc = kUnknown;
  if (rc == 0) rc = w.finish();
  if (rc == 0) rc = m.journal->sync();
  // Its name too must survive, or a crash could leave changed files and no journal.
  if (rc == 0) rc = m.t.fs->sync_folder(m.t.journal_path);
  if (rc != 0) m.drop_journal();
  return rc;
}

int TableReplace::apply() {
  Impl& m = *impl_;
  if (!m.planned) return kUnknown;
  if (m.steps == 0) return 0;
  const bool journaled = m.journal != nullptr;
  bool touched[2] = {false, false};
  std::string buf(kPiece, '\0');
  for (int p = 0; p < kPhases; ++p) {
    const int i = kFileOf[p];
    File& raw = *m.f[i].now;
    if (is_cut(p)) {
      if (m.cut_to[p] < 0) continue;
      touched[i] = true;
      if (int rc = raw.truncate(m.cut_to[p])) return m.undo(rc, {});
      continue;
    }
    for (const Span& s : m.runs[p].spans()) {
      touched[i] = true;
      const FailedWrite failed{i, s.pos, s.len};
      // In pieces that end on chunk boundaries, so a piece is whole chunks of this step.
      for (int64_t at = s.pos; at < s.end();) {
        const int64_t stop = piece_end(at, s.end());
        const auto n = static_cast<size_t>(stop - at);
        if (int rc = m.phase_bytes(p, at, n, buf.data())) return m.undo(rc, failed);
        const int64_t k = raw.write_at(at, buf.data(), n);
        if (k < 0) return m.undo(static_cast<int>(k), failed);
        if (static_cast<size_t>(k) != n) return m.undo(kDiskFull, failed);
        at = stop;
      }
    }
  }
  // A folder that takes no journal still gets the change made durable; without a journal there
  // is nothing to put back.
  if (journaled || m.t.journal_stuck) {
    for (int i = 0; i < 2; ++i) {
      if (!touched[i]) continue;
      if (int rc = m.f[i].now->sync()) return m.undo(rc, {});
    }
  }
  if (!journaled) return 0;
  // Emptied first, it can put nothing back even where its removal fails.
  if (int rc = m.journal->truncate(0)) return m.undo(rc, {});
  m.drop_journal();
  return 0;
}

void TableReplace::abandon() {
  impl_->drop_journal();
}

}  // namespace storage

#include "storage/check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/commit/rollback.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/files/locks.h"
#include "storage/format.h"
#include "storage/headers.h"
#include "storage/recovery.h"

namespace storage {
namespace {

// Opens a file read-only and takes its whole-file lock (shared, as a read-only open holds
// locks), waiting as a change of ours waits for another: a change in progress is not read
// half made.
int open_locked(FileSystem& fs, const std::string& path, std::unique_ptr<File>* out) {
  int rc = Locks::with_wait(fs, Locks::change_wait_ms(), [&] {
    return fs.open(path, OpenMode::read_only, ShareMode::deny_none, out);
  });
  if (rc == 0) {
    rc = Locks::with_wait(fs, Locks::change_wait_ms(),
                          [&] { return (*out)->lock(0, Locks::kWholeFile); });
  }
  if (rc != 0) out->reset();
  return rc;
}

// A file's plain bytes, read a piece at a time through the last few pieces kept: the check
// holds no file whole, whatever its size.
class PieceReader {
 public:
  PieceReader(File& raw, std::string_view password, size_t pieces)
      : file_(std::make_unique<FileRef>(raw), password, kCipherStart), slots_(pieces) {
    length_ = file_.length();
  }
  int64_t length() const { return length_; }
  // False when [pos, pos + n) is not all in the file, or a read failed.
  bool get(int64_t pos, void* out, size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    if (pos < 0 || length_ < 0 || pos + static_cast<int64_t>(n) > length_) return false;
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
        slot->bytes.resize(static_cast<size_t>(std::min<int64_t>(kPiece, length_ - at)));
        if (file_.read_at(at, slot->bytes.data(), slot->bytes.size()) !=
            static_cast<int64_t>(slot->bytes.size())) {
          return false;
        }
        slot->at = at;
      }
      slot->used = ++clock_;
      const auto off = static_cast<size_t>(pos - at);
      const size_t take = std::min(n, slot->bytes.size() - off);
      std::memcpy(p, slot->bytes.data() + off, take);
      p += take;
      pos += static_cast<int64_t>(take);
      n -= take;
    }
    return true;
  }

 private:
  static constexpr int64_t kPiece = 65536;
  struct Slot {
    int64_t at = -1;
    std::string bytes;
    uint64_t used = 0;
  };
  EncipheredFile file_;
  int64_t length_ = -1;
  std::vector<Slot> slots_;
  uint64_t clock_ = 0;
};

struct ChainField {
  std::string name;
  int32_t offset;
};

// Ids are told apart in windows of this many, a bit each (8 MiB); blocks' owners in windows of
// this many, 8 bytes each (8 MiB, a side file of 512 MiB). A table past a window is read again
// for each further one; within one window every finding is the same, and in the same order, as
// with the whole file in memory.
constexpr int64_t kIdWindow = int64_t{1} << 26;
constexpr int64_t kBlockWindow = int64_t{1} << 20;

// A finding about a record, put in record order once every window was read.
struct RecordFinding {
  int64_t record;
  int order;  // 0 its id, 1 the id of an earlier record too, 2 + k its k-th chain field
  std::string text;
};

class TableCheck {
 public:
  TableCheck(FileSystem& fs, std::string path, std::string_view password,
             const CheckOptions& options)
      : fs_(fs), path_(std::move(path)), password_(password), options_(options) {}

  std::vector<std::string> run();

 private:
  void add(std::string s) { problems_.push_back(std::move(s)); }
  void add(const Findings& findings) {
    for (const Finding& f : findings) add(f.text);
  }
  // Reports the first byte of bytes[from, to) that is not 0: "<before><offset><after>".
  void expect_zero(const unsigned char* bytes, int from, int to, const std::string& before,
                   const char* after = " is not 0");

  void check_journal();
  bool check_header();
  void check_created_table();
  void check_fields();
  // The descriptor of field `index` (0-based), plain; false when it cannot be read.
  bool descriptor(int32_t index, unsigned char d[kDescriptorSize]);
  void check_records();
  // Records whose id (as a key: its absolute value) in [lo, hi) an earlier record has too.
  bool find_shared_ids(int64_t lo, int64_t hi, std::vector<RecordFinding>* out);
  void check_side_file();
  void check_created_side(const unsigned char* s, size_t size);
  // Chains, free list and blocks left out, for the owners of the blocks in [lo, hi); what
  // depends on no block is told with the first window.
  void follow_chains(int32_t present, int64_t lo, int64_t hi);
  void follow_free_list(int32_t present, int64_t lo, int64_t hi);
  void find_unowned_blocks(int32_t present, int64_t lo, int64_t hi);
  // Block n's plain bytes; false (the side file reported unreadable) when it cannot be read.
  bool block(int32_t n, unsigned char b[kBlockSize]);
  static bool zero_from(const unsigned char* b, int32_t used);
  uint64_t& owner(int64_t n) { return owners_[static_cast<size_t>(n - window_lo_)]; }
  std::string owner_name(uint64_t code) const;
  uint64_t chain_code(int64_t record, size_t field) const {
    return 2 + static_cast<uint64_t>(record) * chain_fields_.size() + field;
  }
  // fn(record, its plain bytes) for each record the file holds, in order; false when the
  // table file cannot be read (reported).
  template <typename Fn>
  bool each_record(Fn fn);

  FileSystem& fs_;
  std::string path_;
  std::string_view password_;
  const CheckOptions& options_;
  std::vector<std::string> problems_;

  std::unique_ptr<File> table_file_, side_file_;  // held under their whole-file locks
  std::unique_ptr<PieceReader> table_, side_;
  unsigned char head_[kDescriptorsOffset] = {};  // the table header and field count, plain
  const unsigned char* p_ = head_;
  int64_t table_length_ = 0;
  TableHeader header_;
  int32_t field_count_ = 0;
  int64_t data_start_ = 0;
  int64_t present_records_ = 0;
  std::vector<ChainField> chain_fields_;

  SideHeader side_header_;
  bool side_unreadable_ = false;
  static constexpr uint64_t kFree = 1;  // the owner of a block on the free list
  std::vector<uint64_t> owners_;        // of the window's blocks; 0 for none
  int64_t window_lo_ = 0;
};

std::vector<std::string> TableCheck::run() {
  const int locked = open_locked(fs_, path_, &table_file_);
  if (locked == 0) {
    const std::string side = fs_.find_ignoring_case(side_file_path(path_));
    if (!side.empty()) (void)open_locked(fs_, side, &side_file_);
  }
  check_journal();
  if (locked == 0) {
    table_ = std::make_unique<PieceReader>(*table_file_, password_, 2);
    table_length_ = table_->length();
  }
  if (locked != 0 || table_length_ < 0 ||
      (table_length_ >= kDescriptorsOffset && !table_->get(0, head_, sizeof head_))) {
    add(is_lock_conflict(locked)
            ? "table file: another program holds it (" + std::to_string(locked) + "); try again"
            : "table file: cannot be read");
    return problems_;
  }
  if (table_length_ < kHeaderSize + 4) {
    add("table file: shorter than its header");
    return problems_;
  }
  if (!check_header()) return problems_;
  check_fields();
  check_records();
  if (!chain_fields_.empty()) check_side_file();
  return problems_;
}

// A journal beside the table is a change a crash cut off; one cut off itself, before the table
// changed, is no problem: the next change removes it.
void TableCheck::check_journal() {
  const std::string journal = find_journal(fs_, path_);
  if (journal.empty() || !table_file_) return;
  RollbackReport r;
  const TableFiles files{path_, journal, table_file_.get(), side_file_.get()};
  const int rc = roll_back(fs_, files, JournalAction::inspect, &r);
  const std::string where = "journal " + journal + ": ";
  using J = RollbackReport::Journal;
  using V = RollbackReport::Verdict;
  if (rc != 0) {
    add(where + "cannot be read (" + std::to_string(rc) + ")");
  } else if (r.journal == J::bad) {
    add(where + "damaged (" + r.why + "); the next read-write open sets it aside");
  } else if (r.journal != J::complete) {
    return;
  } else if (r.verdict == V::partial) {
    add(where + "a change cut off by a crash part-way; the next read-write open or edb recover " +
        (r.rolls_forward ? "finishes it" : "rolls it back"));
  } else if (r.verdict == V::moved_on) {
    std::string places;
    for (const JournalSubject& s : r.subjects) {
      if (s.kind != JournalSubject::Kind::field) continue;
      places += (places.empty() ? "" : ", ") + std::string("record ") +
                std::to_string(s.record + 1) + " (id " + std::to_string(s.id) + ") field " +
                std::to_string(s.field);
    }
    add(where + "a change cut off by a crash, and the table changed since (" + r.why +
        "); the next read-write open sets the journal aside" +
        (places.empty() ? "" : "; " + places + " may hold part of the change"));
  } else {
    add(where + "a change cut off by a crash, " +
        (r.verdict == V::after ? std::string("but whole on disk") : "but none of it on disk") +
        "; the next read-write open removes the journal");
  }
}

void TableCheck::expect_zero(const unsigned char* bytes, int from, int to,
                             const std::string& before, const char* after) {
  for (int k = from; k < to; ++k) {
    if (bytes[k] != 0) {
      add(before + std::to_string(k) + after);
      return;
    }
  }
}

bool TableCheck::descriptor(int32_t index, unsigned char d[kDescriptorSize]) {
  return table_->get(kDescriptorsOffset + int64_t{kDescriptorSize} * index, d, kDescriptorSize);
}

// False when the records cannot be found from the header.
bool TableCheck::check_header() {
  Findings findings;
  bool readable =
      parse_table_header(p_, password_, &header_, &findings) &&
      parse_field_count(p_ + kFieldCountOffset, table_length_, &field_count_, &findings);
  add(findings);
  if (!readable) return false;
  data_start_ = kDescriptorsOffset + int64_t{kDescriptorSize} * field_count_;
  if (options_.as_created) check_created_table();
  return header_.record_size > 0 && header_.record_count >= 0;
}

// The bytes create writes as 0 and no operation writes at all: in a table made by create a
// byte there that is not 0 was written where no write belongs.
void TableCheck::check_created_table() {
  expect_zero(p_, 8, 16, "table header: reserved byte ");
  if (!header_.protected_table) expect_zero(p_, kDigestOffset, 61, "table header: reserved byte ");
  expect_zero(p_, 61, kHeaderSize, "table header: reserved byte ");
  unsigned char d[kDescriptorSize];
  for (int32_t i = 0; i < field_count_; ++i) {
    if (!descriptor(i, d)) {
      add("table file: cannot be read");
      return;
    }
    std::string where = "field " + std::to_string(i + 1);
    const void* z = std::memchr(d, 0, 17);
    if (z) {
      int end = static_cast<int>(static_cast<const unsigned char*>(z) - d);
      expect_zero(d, end, 20, where + ": name byte ", " after its end is not 0");
    }
    expect_zero(d, 32, kDescriptorSize, where + ": reserved byte ");
  }
}

void TableCheck::check_fields() {
  unsigned char raw[kDescriptorSize];
  for (int32_t i = 0; i < field_count_; ++i) {
    if (!descriptor(i, raw)) {
      add("table file: cannot be read");
      return;
    }
    FieldDescriptor d;
    Findings findings;
    parse_descriptor(raw, i, header_.record_size, &d, &findings);
    add(findings);
    bool known_type = d.type >= kByte && d.type <= kMemo;
    if (known_type && is_chain_type(d.type) && d.offset >= 0 &&
        int64_t{d.offset} + 4 <= header_.record_size) {
      chain_fields_.push_back({"field " + std::to_string(i + 1), d.offset});
    }
  }
}

std::string TableCheck::owner_name(uint64_t code) const {
  if (code == kFree) return "";
  const uint64_t k = code - 2;
  const size_t nf = chain_fields_.size();
  return "record " + std::to_string(k / nf + 1) + " " + chain_fields_[k % nf].name;
}

template <typename Fn>
bool TableCheck::each_record(Fn fn) {
  const int32_t rs = header_.record_size;
  if (present_records_ <= 0) return true;
  std::string rec(static_cast<size_t>(rs), '\0');
  for (int64_t r = 0; r < present_records_; ++r) {
    if (!table_->get(data_start_ + r * rs, rec.data(), rec.size())) {
      add("table file: cannot be read");
      return false;
    }
    fn(r, reinterpret_cast<const unsigned char*>(rec.data()));
  }
  return true;
}

void TableCheck::check_records() {
  const int32_t rs = header_.record_size, count = header_.record_count;
  const int64_t want_len = data_start_ + int64_t{count} * rs;
  if (table_length_ != want_len) {
    add("table file: length " + std::to_string(table_length_) + ", but record_count " +
        std::to_string(count) + " needs " + std::to_string(want_len));
  }
  present_records_ =
      std::max<int64_t>(0, std::min<int64_t>(count, (table_length_ - data_start_) / rs));
  const int32_t next_id = header_.next_record_id;
  // A record is known by its id, marked or not: two records with one id are two claims on
  // one tool. Ids are keys by their absolute value.
  std::vector<RecordFinding> found;
  std::vector<bool> windows;  // those holding some key
  int64_t top = 0;            // the largest key
  const bool read = each_record([&](int64_t r, const unsigned char* rec) {
    const int32_t id = get_i32(rec);
    const std::string where = "record " + std::to_string(r + 1);
    if (id == 0) {
      found.push_back({r, 0, where + ": id 0"});
    } else if (id != INT32_MIN && (id < 0 ? -id : id) >= next_id) {
      found.push_back({r, 0,
                       where + ": id " + std::to_string(id) + " not below next_record_id " +
                           std::to_string(next_id)});
    }
    if (id != 0) {
      top = std::max(top, id < 0 ? -int64_t{id} : int64_t{id});
      const auto w = static_cast<size_t>((id < 0 ? -int64_t{id} : int64_t{id}) / kIdWindow);
      if (windows.size() <= w) windows.resize(w + 1, false);
      windows[w] = true;
    }
    for (size_t k = 0; k < chain_fields_.size(); ++k) {
      if (get_i32(rec + chain_fields_[k].offset) < 0) {
        found.push_back({r, 2 + static_cast<int>(k),
                         where + " " + chain_fields_[k].name + ": negative block reference"});
      }
    }
  });
  for (size_t w = 0; read && w < windows.size(); ++w) {
    if (!windows[w]) continue;
    const int64_t lo = std::max<int64_t>(1, static_cast<int64_t>(w) * kIdWindow);
    const int64_t hi = std::min(top + 1, static_cast<int64_t>(w + 1) * kIdWindow);
    if (!find_shared_ids(lo, hi, &found)) break;
  }
  std::stable_sort(found.begin(), found.end(), [](const RecordFinding& a, const RecordFinding& b) {
    return a.record != b.record ? a.record < b.record : a.order < b.order;
  });
  for (RecordFinding& f : found) add(std::move(f.text));
}

bool TableCheck::find_shared_ids(int64_t lo, int64_t hi, std::vector<RecordFinding>* out) {
  std::vector<bool> seen(static_cast<size_t>(hi - lo), false);
  std::map<int64_t, int64_t> first;  // of each key another record shares, its first record
  std::vector<std::pair<int64_t, int32_t>> again;  // records whose key an earlier one has
  const auto key_of = [](int32_t id) { return id < 0 ? -int64_t{id} : int64_t{id}; };
  if (!each_record([&](int64_t r, const unsigned char* rec) {
        const int32_t id = get_i32(rec);
        const int64_t key = key_of(id);
        if (id == 0 || key < lo || key >= hi) return;
        const auto at = static_cast<size_t>(key - lo);
        if (seen[at]) {
          again.push_back({r, id});
          first.emplace(key, -1);
        } else {
          seen[at] = true;
        }
      })) {
    return false;
  }
  if (again.empty()) return true;
  if (!each_record([&](int64_t r, const unsigned char* rec) {
        const int32_t id = get_i32(rec);
        auto it = id == 0 ? first.end() : first.find(key_of(id));
        if (it != first.end() && it->second < 0) it->second = r;
      })) {
    return false;
  }
  for (const auto& [r, id] : again) {
    out->push_back({r, 1,
                    "record " + std::to_string(r + 1) + ": id " + std::to_string(id) +
                        " is record " + std::to_string(first[key_of(id)] + 1) + "'s id too"});
  }
  return true;
}

bool TableCheck::block(int32_t n, unsigned char b[kBlockSize]) {
  if (side_unreadable_) return false;
  if (side_->get(int64_t{n} * kBlockSize, b, kBlockSize)) return true;
  side_unreadable_ = true;
  add("side file: cannot be read");
  return false;
}

void TableCheck::check_side_file() {
  if (!side_file_) {
    add("side file: missing or unreadable");
    return;
  }
  side_ = std::make_unique<PieceReader>(*side_file_, password_, 8);
  const int64_t size = side_->length();
  unsigned char b0[kBlockSize] = {};
  const size_t first = static_cast<size_t>(std::clamp<int64_t>(size, 0, kBlockSize));
  if (size < 0 || !side_->get(0, b0, first)) {
    add("side file: missing or unreadable");
    return;
  }
  Findings findings;
  bool readable = parse_side_header(b0, first, header_.format_version, &side_header_, &findings);
  if (readable && options_.as_created) check_created_side(b0, first);
  add(findings);
  const int32_t blocks = side_header_.block_count;
  if (!readable || blocks < 1) return;
  const int64_t want = int64_t{blocks} * kBlockSize;
  if (size < want) {
    add("side file: length " + std::to_string(size) +
        " is less than block_count × 512 = " + std::to_string(want));
  } else if (size > want) {
    // Bytes past the counted blocks (a trim cut off before the file was): no one reads them.
    add("side file: " + std::to_string(size - want) +
        " bytes past block_count × 512, in no chain (leaked)");
  }
  const int32_t present = static_cast<int32_t>(std::min<int64_t>(blocks, size / kBlockSize));
  for (int64_t lo = 0; lo < std::max<int64_t>(present, 1) && !side_unreadable_;
       lo += kBlockWindow) {
    const int64_t hi = std::min<int64_t>(std::max<int64_t>(present, 1), lo + kBlockWindow);
    window_lo_ = lo;
    owners_.assign(static_cast<size_t>(hi - lo), 0);
    follow_chains(present, lo, hi);
    follow_free_list(present, lo, hi);
    find_unowned_blocks(present, lo, hi);
  }
}

void TableCheck::check_created_side(const unsigned char* s, size_t size) {
  expect_zero(s, 8, 16, "side file: reserved byte ");
  expect_zero(s, 28, kSideHeaderSize, "side file: reserved byte ");
  int block0 = static_cast<int>(std::min<size_t>(size, kBlockSize));
  expect_zero(s, kSideHeaderSize, block0, "side file: reserved byte ");
}

bool TableCheck::zero_from(const unsigned char* b, int32_t used) {
  const unsigned char* d = b + kBlockHeaderSize;
  for (int k = used; k < kBlockData; ++k) {
    if (d[k] != 0) return false;
  }
  return true;
}

void TableCheck::follow_chains(int32_t present, int64_t lo, int64_t hi) {
  const bool first_window = lo == 0;
  unsigned char b[kBlockSize];
  each_record([&](int64_t r, const unsigned char* rec) {
    for (size_t k = 0; k < chain_fields_.size(); ++k) {
      const int32_t ref = get_i32(rec + chain_fields_[k].offset);
      if (ref <= 0) continue;
      const uint64_t code = chain_code(r, k);
      int32_t prev = 0;
      int32_t steps = 0;
      for (int32_t n = ref; n != 0;) {
        const bool here = n >= lo && n < hi;
        if (n < 1 || n >= present) {
          if (first_window) {
            add(owner_name(code) + ": block " + std::to_string(n) + " outside the side file");
          }
          break;
        }
        if (here) {
          uint64_t& o = owner(n);
          if (o != 0) {
            add(owner_name(code) + ": block " + std::to_string(n) +
                (o == kFree ? " is also on the free list" : " is also in " + owner_name(o)));
            break;
          }
          o = code;
        }
        if (++steps > present) {
          if (first_window) add(owner_name(code) + ": the chain has a cycle");
          break;
        }
        if (!block(n, b)) return;
        if (here) {
          const std::string where = owner_name(code) + ": block " + std::to_string(n);
          const int32_t used = get_i32(b + 8);
          if (get_i32(b) != prev) {
            add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " +
                std::to_string(prev));
          }
          if (used < 1 || used > kBlockData) {
            add(where + ": used_bytes " + std::to_string(used));
          } else if (!zero_from(b, used)) {
            add(where + ": bytes after the used ones are not 0");
          }
        }
        prev = n;
        n = get_i32(b + 4);
      }
    }
  });
}

// The head's prev_block may still name the block that was taken off the list before it;
// every other link is exact.
void TableCheck::follow_free_list(int32_t present, int64_t lo, int64_t hi) {
  const bool first_window = lo == 0;
  int32_t listed = 0, prev = 0;
  int64_t steps = 0;
  unsigned char b[kBlockSize];
  for (int32_t n = side_header_.free_list_head; n != 0;) {
    const std::string where = "free list: block " + std::to_string(n);
    if (n < 1 || n >= present) {
      if (first_window) add(where + " outside the side file");
      break;
    }
    const bool here = n >= lo && n < hi;
    if (here) {
      uint64_t& o = owner(n);
      if (o != 0) {
        add(where + (o == kFree ? " listed twice (a cycle)" : " is also in " + owner_name(o)));
        break;
      }
      o = kFree;
    } else if (++steps > present) {
      break;  // a cycle among the blocks of another window, told there
    }
    if (!block(n, b)) return;
    if (here) {
      if (prev != 0 && get_i32(b) != prev) {
        add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " + std::to_string(prev));
      }
      if (get_i32(b + 8) != 0) add(where + ": used_bytes is not 0");
      if (!zero_from(b, 0)) add(where + ": data is not zeroed");
    }
    ++listed;
    prev = n;
    n = get_i32(b + 4);
  }
  if (first_window && listed != side_header_.free_block_count) {
    add("side file: free_block_count " + std::to_string(side_header_.free_block_count) + " but " +
        std::to_string(listed) + " blocks on the free list");
  }
}

void TableCheck::find_unowned_blocks(int32_t present, int64_t lo, int64_t hi) {
  for (int64_t n = std::max<int64_t>(lo, 1); n < std::min<int64_t>(hi, present); ++n) {
    if (owner(n) == 0) {
      add("side file: block " + std::to_string(n) + " is neither in a chain nor free (leaked)");
    }
  }
  const int64_t last = int64_t{present} - 1;
  if (present > 1 && last >= lo && last < hi && owner(last) == kFree) {
    add("side file: the last block " + std::to_string(last) + " is free (not trimmed)");
  }
}

}  // namespace

std::vector<std::string> check_table(FileSystem& fs, const std::string& path_in,
                                     std::string_view password, const CheckOptions& options) {
  std::string path = fs.find_ignoring_case(table_file_path(path_in));
  if (path.empty()) path = table_file_path(path_in);
  return TableCheck(fs, path, password, options).run();
}

}  // namespace storage

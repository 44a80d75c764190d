#include "storage/check.h"

#include <algorithm>
#include <cstring>
#include <map>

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

bool read_all(File& raw, std::string_view password, std::string* out) {
  EncipheredFile f(std::make_unique<FileRef>(raw), password, kCipherStart);
  int64_t len = f.length();
  if (len < 0) return false;
  out->assign(static_cast<size_t>(len), '\0');
  return f.read_at(0, out->data(), out->size()) == len;
}

struct ChainField {
  std::string name;
  int32_t offset;
};

// A chain to follow: where its reference stands, and the reference.
struct ChainRef {
  std::string where;
  int32_t ref;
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
  void check_records();
  void check_side_file();
  // The side file's own structure: every chain, the free-block list, and no block left out.
  void check_side(const std::string& side);
  void check_created_side(const unsigned char* s, size_t size);
  void follow_chains(int32_t present);
  void follow_free_list(int32_t present);
  void find_unowned_blocks(int32_t present);
  const unsigned char* block(int32_t n) const { return side_ + int64_t{n} * kBlockSize; }
  bool zero_from(int32_t n, int32_t used) const;

  FileSystem& fs_;
  std::string path_;
  std::string_view password_;
  const CheckOptions& options_;
  std::vector<std::string> problems_;

  std::unique_ptr<File> table_file_, side_file_;  // held under their whole-file locks
  std::string table_;
  const unsigned char* p_ = nullptr;  // the table file's plain bytes
  TableHeader header_;
  int32_t field_count_ = 0;
  int64_t data_start_ = 0;
  std::vector<ChainField> chain_fields_;
  std::vector<ChainRef> refs_;

  const unsigned char* side_ = nullptr;  // the side file's plain bytes
  SideHeader side_header_;
  std::map<int32_t, std::string> owner_;  // of each block: "" free, else the chain's name
};

std::vector<std::string> TableCheck::run() {
  const int locked = open_locked(fs_, path_, &table_file_);
  if (locked == 0) {
    const std::string side = fs_.find_ignoring_case(side_file_path(path_));
    if (!side.empty()) (void)open_locked(fs_, side, &side_file_);
  }
  check_journal();
  if (locked != 0 || !read_all(*table_file_, password_, &table_)) {
    add(is_lock_conflict(locked)
            ? "table file: another program holds it (" + std::to_string(locked) + "); try again"
            : "table file: cannot be read");
    return problems_;
  }
  p_ = reinterpret_cast<const unsigned char*>(table_.data());
  if (table_.size() < kHeaderSize + 4) {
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

// False when the records cannot be found from the header.
bool TableCheck::check_header() {
  Findings findings;
  bool readable = parse_table_header(p_, password_, &header_, &findings) &&
                  parse_field_count(p_ + kFieldCountOffset, static_cast<int64_t>(table_.size()),
                                    &field_count_, &findings);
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
  for (int32_t i = 0; i < field_count_; ++i) {
    const unsigned char* d = p_ + kDescriptorsOffset + int64_t{i} * kDescriptorSize;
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
  for (int32_t i = 0; i < field_count_; ++i) {
    FieldDescriptor d;
    Findings findings;
    parse_descriptor(p_ + kDescriptorsOffset + int64_t{i} * kDescriptorSize, i, header_.record_size,
                     &d, &findings);
    add(findings);
    bool known_type = d.type >= kByte && d.type <= kMemo;
    if (known_type && is_chain_type(d.type) && d.offset >= 0 &&
        int64_t{d.offset} + 4 <= header_.record_size) {
      chain_fields_.push_back({"field " + std::to_string(i + 1), d.offset});
    }
  }
}

void TableCheck::check_records() {
  const int32_t rs = header_.record_size, count = header_.record_count;
  const int64_t want_len = data_start_ + int64_t{count} * rs;
  if (static_cast<int64_t>(table_.size()) != want_len) {
    add("table file: length " + std::to_string(table_.size()) + ", but record_count " +
        std::to_string(count) + " needs " + std::to_string(want_len));
  }
  const int64_t present =
      std::min<int64_t>(count, (static_cast<int64_t>(table_.size()) - data_start_) / rs);
  const int32_t next_id = header_.next_record_id;
  // A record is known by its id, marked or not: two records with one id are two claims on
  // one tool.
  std::map<int64_t, int64_t> first_with;
  for (int64_t r = 0; r < present; ++r) {
    const unsigned char* rec = p_ + data_start_ + r * rs;
    int32_t id = get_i32(rec);
    std::string where = "record " + std::to_string(r + 1);
    if (id == 0) {
      add(where + ": id 0");
    } else if (id != INT32_MIN && (id < 0 ? -id : id) >= next_id) {
      add(where + ": id " + std::to_string(id) + " not below next_record_id " +
          std::to_string(next_id));
    }
    if (id != 0) {
      const auto [it, fresh] = first_with.emplace(id < 0 ? -int64_t{id} : int64_t{id}, r);
      if (!fresh) {
        add(where + ": id " + std::to_string(id) + " is record " + std::to_string(it->second + 1) +
            "'s id too");
      }
    }
    for (const ChainField& f : chain_fields_) {
      int32_t ref = get_i32(rec + f.offset);
      if (ref < 0) {
        add(where + " " + f.name + ": negative block reference");
      } else if (ref > 0) {
        refs_.push_back({where + " " + f.name, ref});
      }
    }
  }
}

void TableCheck::check_side_file() {
  std::string side;
  if (!side_file_ || !read_all(*side_file_, password_, &side)) {
    add("side file: missing or unreadable");
    return;
  }
  check_side(side);
}

void TableCheck::check_side(const std::string& side) {
  Findings findings;
  side_ = reinterpret_cast<const unsigned char*>(side.data());
  bool readable =
      parse_side_header(side_, side.size(), header_.format_version, &side_header_, &findings);
  if (readable && options_.as_created) check_created_side(side_, side.size());
  add(findings);
  const int32_t blocks = side_header_.block_count;
  if (!readable || blocks < 1) return;
  const int64_t want = int64_t{blocks} * kBlockSize;
  if (static_cast<int64_t>(side.size()) < want) {
    add("side file: length " + std::to_string(side.size()) +
        " is less than block_count × 512 = " + std::to_string(want));
  } else if (static_cast<int64_t>(side.size()) > want) {
    // Bytes past the counted blocks (a trim cut off before the file was): no one reads them.
    add("side file: " + std::to_string(static_cast<int64_t>(side.size()) - want) +
        " bytes past block_count × 512, in no chain (leaked)");
  }
  const int32_t present = static_cast<int32_t>(std::min<int64_t>(blocks, side.size() / kBlockSize));
  follow_chains(present);
  follow_free_list(present);
  find_unowned_blocks(present);
}

void TableCheck::check_created_side(const unsigned char* s, size_t size) {
  expect_zero(s, 8, 16, "side file: reserved byte ");
  expect_zero(s, 28, kSideHeaderSize, "side file: reserved byte ");
  int block0 = static_cast<int>(std::min<size_t>(size, kBlockSize));
  expect_zero(s, kSideHeaderSize, block0, "side file: reserved byte ");
}

bool TableCheck::zero_from(int32_t n, int32_t used) const {
  const unsigned char* d = block(n) + kBlockHeaderSize;
  for (int k = used; k < kBlockData; ++k) {
    if (d[k] != 0) return false;
  }
  return true;
}

void TableCheck::follow_chains(int32_t present) {
  for (const auto& [name, ref] : refs_) {
    int32_t prev = 0;
    int32_t steps = 0;
    for (int32_t n = ref; n != 0;) {
      std::string where = name + ": block " + std::to_string(n);
      if (n < 1 || n >= present) {
        add(where + " outside the side file");
        break;
      }
      auto [it, fresh] = owner_.emplace(n, name);
      if (!fresh) {
        add(where +
            (it->second.empty() ? " is also on the free list" : " is also in " + it->second));
        break;
      }
      if (++steps > present) {
        add(name + ": the chain has a cycle");
        break;
      }
      const unsigned char* b = block(n);
      int32_t used = get_i32(b + 8);
      if (get_i32(b) != prev) {
        add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " + std::to_string(prev));
      }
      if (used < 1 || used > kBlockData) {
        add(where + ": used_bytes " + std::to_string(used));
      } else if (!zero_from(n, used)) {
        add(where + ": bytes after the used ones are not 0");
      }
      prev = n;
      n = get_i32(b + 4);
    }
  }
}

// The head's prev_block may still name the block that was taken off the list before it;
// every other link is exact.
void TableCheck::follow_free_list(int32_t present) {
  int32_t listed = 0, prev = 0;
  for (int32_t n = side_header_.free_list_head; n != 0;) {
    std::string where = "free list: block " + std::to_string(n);
    if (n < 1 || n >= present) {
      add(where + " outside the side file");
      break;
    }
    auto [it, fresh] = owner_.emplace(n, "");
    if (!fresh) {
      add(where + (it->second.empty() ? " listed twice (a cycle)" : " is also in " + it->second));
      break;
    }
    const unsigned char* b = block(n);
    if (prev != 0 && get_i32(b) != prev) {
      add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " + std::to_string(prev));
    }
    if (get_i32(b + 8) != 0) add(where + ": used_bytes is not 0");
    if (!zero_from(n, 0)) add(where + ": data is not zeroed");
    ++listed;
    prev = n;
    n = get_i32(b + 4);
  }
  if (listed != side_header_.free_block_count) {
    add("side file: free_block_count " + std::to_string(side_header_.free_block_count) + " but " +
        std::to_string(listed) + " blocks on the free list");
  }
}

void TableCheck::find_unowned_blocks(int32_t present) {
  for (int32_t n = 1; n < present; ++n) {
    if (!owner_.count(n)) {
      add("side file: block " + std::to_string(n) + " is neither in a chain nor free (leaked)");
    }
  }
  if (present > 1 && owner_.count(present - 1) && owner_[present - 1].empty()) {
    add("side file: the last block " + std::to_string(present - 1) + " is free (not trimmed)");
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

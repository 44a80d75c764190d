/*
 * Keeps a list of open tables and one current table, and every read, write, append, delete mark
 * and pack acts on that table's current record. Each table is an enciphered table file, plus an
 * enciphered side file when any field is a byte string or memo; those fields store a 4-byte
 * reference into the side file. open_table finds and opens the file, then load_table checks the
 * header, descriptors and side file under the table lock, repairing lengths when the open is
 * read-write. Field access locks the record's start offset for its duration and converts between
 * Value and stored bytes with encode_plain and decode_plain, or through read_chain and SideChange
 * for chained fields. Failures set error_ and return false or an empty value, and a step that
 * fails after a partial write tries to put back what was there.
 */
#include "storage/database.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ascii.h"
#include "storage/alias.h"
#include "storage/chain.h"
#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/side_repair.h"
#include "storage/table.h"

namespace storage {
namespace {

// Process-wide lock wait in milliseconds, read through lock_wait_ms; record_count raises it for a
// single lock attempt and then restores it.
std::atomic<int> g_lock_wait{0};
// When set, report_fatal passes its message here instead of ending the process.
FatalHandler g_fatal;

// With a handler installed, control comes back to the caller, which still sets error_ and returns
// an empty value; without one, the message goes to stderr, is flushed so it is not lost, and the
// process exits with -1.
void report_fatal(std::string_view what) {
  std::string report = "运行时出错!\n\n错误信息：";
  report += what;
  if (g_fatal) {
    g_fatal(report);
    return;
  }
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(-1);
}

// The value a field of `type` holds when nothing was given or a read fails: empty text for text
// and memo, empty bytes for byte strings, 0.0 for single, double and date, false for boolean, and
// integer 0 for every other type.
Value empty_value(int32_t type) {
  switch (type) {
    case kText:
    case kMemo:
      return Value::text("");
    case kByteString:
      return Value::bytes("");
    case kSingle:
    case kDouble:
    case kDateTime:
      return Value::of_real(0);
    case kBoolean:
      return Value::of_boolean(false);
    default:
      return Value::of_integer(0);
  }
}

// A none value suits any type, since it is later written as the empty value or an empty chain.
// Text and memo need text and byte strings need bytes; every other type takes a number or a
// boolean, so text given to a numeric field makes callers fail with kTypeMismatch.
bool value_suits(int32_t type, const Value& v) {
  if (v.kind == Value::Kind::none) return true;
  switch (type) {
    case kText:
    case kMemo:
      return v.kind == Value::Kind::text;
    case kByteString:
      return v.kind == Value::Kind::bytes;
    case kBoolean:
      return v.is_number() || v.kind == Value::Kind::boolean;
    default:
      return v.is_number() || v.kind == Value::Kind::boolean;
  }
}

template <typename I>
I saturate(const Value& v) {
  if (v.kind == Value::Kind::boolean) return static_cast<I>(v.boolean ? 1 : 0);
  if (v.kind == Value::Kind::integer) {
    if (v.integer < static_cast<int64_t>(std::numeric_limits<I>::min())) {
      return std::numeric_limits<I>::min();
    }
    if (std::is_unsigned_v<I> || v.integer > static_cast<int64_t>(std::numeric_limits<I>::max())) {
      if (v.integer > static_cast<int64_t>(std::numeric_limits<I>::max())) {
        return std::numeric_limits<I>::max();
      }
    }
    return static_cast<I>(v.integer);
  }
  double d = v.real;
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // The limits are compared as doubles before the cast. For int64_t the maximum becomes 2^63 as a
  // double, so a value that large returns the maximum instead of reaching a cast that would be out
  // of range.
  if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

// The bytes a non-chain value takes in its field; `width` bytes.
std::string encode_plain(const FieldDescriptor& f, const Value& given) {
  // An unset value is stored as the type's empty value, so the field gets zeros or false.
  Value v = given.kind == Value::Kind::none ? empty_value(f.type) : given;
  // The buffer starts zeroed, so text shorter than the field leaves zero bytes after it.
  int32_t width = field_width(f.type, f.size);
  std::string out(static_cast<size_t>(width), '\0');
  // Copies the in-memory bytes of x into the first sizeof x bytes of the field.
  auto put = [&out](const auto& x) { std::memcpy(out.data(), &x, sizeof x); };
  switch (f.type) {
    case kText: {
      // A text ends at its first 0 byte, as the host reads it.
      size_t len = std::min(v.data.size(), std::min(v.data.find('\0'), out.size()));
      // For example, "ab\0cd" in a 10-byte field stores "ab" followed by 8 zeros, and "abcdefgh"
      // in a 5-byte field stores "abcde" with no terminating zero.
      std::memcpy(out.data(), v.data.data(), len);
      break;
    }
    case kByte:
      put(saturate<uint8_t>(v));
      break;
    case kShort:
      put(saturate<int16_t>(v));
      break;
    case kInteger:
    case kRoutine:
      put(saturate<int32_t>(v));
      break;
    case kLong:
      put(saturate<int64_t>(v));
      break;
    case kSingle:
      // A boolean becomes 1.0 or 0.0 and any other kind goes through as_real, then the result is
      // narrowed to float.
      put(static_cast<float>(v.kind == Value::Kind::boolean ? (v.boolean ? 1.0 : 0.0)
                                                            : v.as_real()));
      break;
    case kDouble:
    case kDateTime:
      put(v.kind == Value::Kind::boolean ? (v.boolean ? 1.0 : 0.0) : v.as_real());
      break;
    case kBoolean: {
      // A number stores true when it is nonzero; the byte holds 1 or 0.
      bool b = v.kind == Value::Kind::boolean ? v.boolean : v.as_real() != 0;
      out[0] = b ? 1 : 0;
      break;
    }
  }
  return out;
}

// p holds n bytes: the field itself for plain types, or the chain contents for a memo. Text ends
// at the first zero byte or at n. Byte strings are not handled here; read_field_at returns them
// directly.
Value decode_plain(const FieldDescriptor& f, const unsigned char* p, size_t n) {
  switch (f.type) {
    case kText:
    case kMemo: {
      const void* z = std::memchr(p, 0, n);
      size_t len = z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - p) : n;
      return Value::text(std::string_view(reinterpret_cast<const char*>(p), len));
    }
    case kByte:
      // A byte field is unsigned, so it reads as 0 to 255.
      return Value::of_integer(p[0]);
    case kShort: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return Value::of_integer(v);
    }
    case kInteger:
    case kRoutine:
      return Value::of_integer(get_i32(p));
    case kLong: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return Value::of_integer(v);
    }
    case kSingle: {
      float v;
      std::memcpy(&v, p, 4);
      return Value::of_real(v);
    }
    case kDouble: {
      double v;
      std::memcpy(&v, p, 8);
      return Value::of_real(v);
    }
    case kDateTime: {
      double v;
      std::memcpy(&v, p, 8);
      if (std::isnan(v)) v = 0;  // a NaN date has no day to clamp to
      // Dates outside kDateMin..kDateMax are pulled in to the nearest bound.
      return Value::of_real(std::clamp(v, kDateMin, kDateMax));
    }
    case kBoolean:
      return Value::of_boolean(p[0] != 0);
  }
  // A type not listed above decodes as none.
  return Value::none();
}

// Takes a lock for the life of a scope.
class ScopedLock {
 public:
  // Locks at `pos` in `file` on construction; rc_ 0 means the lock is held.
  ScopedLock(Locks& locks, LockFile file, int64_t pos) : locks_(locks), file_(file), pos_(pos) {
    rc_ = locks_.lock(file_, pos_);
  }
  ~ScopedLock() {
    // Unlocks only a lock that was taken, so a failed lock is never released.
    if (rc_ == 0) locks_.unlock(file_, pos_);
  }
  int rc() const { return rc_; }

 private:
  Locks& locks_;
  LockFile file_;
  int64_t pos_;
  int rc_;
};

class ScopedTableLock {
 public:
  // Takes the table lock for the life of the scope, with the same rc rule as ScopedLock.
  explicit ScopedTableLock(Locks& locks) : locks_(locks) { rc_ = locks_.lock_table(); }
  ~ScopedTableLock() {
    if (rc_ == 0) locks_.unlock_table();
  }
  int rc() const { return rc_; }

 private:
  Locks& locks_;
  int rc_;
};

// Reads the header pair at offset 16 under the header lock.
int read_header_pair(Table& t, int32_t* count, int32_t* next_id) {
  // The record count and the next id sit side by side at kRecordCountOffset. The callers shown,
  // record_count and append_record, hold the lock at that offset while this runs.
  unsigned char pair[8];
  int rc = read_exact(*t.file, kRecordCountOffset, pair, 8, kRecordCountFailed);
  if (rc != 0) return rc;
  *count = get_i32(pair);
  *next_id = get_i32(pair + 4);
  return 0;
}

// Fields wider than this have their fit checked against the file length before a buffer of their
// width is made.
constexpr size_t kLargeField = 65536;

// False when the length is unknown (negative) or when the field ends past the end of the file. For
// example, pos 100 with width 70000 in a 50000-byte file gives false.
bool field_fits(File& f, int64_t pos, size_t width) {
  int64_t length = f.length();
  return length >= 0 && pos + static_cast<int64_t>(width) <= length;
}

// Platform causes pass through; anything else from the file layer becomes `fallback`.
int cause_or(int rc, int fallback) {
  // Codes -3 to -15 come from the platform and are kept as they are. For example, -3 stays -3,
  // while -20 becomes `fallback`.
  return (rc <= -3 && rc >= -15) ? rc : fallback;
}

// Checks the header, fields and side file of a table being opened, and makes the two
// length repairs of a read-write open. 0 or the code of the failure.
int load_table(FileSystem& fs_, Table* t, std::string_view password, const OpenOptions& options,
               OpenMode mode, const std::string& path) {
  // The checks run in this order: magic and password, header numbers, version, descriptors, the
  // count and length repairs, each descriptor, then the side file. A failure returns a code, and
  // open_table drops the partly filled Table.
  File& f = *t->file;
  int rc = 0;
  // The table lock keeps a writer out while the header and fields are checked.

  int64_t length = f.length();
  if (length < 0) return (kOpenFailed);
  unsigned char* h = t->header;
  rc = read_exact(f, 0, h, kHeaderSize, kNotDatabase);
  // A read failure reported as kNotDatabase is kept; any other failure becomes kOpenFailed.
  if (rc != 0) return (rc == kNotDatabase ? rc : kOpenFailed);
  bool protected_table = std::memcmp(h, kProtectedMagic, 4) == 0;
  if (!protected_table && std::memcmp(h, kPlainMagic, 4) != 0) return (kNotDatabase);
  if (protected_table) {
    // A protected table needs a password. The stored digest, up to 33 bytes or the first zero,
    // must equal password_digest(password), ignoring ASCII case.
    if (password.empty()) return (kBadPassword);
    const char* stored = reinterpret_cast<const char*>(h + kDigestOffset);
    size_t stored_len = strnlen(stored, 33);
    if (!platform::ascii_iequal(std::string_view(stored, stored_len), password_digest(password))) {
      return (kBadPassword);
    }
  } else if (!password.empty()) {
    return (kBadPassword);
  }
  int32_t version = get_i32(h + 4);
  int32_t record_count = get_i32(h + 16);
  int32_t next_id = get_i32(h + 20);
  int32_t record_size = get_i32(h + 24);
  // The record size is used as a divisor below, so it must be positive. The count cannot be
  // negative and the next id starts at 1.
  if (record_size <= 0 || record_count < 0 || next_id < 1) return (kNotDatabase);
  if (version > kFormatVersion) return (kVersionTooHigh);

  unsigned char fc_bytes[4];
  rc = read_exact(f, kFieldCountOffset, fc_bytes, 4, kNotDatabase);
  if (rc != 0) return (rc == kNotDatabase ? rc : kOpenFailed);
  int32_t field_count = get_i32(fc_bytes);
  if (field_count <= 0) return (kNotDatabase);
  // Computed in 64 bits, so a huge field count cannot overflow before it is compared with the
  // length.
  int64_t data_start = kDescriptorsOffset + int64_t{kDescriptorSize} * field_count;
  if (data_start > length) return (kNotDatabase);  // the descriptors are not all there
  std::string raw_fields(static_cast<size_t>(data_start - kDescriptorsOffset), '\0');
  rc = read_exact(f, kDescriptorsOffset, raw_fields.data(), raw_fields.size(), kNotDatabase);
  if (rc != 0) return (rc == kNotDatabase ? rc : kOpenFailed);

  // The number of complete records the file holds. For example, with record size 100 and 1050
  // bytes after data_start this is 10; if the header says 12, a read-only open fails with
  // kFileSizeWrong and a read-write open writes 10 both to disk and to the cached header.
  int64_t whole = (length - data_start) / record_size;
  if (whole < record_count) {
    if (options.read_only) return (kFileSizeWrong);
    unsigned char cnt[4];
    put_i32(cnt, static_cast<int32_t>(whole));
    rc = write_exact(f, kRecordCountOffset, cnt, 4, kOpenFailed);
    if (rc != 0) return (cause_or(rc, kOpenFailed));
    record_count = static_cast<int32_t>(whole);
    put_i32(h + 16, record_count);
  }
  if (!options.read_only) {
    // A read-write open cuts the file to exactly the counted records, so 1050 bytes of records
    // become 1000 and a trailing partial record is dropped.
    int64_t want = data_start + int64_t{record_count} * record_size;
    if (length != want) {
      rc = f.truncate(want);
      if (rc != 0) return (cause_or(rc, kOpenFailed));
    }
  }

  bool has_chain = false;
  for (int32_t i = 0; i < field_count; ++i) {
    FieldDescriptor d;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw_fields.data()) +
                             static_cast<size_t>(i) * kDescriptorSize;
    std::memcpy(d.raw, p, kDescriptorSize);
    // The name needs a zero byte within the first 17 bytes, so a name is at most 16 bytes.
    const void* z = std::memchr(p, 0, 17);
    if (!z) return (kNotDatabase);
    d.name.assign(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(z) - p);
    // Within a descriptor the type is at byte 20, the offset at 24 and the size at 28; raw keeps
    // all the bytes.
    d.type = get_i32(p + 20);
    d.offset = get_i32(p + 24);
    d.size = get_i32(p + 28);
    // Types outside kByte..kMemo are rejected, and a text field must have a positive size.
    if (d.offset < 0 || d.type < kByte || d.type > kMemo) return (kNotDatabase);
    if (d.type == kText && d.size <= 0) return (kNotDatabase);
    // A field reaching past its record would let one record's writes change the next. The
    // format's own open rules do not forbid it; refusing it (-22) is deliberate (README).
    if (int64_t{d.offset} + field_width(d.type, d.size) > record_size) return (kNotDatabase);
    // One chained field is enough to make the side file required.
    has_chain = has_chain || is_chain_type(d.type);
    t->fields.push_back(std::move(d));
  }
  t->data_start = data_start;
  t->record_size = record_size;

  if (has_chain) {
    // The side file is looked up ignoring case; if none is found the open fails.
    std::string spath = fs_.find_ignoring_case(side_file_path(path));
    std::unique_ptr<File> side_raw;
    if (spath.empty()) return (kSideFileUnreadable);
    // Opened with the same mode and share as the table, retrying through with_retry; any failure
    // is reported as kSideFileUnreadable.
    rc = Locks::with_retry(fs_, [&] { return fs_.open(spath, mode, options.share, &side_raw); });
    if (rc != 0) return (kSideFileUnreadable);
    // Enciphered with the same password and starting point as the table file.
    t->side = std::make_unique<EncipheredFile>(std::move(side_raw), password, kCipherStart);
    // The side file is registered with Locks before the whole-file lock below is taken on it.
    t->locks->set_side(t->side.get());
    // The whole side file stays locked while its header is checked; every return after this point
    // calls release first.
    rc = t->locks->lock(LockFile::side, 0, Locks::kWholeFile);
    if (rc != 0) return (rc);
    auto release = [&] { t->locks->unlock(LockFile::side, 0, Locks::kWholeFile); };
    unsigned char sh[kSideHeaderSize];
    rc = read_exact(*t->side, 0, sh, kSideHeaderSize, kSideFileUnreadable);
    int32_t blocks = get_i32(sh + 16), free_blocks = get_i32(sh + 20), head = get_i32(sh + 24);
    // The header needs the side magic, at least one block, a free count from 0 to below the block
    // count, and a head block inside the file.
    if (rc != 0 || std::memcmp(sh, kSideMagic, 4) != 0 || blocks < 1 || free_blocks < 0 ||
        free_blocks >= blocks || head < 0 || head >= blocks) {
      release();
      return (kSideFileUnreadable);
    }
    // The side file's version must equal the table's version.
    if (get_i32(sh + 4) != version) {
      release();
      return (kSideFileVersion);
    }
    int64_t side_length = t->side->length();
    if (side_length < 0) {
      release();
      return (kSideFileUnreadable);
    }
    // A side file shorter than its blocks need is an error when read-only; a read-write open
    // repairs it instead.
    if (side_length < int64_t{blocks} * kBlockSize) {
      rc = options.read_only ? kSideFileDamaged
                             : repair_side_length(*t, record_count, sh, side_length);
      if (rc != 0) {
        release();
        return rc;
      }
    }
    release();
  }

  return 0;
}

}  // namespace

void set_fatal_handler(FatalHandler handler) {
  // Replaces any earlier handler; an empty handler restores printing and exiting.
  g_fatal = std::move(handler);
}
// Sets the process-wide wait returned by lock_wait_ms.
void set_lock_wait_ms(int ms) {
  g_lock_wait = ms;
}
int lock_wait_ms() {
  return g_lock_wait;
}

Database::Database(FileSystem& fs) : fs_(fs) {}
// Closes tables from the last opened back to the first.
Database::~Database() {
  while (!tables_.empty()) tables_.pop_back();
}

// Records the code and returns false, so callers can write `return fail(code)`.
bool Database::fail(int code) {
  error_ = code;
  return false;
}

// Null when no table is chosen, for example after the current table was closed and current_ became
// -1.
Table* Database::current() {
  if (current_ < 0 || current_ >= static_cast<int>(tables_.size())) return nullptr;
  return tables_[current_].get();
}

bool Database::has_current_table() const {
  return current_ >= 0 && current_ < static_cast<int>(tables_.size());
}

const std::vector<FieldDescriptor>& Database::fields() const {
  // A static empty list, so the returned reference stays valid when there is no table.
  static const std::vector<FieldDescriptor> none;
  return has_current_table() ? tables_[current_]->fields : none;
}

int64_t Database::current_record() const {
  // -1 without a current table; otherwise the zero-based index of the current record.
  return has_current_table() ? tables_[current_]->current : -1;
}

// Returns the 1-based field number, or 0 when there is no match. Names compare ignoring ASCII
// case, and with duplicate names the first one wins.
int Database::find_field(std::string_view name) const {
  const auto& fs = fields();
  for (size_t i = 0; i < fs.size(); ++i) {
    if (platform::ascii_iequal(fs[i].name, name)) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool Database::open_table(std::string_view path_in, std::string_view password,
                          const OpenOptions& options) {
  error_ = 0;
  // An empty path fails with kFileNotFound, and an alias, if given, must pass is_valid_alias.
  if (path_in.empty()) return fail(kFileNotFound);
  if (!options.alias.empty() && !is_valid_alias(options.alias)) return fail(kBadAlias);

  // table_file_path adds the extension, the path is made absolute, and the file's real spelling is
  // used when found. This lets the same file opened with different case be caught as already open.
  std::string path = fs_.absolute_path(table_file_path(path_in));
  std::string found = fs_.find_ignoring_case(path);
  if (!found.empty()) path = found;
  for (const auto& t : tables_) {
    if (platform::ascii_iequal(t->full_path, path)) return fail(kAlreadyOpen);
  }

  OpenMode mode = options.read_only ? OpenMode::read_only : OpenMode::read_write;
  auto table = std::make_unique<Table>();
  std::unique_ptr<File> raw;
  int rc = Locks::with_retry(fs_, [&] { return fs_.open(path, mode, options.share, &raw); });
  // Codes outside -15..-3 become kOpenFailed, as with cause_or.
  if (rc != 0) return fail(rc < -15 || rc > -3 ? kOpenFailed : rc);
  table->file = std::make_unique<EncipheredFile>(std::move(raw), password, kCipherStart);
  // Skipping the table file's locks is safe only when no other open of it can exist: the
  // mode must deny reading and the file layer must really hold that denial (a read-only open
  // on Linux cannot deny anything).
  bool denies_reading =
      options.share == ShareMode::deny_read || options.share == ShareMode::exclusive;
  // The table's locks are skipped only when this flag is set.
  table->share_flag = denies_reading && table->file->keeps_others_out();
  table->locks = std::make_unique<Locks>(fs_, table->file.get(), table->share_flag);
  table->full_path = path;
  table->title = file_title(path);
  table->alias = options.alias;

  // The table lock keeps a writer out while the header and fields are checked.
  {
    // The lock ends with this block, before the table joins the list. On failure, `table` is
    // destroyed here and its files close with it.
    ScopedTableLock validating(*table->locks);
    rc = validating.rc();
    if (rc == 0) rc = load_table(fs_, table.get(), password, options, mode, path);
  }
  if (rc != 0) return fail(rc);
  tables_.push_back(std::move(table));
  // A newly opened table becomes the current one.
  current_ = static_cast<int>(tables_.size()) - 1;
  return true;
}

// An empty name closes the current table. Otherwise aliases are searched first, then titles, then
// full paths, each pass from newest to oldest, ignoring ASCII case. For example, if table B has
// alias "X" and table A has title "X", B is closed. When nothing matches, nothing happens and
// error_ is not changed.
void Database::close_table(std::string_view name) {
  int index = -1;
  if (name.empty()) {
    index = has_current_table() ? current_ : -1;
  } else {
    for (int pass = 0; pass < 3 && index < 0; ++pass) {
      for (int i = static_cast<int>(tables_.size()) - 1; i >= 0; --i) {
        const Table& t = *tables_[i];
        const std::string& key = pass == 0 ? t.alias : pass == 1 ? t.title : t.full_path;
        if (!key.empty() && platform::ascii_iequal(key, name)) {
          index = i;
          break;
        }
      }
    }
  }
  if (index < 0) return;
  // The table's locks are released before it is destroyed.
  tables_[index]->locks->release_all();
  tables_.erase(tables_.begin() + index);
  // Closing the current table leaves none current. Closing an earlier one shifts the index down,
  // so current 2 becomes 1 after closing table 0.
  if (index == current_) {
    current_ = -1;
  } else if (index < current_) {
    --current_;
  }
}

int Database::field_count() {
  error_ = 0;
  Table* t = current();
  if (!t) {
    error_ = kNoCurrentTable;
    return 0;
  }
  return static_cast<int>(t->fields.size());
}

// Reads the count from the file on each call rather than from the header cached at open.
int Database::record_count() {
  error_ = 0;
  Table* t = current();
  if (!t) {
    error_ = kNoCurrentTable;
    return 0;
  }
  // The host may hold the header for a moment: wait up to two seconds for it.
  int saved = lock_wait_ms();
  // A wait of -1, or one already at least 2000, is left as it is.
  if (saved != -1 && saved < 2000) set_lock_wait_ms(2000);
  int rc = t->locks->lock(LockFile::table, kRecordCountOffset);
  // The old wait is restored right after the attempt, whether or not the lock was taken.
  set_lock_wait_ms(saved);
  if (rc != 0) {
    error_ = rc;
    return 0;
  }
  int32_t count = 0, next_id = 0;
  rc = read_header_pair(*t, &count, &next_id);
  t->locks->unlock(LockFile::table, kRecordCountOffset);
  if (rc != 0) {
    error_ = cause_or(rc, kRecordCountFailed);
    return 0;
  }
  // A negative stored count is reported as 0.
  return std::max(count, 0);
}

bool Database::go_to_record(int64_t n) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  // n is 1-based. With 5 records, n 3 selects index 2, n 7 selects index 4, and n 0 selects 0; on
  // an empty table the index is 0.
  int count = record_count();
  if (error_ != 0) return false;
  // Clamped before subtracting, so no number overflows: below 1 the first, past the end the
  // last record, and 0 on an empty table.
  t->current = n < 1 || count == 0 ? 0 : std::min<int64_t>(n, count) - 1;
  return true;
}

// A missing table or field first goes to report_fatal; if a handler returns, the error is set and
// none is returned.
Value Database::read_field(std::string_view name) {
  if (!current()) {
    report_fatal("未指定当前数据库或者指定数据库未打开");
    error_ = kNoCurrentTable;
    return Value::none();
  }
  int index = find_field(name);
  if (index == 0) {
    report_fatal("指定字段不存在");
    error_ = kNoSuchField;
    return Value::none();
  }
  return read_field_at(index - 1);
}

// Same as by name, but with a 1-based field number.
Value Database::read_field(int number) {
  Table* t = current();
  if (!t) {
    report_fatal("未指定当前数据库或者指定数据库未打开");
    error_ = kNoCurrentTable;
    return Value::none();
  }
  if (number < 1 || number > static_cast<int>(t->fields.size())) {
    report_fatal("指定字段不存在");
    error_ = kNoSuchField;
    return Value::none();
  }
  return read_field_at(number - 1);
}

// The callers have already checked the table and the zero-based index. record_at is the start of
// the record and pos is the field within it; record_pos fails when the current record is not
// there.
Value Database::read_field_at(int index) {
  error_ = 0;
  Table& t = *current();
  const FieldDescriptor& f = t.fields[index];
  Value empty = empty_value(f.type);
  int64_t record_at = 0, pos = 0;
  if (!t.record_pos(t.current, &record_at) || !t.record_pos(t.current, &pos, f.offset)) {
    error_ = kNoCurrentRecord;
    return empty;
  }
  // Locking the start of the record rather than the field means any two reads or writes of the
  // same record exclude each other.
  ScopedLock record(*t.locks, LockFile::table, record_at);
  if (record.rc() != 0) {
    error_ = record.rc();
    return empty;
  }
  size_t width = static_cast<size_t>(field_width(f.type, f.size));
  // A read that gets nothing is past the end, one that gets less is short; only a wide
  // field asks for the length first, so a damaged size cannot make a huge buffer.
  if (width > kLargeField && !field_fits(*t.file, pos, width)) {
    int64_t length = t.file->length();
    error_ = length >= 0 && pos >= length ? kSeekFailed : kReadFieldFailed;
    return empty;
  }
  std::string buf(width, '\0');
  int64_t got = t.file->read_at(pos, buf.data(), width);
  // Nothing read gives kSeekFailed, a negative result keeps its platform cause or becomes
  // kReadFieldFailed, and a short read gives kReadFieldFailed.
  if (got <= 0 || static_cast<size_t>(got) != width) {
    error_ = got == 0  ? kSeekFailed
             : got < 0 ? cause_or(static_cast<int>(got), kReadFieldFailed)
                       : kReadFieldFailed;
    return empty;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
  int rc = 0;
  // A chained field holds the chain reference in its first 4 bytes; the contents come from the
  // side file.
  if (is_chain_type(f.type)) {
    if (!t.side) {
      error_ = kReadFieldFailed;
      return empty;
    }
    std::string chain;
    rc = read_chain(t, get_i32(p), &chain);
    if (rc != 0) {
      error_ = rc;
      return empty;
    }
    // Byte strings come back whole, zeros included; a memo is decoded as text up to its first zero
    // byte.
    if (f.type == kByteString) return Value::bytes(chain);
    return decode_plain(f, reinterpret_cast<const unsigned char*>(chain.data()), chain.size());
  }
  return decode_plain(f, p, width);
}

// The first 4 bytes of the record are its id; mark_deleted makes it negative.
bool Database::read_record_id(int32_t* id) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  int64_t pos = 0;
  if (!t->record_pos(t->current, &pos)) return fail(kNoCurrentRecord);
  ScopedLock record(*t->locks, LockFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());
  unsigned char b[4];
  int rc = read_exact(*t->file, pos, b, 4, kReadRecordFailed);
  if (rc != 0) return fail(cause_or(rc, kReadRecordFailed));
  *id = get_i32(b);
  return true;
}

// Gives the field's stored bytes without decoding them or following a chain. The file length is
// checked first, so a bad size cannot make a large buffer.
bool Database::read_field_bytes(int number, std::string* bytes) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  if (number < 1 || number > static_cast<int>(t->fields.size())) return fail(kNoSuchField);
  const FieldDescriptor& f = t->fields[number - 1];
  int64_t record_at = 0, pos = 0;
  if (!t->record_pos(t->current, &record_at) || !t->record_pos(t->current, &pos, f.offset)) {
    return fail(kNoCurrentRecord);
  }
  ScopedLock record(*t->locks, LockFile::table, record_at);
  if (record.rc() != 0) return fail(record.rc());
  int64_t length = t->file->length();
  size_t width = static_cast<size_t>(field_width(f.type, f.size));
  if (length < 0 || pos + static_cast<int64_t>(width) > length) return fail(kReadFieldFailed);
  bytes->assign(width, '\0');
  int rc = read_exact(*t->file, pos, bytes->data(), width, kReadFieldFailed);
  if (rc != 0) return fail(cause_or(rc, kReadFieldFailed));
  return true;
}

bool Database::write_field(std::string_view name, const Value& value) {
  // Writing without a table fails with kTableNotOpen, whereas reading reports kNoCurrentTable.
  if (!current()) return fail(kTableNotOpen);
  int index = find_field(name);
  if (index == 0) return fail(kNoSuchField);
  return write_field_at(index - 1, value);
}

bool Database::write_field(int number, const Value& value) {
  Table* t = current();
  if (!t) return fail(kTableNotOpen);
  if (number < 1 || number > static_cast<int>(t->fields.size())) return fail(kNoSuchField);
  return write_field_at(number - 1, value);
}

// Order of steps: check the value, read the old bytes, build the new bytes (a chained field first
// writes its side-file change), write them, and on failure put the old bytes back.
bool Database::write_field_at(int index, const Value& value) {
  error_ = 0;
  Table& t = *current();
  const FieldDescriptor& f = t.fields[index];
  if (!value_suits(f.type, value)) return fail(kTypeMismatch);
  int64_t record_at = 0, pos = 0;
  if (!t.record_pos(t.current, &record_at) || !t.record_pos(t.current, &pos, f.offset)) {
    return fail(kNoCurrentRecord);
  }
  ScopedLock record(*t.locks, LockFile::table, record_at);
  if (record.rc() != 0) return fail(record.rc());
  size_t width = static_cast<size_t>(field_width(f.type, f.size));

  // What the field held, so a failed write can be undone. Nothing there: no such record.
  if (width > kLargeField && !field_fits(*t.file, pos, width)) return fail(kNoCurrentRecord);
  std::string old(width, '\0');
  int64_t got = t.file->read_at(pos, old.data(), width);
  // Nothing read at the field's position means the record does not exist.
  if (got == 0) return fail(kNoCurrentRecord);
  if (got < 0) return fail(cause_or(static_cast<int>(got), kReadFieldFailed));
  if (static_cast<size_t>(got) != width) return fail(kReadFieldFailed);
  int rc = 0;

  std::string bytes;
  std::unique_ptr<SideChange> change;
  if (is_chain_type(f.type)) {
    if (!t.side) return fail(kReadFieldFailed);
    std::string_view data;
    if (value.kind != Value::Kind::none) data = value.data;
    // A memo is cut at its first zero byte, while a byte string keeps every byte.
    if (f.type == kMemo) data = data.substr(0, std::min(data.size(), data.find('\0')));
    change = std::make_unique<SideChange>(t);
    int32_t ref = 0;
    // write_chain is given the field's old reference and returns the new one in ref.
    rc = change->write_chain(data, get_i32(reinterpret_cast<unsigned char*>(old.data())), &ref);
    // The side-file change is committed before the table field is written; if either step fails,
    // it is rolled back.
    if (rc == 0) rc = change->finish();
    if (rc != 0) {
      change->roll_back();
      return fail(rc);
    }
    bytes.assign(4, '\0');
    put_i32(reinterpret_cast<unsigned char*>(bytes.data()), ref);
  } else {
    bytes = encode_plain(f, value);
  }
  if (bytes == old) return true;  // nothing to change on disk
  // If writing the field fails, the old bytes are written back, ignoring the result, and the side
  // change is rolled back, so the field and its chain stay matched.
  rc = write_exact(*t.file, pos, bytes.data(), bytes.size(), kWriteFieldFailed);
  if (rc != 0) {
    t.file->write_at(pos, old.data(), old.size());
    if (change) change->roll_back();
    return fail(cause_or(rc, kWriteFieldFailed));
  }
  return true;
}

// Values fill the fields in order, and fields past the last value stay zero. More values than
// fields fails with kTypeMismatch before anything is locked.
bool Database::append_record(std::span<const Value> values) {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (values.size() > t.fields.size()) return fail(kTypeMismatch);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!value_suits(t.fields[i].type, values[i])) return fail(kTypeMismatch);
  }
  // The header lock is held for the whole append, so two appends cannot take the same count and
  // id.
  ScopedLock header(*t.locks, LockFile::table, kRecordCountOffset);
  if (header.rc() != 0) return fail(header.rc());
  int32_t count = 0, next_id = 0;
  int rc = read_header_pair(t, &count, &next_id);
  if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  count = std::max(count, 0);
  // Damaged header values are raised to their least valid values, 0 and 1.
  next_id = std::max(next_id, 1);
  int64_t pos = 0;
  // At INT32_MAX, the +1 written to the header later would overflow.
  if (count == INT32_MAX || next_id == INT32_MAX || !t.record_pos(count, &pos)) {
    return fail(kUnknown);
  }
  ScopedLock record(*t.locks, LockFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());

  // Kept so that undo can truncate the file back to this length.
  int64_t old_length = t.file->length();
  if (old_length < 0) return fail(cause_or(static_cast<int>(old_length), kUnknown));
  // Only the part of the record that holds values is built in memory; the rest is zeros,
  // written in pieces, so a huge record size costs no huge buffer.
  // (An ordinary record is built whole and written in one call.)
  size_t used = std::min<size_t>(t.record_size, 65536);
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDescriptor& f = t.fields[i];
    used = std::max(used, static_cast<size_t>(f.offset) + field_width(f.type, f.size));
  }
  std::string head(used, '\0');
  auto* hp = reinterpret_cast<unsigned char*>(head.data());
  // All chained values share one SideChange, which is committed once and rolled back as a whole.
  SideChange change(t);
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDescriptor& f = t.fields[i];
    if (is_chain_type(f.type)) {
      if (!t.side) return fail(kReadFieldFailed);
      std::string_view data;
      if (values[i].kind != Value::Kind::none) data = values[i].data;
      if (f.type == kMemo) data = data.substr(0, std::min(data.size(), data.find('\0')));
      int32_t ref = 0;
      // An old reference of 0, since the record is new.
      rc = change.write_chain(data, 0, &ref);
      if (rc != 0) {
        change.roll_back();
        // A platform cause or kSideFileAccess is kept; any other code becomes kUnknown.
        return fail(cause_or(rc, rc == kSideFileAccess ? rc : kUnknown));
      }
      put_i32(hp + f.offset, ref);
    } else {
      std::string b = encode_plain(f, values[i]);
      std::memcpy(hp + f.offset, b.data(), b.size());
    }
  }
  // The first 4 bytes take next_id, the id that read_record_id returns.
  put_i32(hp, next_id);
  // finish runs only when a chain was written.
  if (change.changed() && (rc = change.finish()) != 0) {
    change.roll_back();
    return fail(cause_or(rc, kUnknown));
  }

  // Removes the partly written record and undoes the side changes, then returns the code so it can
  // be passed on.
  auto undo = [&](int code) {
    t.file->truncate(old_length);
    change.roll_back();
    return code;
  };
  // Never more than one record.
  size_t first = std::min(head.size(), static_cast<size_t>(t.record_size));
  rc = write_exact(*t.file, pos, head.data(), first, kUnknown);
  if (rc == 0 && static_cast<int64_t>(first) < t.record_size) {
    static const std::string zeros(65536, '\0');
    for (int64_t at = first; at < t.record_size && rc == 0;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(zeros.size(), t.record_size - at));
      rc = write_exact(*t.file, pos + at, zeros.data(), n, kUnknown);
      at += n;
    }
  }
  if (rc != 0) return fail(cause_or(undo(rc), kUnknown));
  // The header is changed last, once the whole record is on disk. If that write fails, the old
  // pair is written back, ignoring the result, and the record is undone.
  unsigned char pair[8];
  put_i32(pair, count + 1);
  put_i32(pair + 4, next_id + 1);
  rc = write_exact(*t.file, kRecordCountOffset, pair, 8, kUnknown);
  if (rc != 0) {
    put_i32(pair, count);
    put_i32(pair + 4, next_id);
    t.file->write_at(kRecordCountOffset, pair, 8);
    return fail(cause_or(undo(rc), kUnknown));
  }
  // The new record, at zero-based index count, becomes the current one.
  t.current = count;
  return true;
}

// Marks the record by negating its id, so 7 becomes -7. An id of 0 or below is left alone and
// counts as success.
bool Database::mark_deleted() {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  int64_t pos = 0;
  if (!t.record_pos(t.current, &pos)) return fail(kNoCurrentRecord);
  ScopedLock record(*t.locks, LockFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());
  unsigned char id[4];
  int64_t got = t.file->read_at(pos, id, 4);
  if (got == 0) return fail(kNoCurrentRecord);
  if (got < 0) return fail(cause_or(static_cast<int>(got), kReadRecordFailed));
  if (got != 4) return fail(kReadRecordFailed);
  int rc = 0;
  int32_t v = get_i32(id);
  if (v <= 0) return true;  // already marked
  unsigned char neg[4];
  put_i32(neg, -v);
  rc = write_exact(*t.file, pos, neg, 4, kUnknown);
  if (rc != 0) {
    // Puts back the old id, ignoring the result, if the write fails.
    t.file->write_at(pos, id, 4);
    return fail(cause_or(rc, kUnknown));
  }
  return true;
}

namespace {

// Records read per batch are this divided by the record size, and at least 1. A record size of
// 1000 gives 163 records; a size of 200000 gives 1.
constexpr int64_t kPackBatchBytes = 163840;

// The state of a pack in progress, and the way back to a sound table when a step fails.
class Packer {
 public:
  // Used once per pack. compact reads batches forward from read_pos_ and writes the records kept
  // at write_pos_, which never passes read_pos_; run then sets the count and shortens the file.
  Packer(Table& t, int32_t count) : t_(t), count_(count) {}

  // 0, the code of a step that stopped the pack, or the code of the first removed record
  // whose chains could not be freed (the pack went on without removing it).
  int run();

 private:
  int compact();
  // Frees the chains of a removed record; on failure the side file is as it was.
  int free_chains(const unsigned char* rec);
  // Writes the records still only in memory at the write position, then marks every slot
  // up to `stale_end` as an empty deleted record, so no record is lost or doubled and no
  // slot refers to a freed chain. The record count stays as it was.
  void settle(int64_t stale_end, const std::string& pending);
  // Writes `bytes` at `pos` in one call.
  int write_records(int64_t pos, const std::string& bytes) {
    return write_exact(*t_.file, pos, bytes.data(), bytes.size(), kUnknown);
  }

  Table& t_;
  int32_t count_;
  // read_pos_ is the next byte not yet read, and write_pos_ is where the next kept record goes.
  int64_t read_pos_ = 0;
  int64_t write_pos_ = 0;
  // Until a record is removed, the records kept already stand where they belong and nothing is
  // rewritten.
  bool removed_ = false;
  int kept_marked_ = 0;  // the code of the first removed record kept for a later pack
};

// When nothing was removed the file is unchanged, and the result is 0 or the code of the first
// marked record that had to be kept.
int Packer::run() {
  read_pos_ = write_pos_ = t_.data_start;
  int rc = compact();
  if (rc != 0) return rc;
  if (!removed_) return kept_marked_;
  // Counts the kept records. For example, with 10 records and 3 removed, 7 are left and the file
  // is cut to data_start plus 7 records.
  int32_t left = static_cast<int32_t>((write_pos_ - t_.data_start) / t_.record_size);
  unsigned char cnt[4], old[4];
  put_i32(cnt, left);
  put_i32(old, count_);
  rc = write_exact(*t_.file, kRecordCountOffset, cnt, 4, kUnknown);
  if (rc == 0) {
    rc = t_.file->truncate(write_pos_);
    if (rc != 0) rc = cause_or(rc, kUnknown);
  }
  if (rc != 0) {
    // The old count is written back and the slots from write_pos_ to read_pos_ become deleted
    // records, so the old count still covers sound slots; in the example, slots 7 to 9 get id -1.
    t_.file->write_at(kRecordCountOffset, old, 4);
    settle(read_pos_, {});
    return rc;
  }
  return kept_marked_;
}

// Returns 0, or the code of the read or write that stopped it after settling the table.
int Packer::compact() {
  int64_t batch = std::max<int64_t>(1, kPackBatchBytes / t_.record_size);
  int64_t length = t_.file->length();
  if (length < 0) return cause_or(static_cast<int>(length), kUnknown);
  std::string buf;
  for (int64_t done = 0; done < count_;) {
    int64_t n = std::min<int64_t>(batch, count_ - done);
    size_t bytes = static_cast<size_t>(n * t_.record_size);
    // A batch reaching past the end of the file fails without being read.
    int rc = read_pos_ + static_cast<int64_t>(bytes) > length ? kReadRecordFailed : 0;
    if (rc == 0) {
      buf.resize(bytes);
      rc = read_exact(*t_.file, read_pos_, buf.data(), bytes, kReadRecordFailed);
    }
    if (rc != 0) {
      // Before any removal the file has not been touched, so there is nothing to settle.
      if (removed_) settle(read_pos_, {});
      return cause_or(rc, kReadRecordFailed);
    }
    // A marked record is removed once its chains are freed; one whose chains cannot be
    // freed stays, still marked, where it stood in the order of the records.
    size_t keep = 0;
    for (int64_t i = 0; i < n; ++i) {
      const char* rec = buf.data() + i * t_.record_size;
      const auto* urec = reinterpret_cast<const unsigned char*>(rec);
      // A negative id marks a deleted record.
      if (get_i32(urec) < 0) {
        int freed = free_chains(urec);
        if (freed == 0) {
          removed_ = true;
          continue;
        }
        // Only the first failure code is kept.
        if (kept_marked_ == 0) kept_marked_ = freed;
      }
      // Moves kept records down inside the buffer over the removed ones.
      if (keep != static_cast<size_t>(i * t_.record_size)) {
        std::memmove(buf.data() + keep, rec, t_.record_size);
      }
      keep += t_.record_size;
    }
    buf.resize(keep);
    read_pos_ += static_cast<int64_t>(bytes);
    done += n;
    if (removed_ && keep > 0) {
      rc = write_records(write_pos_, buf);
      if (rc != 0) {
        // The failed batch is still only in memory, so settle writes it before marking the slots
        // left over.
        settle(read_pos_, buf);
        return cause_or(rc, kUnknown);
      }
    }
    write_pos_ += keep;
  }
  return 0;
}

// Frees the chain of each chained field whose reference is nonzero, all in one SideChange; with no
// side file the result is kSideFileAccess.
int Packer::free_chains(const unsigned char* rec) {
  SideChange change(t_);
  int rc = 0;
  for (const FieldDescriptor& f : t_.fields) {
    if (!is_chain_type(f.type)) continue;
    int32_t ref = get_i32(rec + f.offset);
    if (ref == 0) continue;
    rc = t_.side ? change.free_chain(ref) : kSideFileAccess;
    if (rc != 0) break;
  }
  if (rc == 0) rc = change.finish();
  if (rc != 0) change.roll_back();
  return rc;
}

// Works as well as it can: the results of its writes are ignored.
void Packer::settle(int64_t stale_end, const std::string& pending) {
  int64_t pos = write_pos_;
  if (!pending.empty()) {
    write_records(pos, pending);
    pos += pending.size();
  }
  // The buffer is the span up to stale_end, capped at one batch and rounded down to whole records.
  // With record size 100, pos 700 and stale_end 1000, it is 300 bytes written once.
  std::string empty(static_cast<size_t>(std::min<int64_t>(kPackBatchBytes, stale_end - pos) /
                                        t_.record_size * t_.record_size),
                    '\0');
  // When one record is larger than a batch, the rounding above gives 0, so a single-record buffer
  // is used instead.
  if (empty.empty() && pos < stale_end) empty.assign(t_.record_size, '\0');
  for (size_t at = 0; at < empty.size(); at += t_.record_size) {
    // Each slot's id is -1 and the rest of the slot is zeros.
    put_i32(reinterpret_cast<unsigned char*>(empty.data() + at), -1);
  }
  while (pos < stale_end) {
    size_t n = static_cast<size_t>(std::min<int64_t>(empty.size(), stale_end - pos));
    write_exact(*t_.file, pos, empty.data(), n, kUnknown);
    pos += n;
  }
}

}  // namespace

bool Database::pack_table() {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  // The table lock is held for the whole pack.
  ScopedTableLock table_lock(*t.locks);
  if (table_lock.rc() != 0) return fail(table_lock.rc());
  unsigned char cnt[4];
  int rc = read_exact(*t.file, kRecordCountOffset, cnt, 4, kRecordCountFailed);
  if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  // The current record goes back to the first before anything is changed, even when the pack then
  // fails.
  t.current = 0;
  int32_t count = get_i32(cnt);
  // An empty or negatively counted table has nothing to pack.
  if (count <= 0) return true;
  Packer packer(t, count);
  rc = packer.run();
  // A pack that finished but kept some marked records still reports that record's code as a
  // failure.
  if (rc != 0) return fail(rc);
  return true;
}

}  // namespace storage

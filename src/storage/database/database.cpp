/*
 * Keeps this Database's open tables in a list with one current index, and reads the current
 * table's record count, fields, record ids and headers under that table's record and header locks.
 * Opening resolves the path and rejects a table already open; closing finds a table by alias,
 * title or path, and abandons any open change on it first. Nearly every operation first sets
 * error_ to 0, then sets it to a code on failure; bool methods return false through fail. Name and
 * number lookups in read_field hand their errors to a fatal handler that can be replaced, or else
 * print them and end the process.
 */
#include "storage/database.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "storage/database/alias.h"
#include "storage/database/open_change.h"
#include "storage/database/table_open.h"
#include "storage/error.h"
#include "storage/field_codec.h"
#include "storage/filename.h"
#include "storage/format/chain.h"
#include "storage/format/table.h"

namespace storage {
namespace {

// One lock wait, in milliseconds, shared by every Database in the process; record_count raises it
// for a moment and then puts it back.
std::atomic<int> g_lock_wait{0};
FatalHandler g_fatal;

// With a handler installed, the handler gets the message and the caller carries on, so read_field
// then sets error_ and returns an empty value; without one, the process exits with -1 and that
// code never runs.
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

}  // namespace

void set_fatal_handler(FatalHandler handler) {
  g_fatal = std::move(handler);
}
void set_lock_wait_ms(int ms) {
  g_lock_wait = ms;
}
int lock_wait_ms() {
  return g_lock_wait;
}

Database::Database(FileSystem& fs) : fs_(fs) {}
// The open change is abandoned first, while its table still exists, because abandoning it writes
// that table's current record back.
Database::~Database() {
  abandon_change();
  while (!tables_.empty()) tables_.pop_back();
}

// Stores the code and returns false, so callers can write `return fail(code)` or `rc == 0 ||
// fail(rc)`.
bool Database::fail(int code) {
  error_ = code;
  return false;
}

// current_ is -1 when no table is current; the bounds check also covers an index that is out of
// range.
Table* Database::current() {
  if (current_ < 0 || current_ >= static_cast<int>(tables_.size())) return nullptr;
  return tables_[current_].get();
}

bool Database::has_current_table() const {
  return current_ >= 0 && current_ < static_cast<int>(tables_.size());
}

const std::vector<FieldDescriptor>& Database::fields() const {
  // A static empty list, so the returned reference stays valid when no table is current.
  static const std::vector<FieldDescriptor> none;
  return has_current_table() ? tables_[current_]->fields : none;
}

int64_t Database::current_record() const {
  return has_current_table() ? tables_[current_]->current : -1;
}

// Returns a 1-based number, or 0 when no table is current or no field matches; the comparison
// ignores ASCII case, and with duplicate names the first one wins.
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
  if (path_in.empty()) return fail(kFileNotFound);
  if (!options.alias.empty() && !is_valid_alias(options.alias)) return fail(kBadAlias);

  // Uses the spelling found on disk when a match differing only in case exists, so the duplicate
  // check below compares the same path for the same file.
  std::string path = fs_.absolute_path(table_file_path(path_in));
  std::string found = fs_.find_ignoring_case(path);
  if (!found.empty()) path = found;
  for (const auto& t : tables_) {
    if (platform::ascii_iequal(t->full_path, path)) return fail(kAlreadyOpen);
  }

  std::unique_ptr<Table> table;
  // Open notices are added to notices_; on failure tables_ and current_ stay as they were.
  int rc = open_table_files(fs_, path, password, options, &notices_, &table);
  if (rc != 0) return fail(rc);
  tables_.push_back(std::move(table));
  current_ = static_cast<int>(tables_.size()) - 1;
  return true;
}

void Database::close_table(std::string_view name) {
  int index = -1;
  if (name.empty()) {
    index = has_current_table() ? current_ : -1;
  } else {
    // Searches by alias, then title, then full path, newest table first within each pass, and
    // skips empty keys. If table 0 has the alias "x" and table 2 the title "x", closing "x" closes
    // table 0. An unknown name does nothing and leaves error_ as it was.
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
  if (change_ && change_->table == tables_[index].get()) abandon_change();
  tables_[index]->locks->release_all();
  tables_.erase(tables_.begin() + index);
  // Keeps current_ on the same table: closing table 1 while table 3 is current makes current_ 2;
  // closing the current table leaves none.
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

int Database::record_count() {
  error_ = 0;
  Table* t = current();
  if (!t) {
    error_ = kNoCurrentTable;
    return 0;
  }
  // The host may hold the header for a moment: wait up to two seconds for it.
  int saved = lock_wait_ms();
  // A wait of -1, and any wait already at 2000 or more, is left alone; a wait of 500 becomes 2000
  // for this one lock.
  if (saved != -1 && saved < 2000) set_lock_wait_ms(2000);
  int rc = t->locks->lock(LockedFile::table, kRecordCountOffset);
  set_lock_wait_ms(saved);
  if (rc != 0) {
    error_ = rc;
    return 0;
  }
  int32_t count = 0, next_id = 0;
  rc = read_header_pair(*t, &count, &next_id);
  // The lock is released before rc is checked, so it is freed on success and on failure alike.
  t->locks->unlock(LockedFile::table, kRecordCountOffset);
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
  // record_count resets error_ and may set it again, which is why error_ is checked here rather
  // than the count.
  int count = record_count();
  if (error_ != 0) return false;
  // Clamped before subtracting, so no number overflows: below 1 the first, past the end the
  // last record, and 0 on an empty table.
  t->current = n < 1 || count == 0 ? 0 : std::min<int64_t>(n, count) - 1;
  return true;
}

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

// The field's stored bytes in the current record, whose lock the caller holds: 0 or a code.
int Database::read_stored_field(int index, std::string* bytes) {
  // Precondition: a current table exists and index is a valid 0-based field index; both callers
  // check these first.
  Table& t = *current();
  const FieldDescriptor& f = t.fields[index];
  int64_t pos = 0;
  if (!t.record_pos(t.current, &pos, f.offset)) return kNoCurrentRecord;
  size_t width = static_cast<size_t>(field_width(f.type, f.size));
  // A read that gets nothing is past the end, one that gets less is short; only a wide
  // field asks for the length first, so a damaged size cannot make a huge buffer.
  if (width > kLargeField && !field_fits(*t.file, pos, width)) {
    int64_t length = t.file->length();
    return length >= 0 && pos >= length ? kSeekFailed : kReadFieldFailed;
  }
  bytes->assign(width, '\0');
  int64_t got = t.file->read_at(pos, bytes->data(), width);
  // Reading 0 bytes gives kSeekFailed, a negative result gives its own cause, and a short read
  // gives kReadFieldFailed.
  if (got <= 0 || static_cast<size_t>(got) != width) {
    return got == 0  ? kSeekFailed
           : got < 0 ? cause_or(static_cast<int>(got), kReadFieldFailed)
                     : kReadFieldFailed;
  }
  return 0;
}

Value Database::read_field_at(int index) {
  error_ = 0;
  Table& t = *current();
  const FieldDescriptor& f = t.fields[index];
  // On any failure the field type's empty value is returned, with error_ holding the code.
  Value empty = empty_value(f.type);
  int64_t record_at = 0;
  if (!t.record_pos(t.current, &record_at)) {
    error_ = kNoCurrentRecord;
    return empty;
  }
  ScopedLock record(*t.locks, LockedFile::table, record_at);
  if (record.rc() != 0) {
    error_ = record.rc();
    return empty;
  }
  std::string buf;
  if ((error_ = read_stored_field(index, &buf)) != 0) return empty;
  const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
  // For chain types the stored bytes hold a 32-bit reference into the side file; the value comes
  // from following that chain, not from the record.
  if (is_chain_type(f.type)) {
    if (!t.side) {
      error_ = kReadFieldFailed;
      return empty;
    }
    Value v = empty;
    if ((error_ = read_chain(t, get_i32(p), &v.data)) != 0) return empty;
    if (f.type == kByteString) return v;  // held once, not copied
    return as_read(
        f, decode_field(f, reinterpret_cast<const unsigned char*>(v.data.data()), v.data.size()));
  }
  return as_read(f, decode_field(f, p, buf.size()));
}

// Streams a chain field to the sink piece by piece instead of building a Value, and only accepts
// chain types.
bool Database::read_field(int number, ValueSink& sink) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  if (number < 1 || number > static_cast<int>(t->fields.size())) return fail(kNoSuchField);
  const FieldDescriptor& f = t->fields[number - 1];
  if (!is_chain_type(f.type)) return fail(kTypeMismatch);
  int64_t record_at = 0;
  if (!t->record_pos(t->current, &record_at)) return fail(kNoCurrentRecord);
  ScopedLock record(*t->locks, LockedFile::table, record_at);
  if (record.rc() != 0) return fail(record.rc());
  std::string ref;
  if (int rc = read_stored_field(number - 1, &ref)) return fail(rc);
  if (!t->side) return fail(kReadFieldFailed);
  // A memo ends at its first 0 byte.
  bool ended = false;
  int rc = read_chain(*t, get_i32(reinterpret_cast<const unsigned char*>(ref.data())),
                      [&](const char* p, size_t n) {
                        // Once a memo's 0 byte has been found, read_chain may still deliver
                        // pieces; they are passed over, not written.
                        if (ended) return true;
                        if (f.type == kMemo) {
                          const auto* zero = static_cast<const char*>(std::memchr(p, 0, n));
                          if (zero) {
                            ended = true;
                            n = static_cast<size_t>(zero - p);
                          }
                        }
                        // Empty pieces never reach the sink, and a memo cut at its 0 byte sends
                        // only the bytes before it.
                        return n == 0 || sink.write(p, n);
                      });
  return rc == 0 || fail(rc);
}

bool Database::read_record_id(int32_t* id) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  int64_t pos = 0;
  if (!t->record_pos(t->current, &pos)) return fail(kNoCurrentRecord);
  ScopedLock record(*t->locks, LockedFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());
  unsigned char b[4];
  // The record's first 4 bytes hold its id.
  int rc = read_exact(*t->file, pos, b, 4, kReadRecordFailed);
  if (rc != 0) return fail(cause_or(rc, kReadRecordFailed));
  *id = get_i32(b);
  return true;
}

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
  ScopedLock record(*t->locks, LockedFile::table, record_at);
  if (record.rc() != 0) return fail(record.rc());
  int64_t length = t->file->length();
  size_t width = static_cast<size_t>(field_width(f.type, f.size));
  // The field's end is checked against the file length before reading, so a field past the end
  // gives kReadFieldFailed instead of a short read.
  if (length < 0 || pos + static_cast<int64_t>(width) > length) return fail(kReadFieldFailed);
  bytes->assign(width, '\0');
  int rc = read_exact(*t->file, pos, bytes->data(), width, kReadFieldFailed);
  if (rc != 0) return fail(cause_or(rc, kReadFieldFailed));
  return true;
}

}  // namespace storage

namespace storage {

std::vector<Notice> Database::take_notices() {
  std::vector<Notice> out;
  // Empties notices_. A not_crash_safe notice is returned only once per table for this Database,
  // even across calls; every other kind is returned each time.
  for (Notice& n : std::exchange(notices_, {})) {
    if (n.kind == Notice::Kind::not_crash_safe) {
      auto& told = told_not_crash_safe_;
      if (std::find(told.begin(), told.end(), n.table) != told.end()) continue;
      told.push_back(n.table);
    }
    out.push_back(std::move(n));
  }
  return out;
}

bool Database::read_signature(std::string* signature) {
  std::string table_header, side_header;
  if (!read_headers(&table_header, &side_header)) return false;
  Table& t = *current();
  const int64_t length = t.file->length();
  if (length < 0) return fail(static_cast<int>(length));
  // FNV-1a: no strength needed, only that a changed byte changes it.
  uint64_t digest = 0xcbf29ce484222325ull;
  std::string buf(64 * 1024, '\0');
  // Hashes the table file after its header in 64 KiB chunks; a file no longer than its header adds
  // no bytes to the digest.
  for (int64_t pos = kHeaderSize; pos < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(length - pos, buf.size()));
    if (int rc = read_exact(*t.file, pos, buf.data(), n, kEndOfFile)) return fail(rc);
    for (size_t i = 0; i < n; ++i)
      digest = (digest ^ static_cast<unsigned char>(buf[i])) * 0x100000001b3ull;
    pos += static_cast<int64_t>(n);
  }
  *signature = table_header + side_header;
  // The digest goes after both headers, least significant byte first.
  for (int i = 0; i < 8; ++i) signature->push_back(static_cast<char>(digest >> (8 * i)));
  return true;
}

bool Database::read_headers(std::string* table_header, std::string* side_header) {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  table_header->assign(kHeaderSize, '\0');
  side_header->clear();
  {
    ScopedLock header(*t->locks, LockedFile::table, kRecordCountOffset, true);
    if (header.rc() != 0) return fail(header.rc());
    int rc = read_exact(*t->file, 0, table_header->data(), kHeaderSize, kRecordCountFailed);
    if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  }
  // With no side file, side_header stays empty.
  if (!t->side) return true;
  ScopedLock header(*t->locks, LockedFile::side, 0, true);
  if (header.rc() != 0) return fail(header.rc());
  side_header->assign(kSideHeaderSize, '\0');
  int rc = read_exact(*t->side, 0, side_header->data(), kSideHeaderSize, kSideFileAccess);
  if (rc != 0) return fail(rc);
  return true;
}

}  // namespace storage

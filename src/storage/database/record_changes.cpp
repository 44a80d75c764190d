// The record changes: write one field of the current record, append a record, mark the
// current record deleted. (Removing the marked records is pack.cpp.) Each runs as a Change
// (storage/commit/change.h), its own or the caller's open one (storage/database/open_change.h):
// its writes reach the files together when that commits, or not at all.
#include <algorithm>
#include <cstring>

#include "storage/commit/change.h"
#include "storage/database.h"
#include "storage/database/open_change.h"
#include "storage/error.h"
#include "storage/field_codec.h"
#include "storage/format/chain.h"
#include "storage/format/table.h"
#include "storage/recovery.h"

namespace storage {
namespace {

// The field's bytes as stored at `pos`: kNoCurrentRecord when nothing is there (no such
// record).
int read_old_field(File& f, int64_t pos, size_t width, std::string* old) {
  if (width > kLargeField && !field_fits(f, pos, width)) return kNoCurrentRecord;
  old->assign(width, '\0');
  int64_t got = f.read_at(pos, old->data(), width);
  if (got == 0) return kNoCurrentRecord;
  if (got < 0) return cause_or(static_cast<int>(got), kReadFieldFailed);
  return static_cast<size_t>(got) == width ? 0 : kReadFieldFailed;
}

// The part of a new record that holds values: at least the first 64 KiB of it (all of an
// ordinary record), with each given value stored at its field, chains through `change`. 0 or
// the code the append leaves.
int build_record_head(Table& t, std::span<const Value> values, int32_t id, SideChange& change,
                      std::string* head) {
  size_t used = std::min<size_t>(t.record_size, 65536);
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDescriptor& f = t.fields[i];
    used = std::max(used, static_cast<size_t>(f.offset) + field_width(f.type, f.size));
  }
  head->assign(used, '\0');
  auto* hp = reinterpret_cast<unsigned char*>(head->data());
  for (size_t i = 0; i < values.size(); ++i) {
    const FieldDescriptor& f = t.fields[i];
    if (!is_chain_type(f.type)) {
      std::string b = encode_field(f, values[i]);
      std::memcpy(hp + f.offset, b.data(), b.size());
      continue;
    }
    if (!t.side) return kReadFieldFailed;
    int32_t ref = 0;
    int rc = change.write_chain(chain_bytes(f, values[i]), 0, &ref);
    if (rc != 0) return rc == kSideFileAccess ? rc : cause_or(rc, kUnknown);
    put_i32(hp + f.offset, ref);
  }
  put_i32(hp, id);
  return 0;
}

// Writes a record of `head` followed by 0 bytes up to the record size at `pos`, the zeros in
// pieces, so a huge record size costs no huge buffer.
int write_record(Table& t, int64_t pos, const std::string& head) {
  size_t first = std::min(head.size(), static_cast<size_t>(t.record_size));
  int rc = write_exact(*t.file, pos, head.data(), first, kUnknown);
  static const std::string zeros(65536, '\0');
  for (int64_t at = first; at < t.record_size && rc == 0;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(zeros.size(), t.record_size - at));
    rc = write_exact(*t.file, pos + at, zeros.data(), n, kUnknown);
    at += n;
  }
  return rc;
}

// What a field write changes, for the journal's report: the record as it is now.
JournalSubject subject_of(Table& t, JournalSubject::Kind kind, int64_t record, int field) {
  JournalSubject s;
  s.kind = kind;
  s.record = record;
  s.field = field + 1;
  s.field_name = t.fields[static_cast<size_t>(field)].name;
  int64_t at = 0;
  unsigned char id[4];
  if (t.record_pos(record, &at) && read_exact(*t.file, at, id, 4, kReadRecordFailed) == 0) {
    s.id = get_i32(id);
  }
  return s;
}

}  // namespace

bool Database::write_field(std::string_view name, const Value& value) {
  return in_open_change([&] {
    if (!current()) return fail(kTableNotOpen);
    int index = find_field(name);
    if (index == 0) return fail(kNoSuchField);
    return write_field_at(index - 1, &value, nullptr);
  });
}

bool Database::write_field(int number, const Value& value) {
  return in_open_change([&] {
    Table* t = current();
    if (!t) return fail(kTableNotOpen);
    if (number < 1 || number > static_cast<int>(t->fields.size())) return fail(kNoSuchField);
    return write_field_at(number - 1, &value, nullptr);
  });
}

bool Database::write_field(int number, ValueSource& source) {
  return in_open_change([&] {
    Table* t = current();
    if (!t) return fail(kTableNotOpen);
    if (number < 1 || number > static_cast<int>(t->fields.size())) return fail(kNoSuchField);
    return write_field_at(number - 1, nullptr, &source);
  });
}

bool Database::write_field_at(int index, const Value* value, ValueSource* source) {
  error_ = 0;
  Table& t = *current();
  const FieldDescriptor& f = t.fields[index];
  if (source ? f.type != kByteString : !value_suits(f.type, *value)) return fail(kTypeMismatch);
  // A value longer than a side file can hold fails at once, before anything is read or written.
  if (is_chain_type(f.type) &&
      (source ? source->size() : static_cast<int64_t>(chain_bytes(f, *value).size())) >
          kMaxChainBytes) {
    return fail(kWriteFieldFailed);
  }
  int64_t record_at = 0, pos = 0;
  if (!t.record_pos(t.current, &record_at) || !t.record_pos(t.current, &pos, f.offset)) {
    return fail(kNoCurrentRecord);
  }
  Change* joined = joined_change(t);
  int rc = joined ? 0 : settle_journal(t);
  if (rc != 0) return fail(rc);
  ScopedLock record(*t.locks, LockedFile::table, record_at);
  if (record.rc() != 0) return fail(record.rc());
  OperationChange change(t, joined);
  size_t width = static_cast<size_t>(field_width(f.type, f.size));
  std::string old;
  if ((rc = read_old_field(*t.file, pos, width, &old)) != 0) return fail(rc);
  change->add_subject(subject_of(t, JournalSubject::Kind::field, t.current, index));

  std::string bytes;
  if (is_chain_type(f.type)) {
    if (!t.side) return fail(kReadFieldFailed);
    SideChange side(t, joined_chains(t));
    int32_t ref = 0;
    const int32_t old_ref = get_i32(reinterpret_cast<unsigned char*>(old.data()));
    rc = source ? side.write_chain(*source, old_ref, &ref)
                : side.write_chain(chain_bytes(f, *value), old_ref, &ref);
    if (rc == 0) rc = side.finish();
    if (rc != 0) return fail(rc);  // the record keeps its old reference
    bytes.assign(4, '\0');
    put_i32(reinterpret_cast<unsigned char*>(bytes.data()), ref);
  } else {
    bytes = encode_field(f, *value);
  }
  // The same bytes need no write (a chain written over keeps its reference).
  if (bytes != old) {
    rc = write_exact(*t.file, pos, bytes.data(), bytes.size(), kWriteFieldFailed);
    if (rc != 0) return fail(cause_or(rc, kWriteFieldFailed));
  }
  if ((rc = change.commit()) != 0) return fail(cause_or(rc, kWriteFieldFailed));
  return true;
}

bool Database::append_record(std::span<const Value> values) {
  return in_open_change([&] { return append_at_end(values); });
}

bool Database::append_at_end(std::span<const Value> values) {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  if (values.size() > t.fields.size()) return fail(kTypeMismatch);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!value_suits(t.fields[i].type, values[i])) return fail(kTypeMismatch);
  }
  Change* joined = joined_change(t);
  int rc = joined ? 0 : settle_journal(t);
  if (rc != 0) return fail(rc);
  ScopedLock header(*t.locks, LockedFile::table, kRecordCountOffset);
  if (header.rc() != 0) return fail(header.rc());
  int32_t count = 0, next_id = 0;
  rc = read_header_pair(t, &count, &next_id);
  if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  count = std::max(count, 0);
  next_id = std::max(next_id, 1);
  int64_t pos = 0;
  if (count == INT32_MAX || next_id == INT32_MAX || !t.record_pos(count, &pos)) {
    return fail(kUnknown);
  }
  ScopedLock record(*t.locks, LockedFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());

  OperationChange change(t, joined);
  JournalSubject appended;
  appended.kind = JournalSubject::Kind::append;
  appended.record = count;
  appended.id = next_id;
  change->add_subject(appended);
  SideChange side(t, joined_chains(t));
  std::string head;
  rc = build_record_head(t, values, next_id, side, &head);
  if (rc == 0 && (rc = side.finish()) != 0) rc = cause_or(rc, kUnknown);
  if (rc != 0) return fail(rc);
  unsigned char pair[8];
  put_i32(pair, count + 1);
  put_i32(pair + 4, next_id + 1);
  rc = write_record(t, pos, head);
  if (rc == 0) rc = write_exact(*t.file, kRecordCountOffset, pair, 8, kUnknown);
  if (rc == 0) rc = change.commit();
  if (rc != 0) return fail(cause_or(rc, kUnknown));
  t.current = count;
  return true;
}

bool Database::mark_deleted() {
  return in_open_change([&] { return mark_current_deleted(); });
}

bool Database::mark_current_deleted() {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  int64_t pos = 0;
  if (!t.record_pos(t.current, &pos)) return fail(kNoCurrentRecord);
  Change* joined = joined_change(t);
  int rc = joined ? 0 : settle_journal(t);
  if (rc != 0) return fail(rc);
  ScopedLock record(*t.locks, LockedFile::table, pos);
  if (record.rc() != 0) return fail(record.rc());
  OperationChange change(t, joined);
  unsigned char id[4];
  int64_t got = t.file->read_at(pos, id, 4);
  if (got == 0) return fail(kNoCurrentRecord);
  if (got < 0) return fail(cause_or(static_cast<int>(got), kReadRecordFailed));
  if (got != 4) return fail(kReadRecordFailed);
  int32_t v = get_i32(id);
  if (v <= 0) return true;  // already marked
  JournalSubject marked;
  marked.kind = JournalSubject::Kind::mark;
  marked.record = t.current;
  marked.id = v;
  change->add_subject(marked);
  unsigned char neg[4];
  put_i32(neg, -v);
  rc = write_exact(*t.file, pos, neg, 4, kUnknown);
  if (rc == 0) rc = change.commit();
  if (rc != 0) return fail(cause_or(rc, kUnknown));
  return true;
}

}  // namespace storage

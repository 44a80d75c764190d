// The table operations on EDB tables: the open-table list with its current table, and
// open, close, counts, navigation, read, write, append, mark deleted and pack.
//
// Nothing about a table's records is cached: every call reads and writes the files and
// takes short byte-range locks, so another process (the host toolbox) can share the table.
// The one exception is a change of several operations (begin_change): its locks stay held
// until it commits or is abandoned, which a user's action does within milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file.h"
#include "storage/format.h"
#include "storage/notice.h"
#include "storage/open_options.h"
#include "storage/repair_report.h"
#include "storage/value.h"

namespace storage {

struct Table;
struct OpenChange;
struct ChainMap;
class Change;

// Called for a fatal misuse (reading a field of no table or a field the table lacks) with
// the whole report text (UTF-8). The default writes it to standard error and ends the
// process with exit code -1. A handler that returns lets the call fail instead.
using FatalHandler = std::function<void(std::string_view report)>;
void set_fatal_handler(FatalHandler handler);  // an empty handler restores the default

// Process-wide lock wait time in milliseconds (0 by default, -1 waits without limit).
void set_lock_wait_ms(int ms);
int lock_wait_ms();

class Database {
 public:
  explicit Database(FileSystem& fs = native_file_system());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool open_table(std::string_view path, std::string_view password,
                  const OpenOptions& options = {});
  // By alias, file title or full path (ignoring case); empty: the current table.
  void close_table(std::string_view name = {});

  int field_count();
  int record_count();
  bool go_to_record(int64_t n);  // 1-based, clamped
  Value read_field(std::string_view name);
  Value read_field(int number);  // 1-based
  // A byte-string or memo field's value handed to `sink` a block at a time (a memo's up to its
  // first 0 byte), so a value of any size costs bounded memory. Not a fatal misuse: a missing
  // table or field fails (kNoCurrentTable, kNoSuchField), another type with kTypeMismatch.
  // A failure may come after some pieces; a sink that refuses one fails with kReadFieldFailed.
  bool read_field(int number, ValueSink& sink);
  bool write_field(std::string_view name, const Value& value = Value::none());
  bool write_field(int number, const Value& value = Value::none());
  // A byte-string field's value read from `source` a piece at a time as its blocks are
  // filled: a value of any size a side file can hold (kMaxChainBytes) costs bounded memory
  // where its blocks lie past the side file's end. A longer one fails with kWriteFieldFailed
  // before any file is touched; a source that fails leaves the field as it was (the same code).
  bool write_field(int number, ValueSource& source);
  bool append_record(std::span<const Value> values = {});
  bool mark_deleted();
  bool pack_table();
  // Under the table lock: takes every block no chain holds back into the free list and clears
  // references to blocks that are gone or broken (their values are lost already), as one
  // change. Not one of the host's operations: for `edb repair`.
  bool repair_table(RepairReport* report);

  // A copy of the current table's two files as they stand on disk (the side file's only when
  // the table has one), a piece at a time whatever their size: a sound table as it stood at one
  // moment. It takes no record lock, so another program holding any record (reading or writing
  // it) does not stop it; it holds what a writer that changes the table's extent holds until it
  // commits (the header's lock, an append's, and the side file's header, a change's that takes
  // or frees blocks), waiting for them as a change of ours waits, and reads both files again
  // afterwards: a change that committed meanwhile fails it with kLockViolation, as a table in
  // use. Each copy is a new file, its bytes made durable (one sync each); its name is the
  // caller's to make durable. An existing file is never replaced. Not inside a change.
  bool copy_table_files(const std::string& table_to, const std::string& side_to);
  // The opposite, as one change: the current table's files become byte for byte what the two
  // files hold (side_from "" for a table without a side file, which the table must match).
  // Under the table lock and the side file's whole-file lock, both pairs are read whole first,
  // a piece at a time, and the journal is made, before anything is written; then
  // `before_writing`, when given, is called (false stops the replace, nothing written: a copy
  // of what is replaced that could not be taken, say; copy_table_files works inside it, under
  // those locks); then only the pieces that differ are written, in an order that leaves the
  // table sound for another program at every moment (storage/commit/replace.h). Memory stays
  // bounded whatever the files. Afterwards the table is closed, since its fields may be others:
  // open it again. Not inside a change.
  bool replace_table_files(const std::string& table_from, const std::string& side_from,
                           const std::function<bool()>& before_writing = {});

  // One change of the current table over several of the operations above (append_record,
  // write_field, mark_deleted, pack_table), so a user's action reaches the files whole or not
  // at all, with one journal and one set of syncs. Each operation takes its locks as it runs
  // and keeps them until the change ends; reads inside the change see its writes. A pack ends
  // what the change can hold: another change after it fails (kUnknown). A failing operation
  // abandons the whole change: nothing is written, and every later operation of the table and
  // the commit fail with its code. One change at a time; closing its table abandons it.
  bool begin_change();
  bool commit_change();   // false: nothing of the change was written
  void abandon_change();  // drops what it holds; no-op without a change
  bool in_change() const { return change_ != nullptr; }

  // The code the last operation left: 0 or a negative code of storage/error.h.
  int error() const { return error_; }

  // What opens and changes did or met that the user should hear of (storage/notice.h), in
  // order; they stay until taken. Taken, a folder that cannot be written is told of once.
  const std::vector<Notice>& notices() const { return notices_; }
  std::vector<Notice> take_notices();

  // Introspection for tools and tests.
  bool has_current_table() const;
  const std::vector<FieldDescriptor>& fields() const;  // empty with no current table
  int64_t current_record() const;                      // 0-based; -1 with no current table
  // 1-based number of the first field named `name` (ASCII case ignored), 0 when none.
  int find_field(std::string_view name) const;
  size_t open_table_count() const { return tables_.size(); }
  // The current record's stored id (negative when marked deleted), under its record lock.
  bool read_record_id(int32_t* id);
  // The bytes field `number` (1-based) takes in the current record, as stored (for a
  // byte-string or memo field its 4-byte block reference).
  bool read_field_bytes(int number, std::string* bytes);
  // The table header (112 bytes) under the header lock and the side file's header (32 bytes,
  // "" without a side file) under its lock, deciphered.
  bool read_headers(std::string* table_header, std::string* side_header);
  // Both headers as above, then a 64-bit digest of the table file's bytes past its header as
  // stored (enciphered): it changes with any field written in place or record marked deleted,
  // which leave the headers as they were. One read of the record area, no record locks: a
  // change half-way through gives a digest of its own, and the next look settles.
  bool read_signature(std::string* signature);

 private:
  Table* current();
  Value read_field_at(int index);
  int read_stored_field(int index, std::string* bytes);
  // The value from `value`, or else from `source`.
  bool write_field_at(int index, const Value* value, ValueSource* source);
  bool append_at_end(std::span<const Value> values);
  bool mark_current_deleted();
  bool pack_current();
  bool fail(int code);
  // The open change of `t`, or null: then an operation makes and commits a change of its own.
  Change* joined_change(Table& t);
  // The chain map of that change, shared by its operations; none outside one.
  ChainMap* joined_chains(Table& t);
  // Runs an operation of the current table within the open change, if it is the table's.
  template <typename Op>
  bool in_open_change(Op op);

  FileSystem& fs_;
  std::vector<std::unique_ptr<Table>> tables_;
  std::unique_ptr<OpenChange> change_;  // begin_change's, destroyed before its table
  int current_ = -1;
  int error_ = 0;
  std::vector<Notice> notices_;
  std::vector<std::string> told_not_crash_safe_;
};

}  // namespace storage

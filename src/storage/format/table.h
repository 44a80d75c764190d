// One open table: its files, header, fields and locks. Internal to the storage layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/cipher.h"
#include "storage/file.h"
#include "storage/files/locks.h"
#include "storage/files/pending_file.h"
#include "storage/format.h"
#include "storage/notice.h"

namespace storage {

// The map of the blocks the records' chains hold (format/chain.h, ChainMap) as this program's
// last committed change left it, and the side file's header as it then was: the next change
// takes it up instead of following every chain again, while that header still stands and
// nothing of this program wrote the side file without keeping the map up to date since.
struct KeptChains {
  bool valid = false;
  std::vector<char> in_chain;
  bool dangling = false;
  std::string side_header;
  uint64_t unmapped = 0;  // Table::side_writes_unmapped when it was kept
};

struct Table {
  FileSystem* fs = nullptr;
  // Each file is its raw file under a PendingFile that holds a change's writes until it
  // commits, under the cipher.
  std::unique_ptr<EncipheredFile> file;  // the table file
  std::unique_ptr<EncipheredFile> side;  // the side file, or none
  PendingFile* table_pending = nullptr;
  PendingFile* side_pending = nullptr;
  std::string journal_path;  // storage/filename.h
  bool journaled = true;     // changes go through the journal
  // A journal stands there that cannot be moved or removed, or the folder cannot be written:
  // changes go on without one.
  bool journal_stuck = false;
  bool told_not_crash_safe = false;
  std::vector<Notice>* notices = nullptr;  // the Database's, for what the user should hear of
  std::string full_path;
  std::string title;
  std::string alias;
  unsigned char header[kHeaderSize] = {};
  std::vector<FieldDescriptor> fields;
  int64_t data_start = 0;
  int32_t record_size = 0;
  int64_t current = 0;
  bool share_flag = false;  // deny-read or exclusive, really obtained: no table-file locks
  std::unique_ptr<Locks> locks;
  KeptChains kept_chains;
  // Counts the side-file writes made without a change's shared map (a pack, a repair, a
  // single operation): each leaves any kept map behind.
  uint64_t side_writes_unmapped = 0;

  // The position of byte `offset` of record `index` (its record lock is at offset 0); false
  // when the index cannot name a record (storage/format.h, record_position).
  bool record_pos(int64_t index, int64_t* pos, int64_t offset = 0) const {
    return record_position(data_start, record_size, index, offset, pos);
  }
};

// Reads `len` bytes at `pos`: 0 when all came back, `short_code` when fewer did, or the
// file layer's own code.
[[nodiscard]] int read_exact(File& f, int64_t pos, void* buf, size_t len, int short_code);
// Writes `len` bytes at `pos`: 0, `short_code` for a short write, or the file layer's code.
[[nodiscard]] int write_exact(File& f, int64_t pos, const void* buf, size_t len, int short_code);
// A field this wide is only read once the file is known to hold it, so a damaged size cannot
// make a huge buffer.
inline constexpr size_t kLargeField = 65536;
// Whether the file holds `width` bytes at `pos` (false when its length cannot be had).
bool field_fits(File& f, int64_t pos, size_t width);

// The header pair at offset 16 (record_count, next_record_id): 0 or the code of the failure
// (kRecordCountFailed when short). The caller holds the header lock.
[[nodiscard]] int read_header_pair(Table& t, int32_t* count, int32_t* next_id);

}  // namespace storage

/*
 * Turns the file layer's positioned reads and writes into results of 0 or a code, where a short
 * transfer gives the caller's own code, and reads the header's record count and next record id
 * together.
 */
#include "storage/format/table.h"

#include "storage/error.h"

namespace storage {

int read_exact(File& f, int64_t pos, void* buf, size_t len, int short_code) {
  int64_t k = f.read_at(pos, buf, len);
  if (k < 0) return static_cast<int>(k);
  return static_cast<size_t>(k) == len ? 0 : short_code;
}

int write_exact(File& f, int64_t pos, const void* buf, size_t len, int short_code) {
  int64_t k = f.write_at(pos, buf, len);
  if (k < 0) return static_cast<int>(k);
  return static_cast<size_t>(k) == len ? 0 : short_code;
}

bool field_fits(File& f, int64_t pos, size_t width) {
  int64_t length = f.length();
  return length >= 0 && pos + static_cast<int64_t>(width) <= length;
}

int read_header_pair(Table& t, int32_t* count, int32_t* next_id) {
  unsigned char pair[8];
  // One 8-byte read: the record count in bytes 0 to 3 and the next record id in bytes 4 to 7.
  int rc = read_exact(*t.file, kRecordCountOffset, pair, 8, kRecordCountFailed);
  if (rc != 0) return rc;
  *count = get_i32(pair);
  *next_id = get_i32(pair + 4);
  return 0;
}

}  // namespace storage

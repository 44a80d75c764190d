// The headers of a table's two files as they are read from disk (the table header, the
// field count, the field descriptors and the side-file header) and the rules they must meet
// for the table to open. open_table stops at the first broken rule and leaves its code;
// check_table reports every one by its text. The rules come in the order open_table checks
// them, so the first finding is the code it gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format.h"

namespace storage {

struct Finding {
  int code;          // what open_table leaves for it
  std::string text;  // what check_table reports
};
using Findings = std::vector<Finding>;

struct TableHeader {
  bool protected_table = false;
  int32_t format_version = 0;
  int32_t record_count = 0;
  int32_t next_record_id = 0;
  int32_t record_size = 0;
};

// The 112 header bytes `h`, deciphered with `password`: a finding per broken rule. False when
// nothing more can be read from the table (not a table, or the wrong password).
bool parse_table_header(const unsigned char* h, std::string_view password, TableHeader* out,
                        Findings* findings);

// The field count at offset 112 of a table file of `file_length` bytes: it must be positive
// and all its descriptors present. False with a finding otherwise.
bool parse_field_count(const unsigned char* p, int64_t file_length, int32_t* count,
                       Findings* findings);

// Descriptor `index` (0-based) of a table whose records have `record_size` bytes. False with
// a finding per broken rule. A field reaching past its record is refused although the format
// does not forbid it: writing it would change the next record.
bool parse_descriptor(const unsigned char* d, int32_t index, int32_t record_size,
                      FieldDescriptor* out, Findings* findings);

struct SideHeader {
  int32_t format_version = 0;
  int32_t block_count = 0;
  int32_t free_block_count = 0;
  int32_t free_list_head = 0;
};

// The first `n` bytes of a side file (32 are read): a finding per broken rule. False when they
// are no side-file header at all.
bool parse_side_header(const unsigned char* s, size_t n, int32_t table_version, SideHeader* out,
                       Findings* findings);

}  // namespace storage

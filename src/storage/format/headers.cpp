/*
 * Checks the table file's header, field count and descriptors, and the side file's header, storing
 * the values read and adding one finding (code and text) per problem. A false result means the
 * bytes cannot be read further: a wrong magic or password, a bad field count, an unknown field
 * type, or a short or unmarked side file. Out-of-range counts and versions are only recorded, and
 * the header parsers still return true, so callers must also look at the findings.
 * parse_descriptor returns false when it adds any finding.
 */
#include "storage/headers.h"

#include <cstring>

#include "platform/ascii.h"
#include "storage/cipher.h"
#include "storage/error.h"

namespace storage {
namespace {

void add(Findings* findings, int code, std::string text) {
  findings->push_back({code, std::move(text)});
}

// A protected table's digest text (ASCII case ignored), or no password for a plain one.
bool password_matches(const unsigned char* h, bool protected_table, std::string_view password) {
  // A plain table matches only the empty password, and a protected one never matches the empty
  // password.
  if (!protected_table) return password.empty();
  if (password.empty()) return false;
  const char* stored = reinterpret_cast<const char*>(h + kDigestOffset);
  // The stored digest is read up to its first zero byte, or at most 33 bytes, and compared with
  // password_digest ignoring ASCII case.
  return platform::ascii_iequal(std::string_view(stored, strnlen(stored, 33)),
                                password_digest(password));
}

}  // namespace

bool parse_table_header(const unsigned char* h, std::string_view password, TableHeader* out,
                        Findings* findings) {
  out->protected_table = std::memcmp(h, kProtectedMagic, 4) == 0;
  if (!out->protected_table && std::memcmp(h, kPlainMagic, 4) != 0) {
    add(findings, kNotDatabase, "table file: magic is neither WEDB nor WCDB");
    return false;
  }
  if (!password_matches(h, out->protected_table, password)) {
    add(findings, kBadPassword, "table file: wrong password");
    return false;
  }
  out->format_version = get_i32(h + 4);
  out->record_count = get_i32(h + kRecordCountOffset);
  out->next_record_id = get_i32(h + 20);
  out->record_size = get_i32(h + kRecordSizeOffset);
  // From here on a bad value is recorded, but parsing still returns true.
  if (out->record_size <= 0) {
    add(findings, kNotDatabase, "table file: record_size " + std::to_string(out->record_size));
  }
  if (out->record_count < 0) {
    add(findings, kNotDatabase, "table file: record_count " + std::to_string(out->record_count));
  }
  if (out->next_record_id < 1) {
    add(findings, kNotDatabase,
        "table file: next_record_id " + std::to_string(out->next_record_id));
  }
  if (out->format_version > kFormatVersion) {
    add(findings, kVersionTooHigh,
        "table file: format_version " + std::to_string(out->format_version) + " too high");
  }
  return true;
}

bool parse_field_count(const unsigned char* p, int64_t file_length, int32_t* count,
                       Findings* findings) {
  *count = get_i32(p);
  // The count must be positive and the whole descriptor table must fit in the file. The product is
  // taken in 64 bits so that a large count cannot overflow.
  if (*count > 0 && kDescriptorsOffset + int64_t{kDescriptorSize} * *count <= file_length) {
    return true;
  }
  add(findings, kNotDatabase,
      "table file: field table missing or field_count " + std::to_string(*count));
  return false;
}

bool parse_descriptor(const unsigned char* d, int32_t index, int32_t record_size,
                      FieldDescriptor* out, Findings* findings) {
  const std::string where = "field " + std::to_string(index + 1);
  // The result is true only if this descriptor added no finding of its own.
  const size_t before = findings->size();
  std::memcpy(out->raw, d, kDescriptorSize);
  // Searching 17 bytes lets a 16-byte name end in a zero at byte 16.
  const void* z = std::memchr(d, 0, 17);
  if (z) {
    out->name.assign(reinterpret_cast<const char*>(d), static_cast<const unsigned char*>(z) - d);
  } else {
    add(findings, kNotDatabase, where + ": name not terminated within 16 bytes");
  }
  out->type = get_i32(d + 20);
  out->offset = get_i32(d + 24);
  out->size = get_i32(d + 28);
  // An unknown type stops at once, since its width would be 0.
  if (out->type < kByte || out->type > kMemo) {
    add(findings, kNotDatabase, where + ": type " + std::to_string(out->type));
    return false;
  }
  if (out->offset < 0)
    add(findings, kNotDatabase, where + ": offset " + std::to_string(out->offset));
  // A text field with a bad size is not tested for reaching past the record. Example: offset 4
  // with width 8 fits a record size of 12, because 4 + 8 is not above 12.
  if (out->type == kText && out->size <= 0) {
    add(findings, kNotDatabase, where + ": text size " + std::to_string(out->size));
  } else if (out->offset >= 0 &&
             int64_t{out->offset} + field_width(out->type, out->size) > record_size) {
    add(findings, kNotDatabase, where + ": reaches past the record");
  }
  return findings->size() == before;
}

bool parse_side_header(const unsigned char* s, size_t n, int32_t table_version, SideHeader* out,
                       Findings* findings) {
  // Nothing is read from a buffer shorter than the side header or one without the side magic.
  if (n < static_cast<size_t>(kSideHeaderSize) || std::memcmp(s, kSideMagic, 4) != 0) {
    add(findings, kSideFileUnreadable, "side file: not a side file");
    return false;
  }
  out->format_version = get_i32(s + 4);
  out->block_count = get_i32(s + 16);
  out->free_block_count = get_i32(s + 20);
  out->free_list_head = get_i32(s + 24);
  const int32_t blocks = out->block_count;
  if (blocks < 1) {
    add(findings, kSideFileUnreadable,
        "side file: block_count " + std::to_string(blocks) + " below 1");
  }
  // With one block, only a free count of 0 and a free head of 0 pass: both must lie in 0 to
  // block_count - 1.
  if (blocks >= 1 && (out->free_block_count < 0 || out->free_block_count >= blocks)) {
    add(findings, kSideFileUnreadable,
        "side file: free_block_count " + std::to_string(out->free_block_count) + " out of range");
  }
  if (blocks >= 1 && (out->free_list_head < 0 || out->free_list_head >= blocks)) {
    add(findings, kSideFileUnreadable,
        "side file: free_list_head " + std::to_string(out->free_list_head) + " out of range");
  }
  // The side file's version must equal the table's, not merely stay within it.
  if (out->format_version != table_version) {
    add(findings, kSideFileVersion, "side file: format_version differs from the table's");
  }
  return true;
}

}  // namespace storage

/*
 * Builds the bytes of a new table file, plus a side file when any field has a chain type, and
 * creates them on disk. make_table_bytes checks each field, lays out the header, a field count and
 * one descriptor per field at a running record offset, then ciphers the whole table with the
 * password's PageCipher. create_table writes the side file before the table file, both through
 * write_new_file, which turns a failure code into error text.
 */
#include "storage/create.h"

#include <cstring>

#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/file.h"
#include "storage/filename.h"
#include "storage/format.h"

namespace storage {
namespace {

// 0 or the code of the failure. Never replaces a file.
int write_new_file(FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<File> file;
  int rc = fs.create(path, &file);
  if (rc != 0) return rc;
  const int64_t put = file->write_at(0, bytes.data(), bytes.size());
  if (put < 0) return static_cast<int>(put);
  // A negative result is itself the failure code; a write that returns fewer bytes than were given
  // counts as kDiskFull.
  return static_cast<size_t>(put) == bytes.size() ? 0 : kDiskFull;
}

bool write_new_file(FileSystem& fs, const std::string& path, const std::string& bytes,
                    std::string* error) {
  const int code = write_new_file(fs, path, bytes);
  if (code == 0) return true;
  // An existing file is refused as access denied.
  *error = "cannot create " + path + ": " + std::string(error_text(code)) + " (" +
           std::to_string(code) + ")";
  return false;
}

}  // namespace

bool make_table_bytes(const std::vector<NewField>& fields, std::string_view password,
                      std::string* table, std::string* side, std::string* error) {
  if (fields.empty()) {
    *error = "a table needs at least one field";
    return false;
  }
  // Fields are placed from record byte 4 on, each after the previous one's width, and the final
  // offset becomes the record size. Example: a Byte then a Long gives offsets 4 and 5 and a record
  // size of 13.
  int64_t offset = 4;
  bool has_chain = false;
  std::string descriptors;
  for (const NewField& f : fields) {
    if (f.name.empty() || f.name.size() > 16 || f.name.find('\0') != std::string::npos) {
      *error = "field names have 1 to 16 bytes";
      return false;
    }
    if (f.type < kByte || f.type > kMemo) {
      *error = "field types are 1 to 12";
      return false;
    }
    if (f.type == kText && (f.size <= 0 || f.size > 65536)) {
      *error = "a text field needs a size of 1 to 65536";
      return false;
    }
    unsigned char d[kDescriptorSize] = {};
    std::memcpy(d, f.name.data(), f.name.size());
    put_i32(d + 20, f.type);
    put_i32(d + 24, static_cast<int32_t>(offset));
    // A text field stores its declared size. Other types store their fixed width, since
    // field_width ignores size for them: a Long stores 8.
    put_i32(d + 28, f.type == kText ? f.size : field_width(f.type, 0));
    descriptors.append(reinterpret_cast<char*>(d), sizeof d);
    offset += field_width(f.type, f.size);
    has_chain = has_chain || is_chain_type(f.type);
  }
  unsigned char h[kHeaderSize] = {};
  std::memcpy(h, password.empty() ? kPlainMagic : kProtectedMagic, 4);
  put_i32(h + 4, kFormatVersion);
  put_i32(h + 16, 0);
  // The value at offset 20 starts at 1, which parse_table_header reads as next_record_id and
  // requires to be at least 1.
  put_i32(h + 20, 1);
  put_i32(h + 24, static_cast<int32_t>(offset));
  if (!password.empty()) {
    std::string digest = password_digest(password);
    std::memcpy(h + kDigestOffset, digest.data(), 32);
  }
  table->assign(reinterpret_cast<char*>(h), sizeof h);
  unsigned char count[4];
  put_i32(count, static_cast<int32_t>(fields.size()));
  table->append(reinterpret_cast<char*>(count), 4);
  table->append(descriptors);
  PageCipher(password, kCipherStart)
      .transform(0, reinterpret_cast<uint8_t*>(table->data()), table->size());
  side->clear();
  // The side file is one zero-filled block holding its header, with a block count of 1 at offset
  // 16. The free count and free head are left at 0, the only values parse_side_header accepts when
  // there is one block.
  if (has_chain) {
    side->assign(kBlockSize, '\0');
    auto* s = reinterpret_cast<unsigned char*>(side->data());
    std::memcpy(s, kSideMagic, 4);
    put_i32(s + 4, kFormatVersion);
    put_i32(s + 16, 1);
    PageCipher(password, kCipherStart).transform(0, s, side->size());
  }
  return true;
}

bool create_table(const std::string& path_in, const std::vector<NewField>& fields,
                  std::string_view password, std::string* error, FileSystem& fs) {
  std::string path = table_file_path(path_in);
  std::string table, side;
  if (!make_table_bytes(fields, password, &table, &side, error)) return false;
  // If the side file cannot be written, no table file is attempted. A later table failure leaves
  // the side file already written.
  if (!side.empty() && !write_new_file(fs, side_file_path(path), side, error)) return false;
  return write_new_file(fs, path, table, error);
}

}  // namespace storage

/*
 * Builds and inspects tables for the storage tests, either through the engine or by writing file
 * bytes directly, and moves memory file system contents in and out as snapshots. make_tool_table
 * and make_sample_tools create an empty table with create_table, then open it with Database and
 * append records. make_tools_directly instead takes the bytes make_table_bytes produces, deciphers
 * them, appends records and side-file blocks itself, fixes the header counts and enciphers again.
 * pattern supplies the deterministic values both paths store, and the native-file helpers route
 * every path through fs_path so UTF-8 names reach std::filesystem intact.
 */
#include "support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "editing/tool_record.h"
#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/testing/memory_file.h"

namespace storage::testing {

std::vector<NewField> tool_fields() {
  return editing::host_table_fields();
}

void make_tool_table(const std::string& path, int records) {
  std::string error;
  ASSERT_TRUE(create_table(path, tool_fields(), kPassword, &error)) << error;
  Database db;
  ASSERT_TRUE(db.open_table(path, kPassword));
  for (int i = 0; i < records; ++i) {
    ASSERT_TRUE(db.append_record());
    // Writes field 1, the name, of the record append_record just made current.
    ASSERT_TRUE(db.write_field(1, Value::text("tool" + std::to_string(i))));
  }
}

Files files_of(const MemoryFileSystem& fs) {
  Files out;
  // Copies each file's bytes out, so the snapshot stays unchanged by later writes to the file
  // system.
  for (const auto& [name, data] : fs.files) out[name] = *data;
  return out;
}

void put_files(const Files& files, MemoryFileSystem* fs) {
  // Cleared first so files absent from the snapshot disappear rather than survive from the
  // previous state.
  fs->files.clear();
  for (const auto& [name, bytes] : files) fs->add(name, bytes);
}

std::filesystem::path fs_path(const std::string& native) {
  // Building from a u8string makes std::filesystem read the bytes as UTF-8 instead of the
  // platform's narrow encoding.
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

void make_sample_tools(FileSystem& fs, const std::string& path, int records, bool marks,
                       int32_t name_size) {
  constexpr int kName = 1, kIcon = 5, kIcon48 = 8;
  std::string error;
  auto fields = tool_fields();
  // Only the first field's width changes; the remaining descriptors stay as tool_fields gives
  // them.
  fields[0].size = name_size;
  ASSERT_TRUE(create_table(path, fields, kPassword, &error, fs)) << error;
  Database db(fs);
  ASSERT_TRUE(db.open_table(path, kPassword));
  for (int i = 0; i < records; ++i) {
    ASSERT_TRUE(db.append_record());
    ASSERT_TRUE(db.write_field(kName, Value::text("tool" + std::to_string(i))));
    // Record index 0 gets both icons; with five records, indexes 0, 2 and 4 get the 1300-byte one
    // and 0 and 3 the 400-byte one.
    if (i % 2 == 0) {
      ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(1300, i))));
    }
    if (i % 3 == 0) {
      ASSERT_TRUE(db.write_field(kIcon48, Value::bytes(pattern(400, i))));
    }
  }
  // Leave some blocks on the free list.
  ASSERT_TRUE(db.go_to_record(2));
  // Record 2 (index 1) has no 48 px icon, so this value takes fresh blocks, and emptying it next
  // releases them to the free list.
  ASSERT_TRUE(db.write_field(kIcon48, Value::bytes(pattern(1700, 99))));
  ASSERT_TRUE(db.write_field(kIcon48, Value::bytes("")));
  // Marks records 1, 10, 19 and so on, counted from one; nothing is packed, so they stay in the
  // file.
  for (int i = 0; marks && i < records; i += 9) {
    ASSERT_TRUE(db.go_to_record(i + 1));
    ASSERT_TRUE(db.mark_deleted());
  }
  db.close_table();
}

void make_tools_directly(MemoryFileSystem& disk, const std::string& path, int tools, size_t icon) {
  std::string table, side, error;
  ASSERT_TRUE(make_table_bytes(testing::tool_fields(), kPassword, &table, &side, &error)) << error;
  PageCipher cipher(kPassword, kCipherStart);
  const auto plain = [&](std::string* bytes) {
    cipher.transform(0, reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
  };
  plain(&table);
  plain(&side);
  auto* h = reinterpret_cast<unsigned char*>(table.data());
  const int32_t record_size = get_i32(h + kRecordSizeOffset);
  // Offset 24 in the fifth descriptor holds the icon field's offset within a record.
  const int32_t icon_at = get_i32(h + kDescriptorsOffset + 4 * kDescriptorSize + 24);
  // Block 0 is the side header, so the first value starts at block 1.
  side.resize(kBlockSize, '\0');  // block 0
  int32_t blocks = 1;
  for (int i = 0; i < tools; ++i) {
    std::string record(static_cast<size_t>(record_size), '\0');
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    put_i32(r, i + 1);
    put_i32(r + icon_at, blocks);
    const std::string value = pattern(icon, i);
    for (size_t at = 0; at < value.size(); at += kBlockData) {
      unsigned char b[kBlockSize] = {};
      const size_t used = std::min<size_t>(kBlockData, value.size() - at);
      // Chains run through consecutive blocks: a value filling blocks 1 to 3 gets prev 0, 1, 2,
      // next 2, 3, 0, and its used byte count.
      put_i32(b, at == 0 ? 0 : blocks - 1);
      put_i32(b + 4, at + used < value.size() ? blocks + 1 : 0);
      put_i32(b + 8, static_cast<int32_t>(used));
      std::memcpy(b + kBlockHeaderSize, value.data() + at, used);
      side.append(reinterpret_cast<const char*>(b), sizeof b);
      ++blocks;
    }
    table += record;
  }
  h = reinterpret_cast<unsigned char*>(table.data());
  // Offset 20 is the next record id, one past the last id written; offset 16 of the side header is
  // block_count, the header block included.
  put_i32(h + kRecordCountOffset, tools);
  put_i32(h + 20, tools + 1);
  put_i32(reinterpret_cast<unsigned char*>(side.data()) + 16, blocks);
  // The same transform that deciphered the bytes enciphers them again.
  plain(&table);
  plain(&side);
  disk.add(path, std::move(table));
  disk.add(side_file_path(path), std::move(side));
}

TempDir::TempDir() {
  std::random_device seed;
  // create_directory returns false for a name that already exists, so the loop retries with two
  // new random numbers until it gets a fresh folder.
  for (;;) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("storage-test-" + std::to_string(seed()) + std::to_string(seed()));
    if (std::filesystem::create_directory(p)) {
      const std::u8string u = p.u8string();
      path_.assign(u.begin(), u.end());
      break;
    }
  }
}
TempDir::~TempDir() {
  std::filesystem::remove_all(fs_path(path_));
}

std::string read_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string plain_bytes(const std::string& path, std::string_view password) {
  std::string b = read_file(path);
  PageCipher(password, kCipherStart).transform(0, reinterpret_cast<uint8_t*>(b.data()), b.size());
  return b;
}

void write_enciphered(const std::string& path, std::string plain, std::string_view password) {
  PageCipher(password, kCipherStart)
      .transform(0, reinterpret_cast<uint8_t*>(plain.data()), plain.size());
  write_file(path, plain);
}

::testing::AssertionResult table_is_sound(const std::string& path, std::string_view password) {
  // Every table of these tests is made by create, so its reserved bytes must stay 0 too: a
  // write that lands outside the records shows.
  CheckOptions options;
  options.as_created = true;
  auto problems = check_table(native_file_system(), path, password, options);
  if (problems.empty()) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  for (const auto& p : problems) r << p << "\n";
  return r;
}

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  // An xorshift generator whose start depends on the seed; each byte is the state's low eight
  // bits, so pattern(700, 1) is a prefix of pattern(900, 1).
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

}  // namespace storage::testing

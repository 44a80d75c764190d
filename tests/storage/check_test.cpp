// The integrity check: what it judges in every table, and the bytes it can judge only in
// tables made by create.
#include "storage/check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/format.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;

std::vector<std::string> check(const std::string& path, bool as_created) {
  CheckOptions options;
  options.as_created = as_created;
  return check_table(native_file_system(), path, kPassword, options);
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_tool_table(table_, 2);
    Database db;
    ASSERT_TRUE(db.open_table(table_, kPassword));
    ASSERT_TRUE(db.go_to_record(1));
    ASSERT_TRUE(db.write_field(5, Value::bytes(testing::pattern(700, 1))));
  }
  void poke(const std::string& path, size_t at) {
    std::string b = testing::plain_bytes(path, kPassword);
    b[at] = 0x5a;
    testing::write_enciphered(path, b, kPassword);
  }

  testing::TempDir dir_;
  std::string table_ = dir_.file("t.edb");
  std::string side_ = dir_.file("t.edt");
};

// The host's own tables were not made by create, and the format leaves these bytes
// uninterpreted: only a check of a created table may call a non-zero byte there damage.
TEST_F(CheckTest, ReservedBytesAreJudgedOnlyInCreatedTables) {
  const std::string table = testing::read_file(table_), side = testing::read_file(side_);
  EXPECT_EQ(check(table_, true), std::vector<std::string>{});
  constexpr size_t d2 = kDescriptorsOffset + kDescriptorSize;  // second field
  struct Case {
    const char* what;
    bool in_side;
    size_t at;
    const char* says;
  } cases[] = {
      {"header bytes 8-15", false, 9, "table header: reserved byte 9 is not 0"},
      {"header bytes 61-111", false, 111, "table header: reserved byte 111 is not 0"},
      {"name after its 0", false, d2 + 19, "field 2: name byte 19 after its end is not 0"},
      {"descriptor reserved", false, d2 + 32, "field 2: reserved byte 32 is not 0"},
      {"descriptor reserved end", false, d2 + 71, "field 2: reserved byte 71 is not 0"},
      {"side header bytes 8-15", true, 8, "side file: reserved byte 8 is not 0"},
      {"side header bytes 28-31", true, 31, "side file: reserved byte 31 is not 0"},
      {"rest of block 0", true, 511, "side file: reserved byte 511 is not 0"},
  };
  for (const Case& c : cases) {
    testing::write_file(table_, table);
    testing::write_file(side_, side);
    poke(c.in_side ? side_ : table_, c.at);
    EXPECT_EQ(check(table_, false), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(check(table_, true), std::vector<std::string>{c.says}) << c.what;
  }
}

TEST_F(CheckTest, APlainTableHasNoDigest) {
  std::string plain = dir_.file("plain.edb");
  std::string error;
  ASSERT_TRUE(create_table(plain, {{"n", kInteger, 0}}, "", &error)) << error;
  EXPECT_EQ(check_table(native_file_system(), plain, "", {true}), std::vector<std::string>{});
  std::string b = testing::read_file(plain);
  b[kDigestOffset] = 'x';
  testing::write_file(plain, b);
  EXPECT_EQ(check_table(native_file_system(), plain, "", {false}), std::vector<std::string>{});
  EXPECT_EQ(check_table(native_file_system(), plain, "", {true}),
            std::vector<std::string>{"table header: reserved byte 28 is not 0"});
}

// A chain field whose offset is near INT32_MAX is reported, not added past the int32 range.
TEST_F(CheckTest, OffsetsNearTheInt32LimitAreReported) {
  std::string b = testing::plain_bytes(table_, kPassword);
  int32_t off = INT32_MAX - 1;
  std::memcpy(b.data() + kDescriptorsOffset + 4 * kDescriptorSize + 24, &off, 4);  // 图标
  testing::write_enciphered(table_, b, kPassword);
  auto problems = check(table_, false);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0], "field 5: reaches past the record");
}

// Two records with one id, marked or not, are two claims on one tool: a husk a cut-off pack
// left with a moved record's id is one.
TEST_F(CheckTest, RecordsSharingAnIdAreReported) {
  const std::string plain = testing::plain_bytes(table_, kPassword);
  int32_t record_size = 0;
  std::memcpy(&record_size, plain.data() + kRecordSizeOffset, 4);
  const size_t second = kDescriptorsOffset + 8 * kDescriptorSize + size_t(record_size);
  struct Case {
    int32_t id;
    std::vector<std::string> says;
  } cases[] = {
      {1, {"record 2: id 1 is record 1's id too"}},
      {-1, {"record 2: id -1 is record 1's id too"}},
      {-2, {}},
  };
  for (const Case& c : cases) {
    std::string b = plain;
    std::memcpy(b.data() + second, &c.id, 4);
    testing::write_enciphered(table_, b, kPassword);
    EXPECT_EQ(check(table_, false), c.says) << c.id;
  }
}

}  // namespace
}  // namespace storage

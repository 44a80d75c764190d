#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "storage/error.h"
#include "storage/format.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::plain_bytes;
using testing::TempDir;
using testing::write_enciphered;

constexpr int kName = 1, kPath = 2, kIcon = 5;

// A protected tool table with three records, the first with a two-block icon.
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_tool_table(table_, 3);
    Database db;
    ASSERT_TRUE(db.open_table(table_, kPassword));
    ASSERT_TRUE(db.go_to_record(1));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(700, 1))));
  }

  // Rewrites the deciphered table (or side) file through `change`.
  void mutate(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string b = plain_bytes(path, kPassword);
    change(b);
    write_enciphered(path, b, kPassword);
  }

  int open_code(bool read_only = false) {
    Database db;
    OpenOptions o;
    o.read_only = read_only;
    bool ok = db.open_table(table_, kPassword, o);
    EXPECT_EQ(ok, db.error() == 0);
    return db.error();
  }

  TempDir dir_;
  std::string table_ = dir_.file("CPU.edb");
  std::string side_ = dir_.file("CPU.edt");
};

void put(std::string& b, size_t at, int32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
constexpr size_t kField1 = kDescriptorsOffset;  // first descriptor

TEST_F(OpenTest, DamagedTablesAreRefusedWithTheirCode) {
  const std::string original = testing::read_file(table_);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    int code;
  } cases[] = {
      {"shorter than the header", [](std::string& b) { b.resize(100); }, kNotDatabase},
      {"bad magic", [](std::string& b) { b[1] = 'X'; }, kNotDatabase},
      {"record_size 0", [](std::string& b) { put(b, 24, 0); }, kNotDatabase},
      {"negative record_count", [](std::string& b) { put(b, 16, -1); }, kNotDatabase},
      {"next_record_id 0", [](std::string& b) { put(b, 20, 0); }, kNotDatabase},
      {"newer version", [](std::string& b) { put(b, 4, 65537); }, kVersionTooHigh},
      {"no fields", [](std::string& b) { put(b, 112, 0); }, kNotDatabase},
      {"field table cut", [](std::string& b) { put(b, 112, 1000); }, kNotDatabase},
      {"name not terminated", [](std::string& b) { std::memset(b.data() + kField1, 'a', 17); },
       kNotDatabase},
      {"type 13", [](std::string& b) { put(b, kField1 + 20, 13); }, kNotDatabase},
      {"negative offset", [](std::string& b) { put(b, kField1 + 24, -1); }, kNotDatabase},
      {"text size 0", [](std::string& b) { put(b, kField1 + 28, 0); }, kNotDatabase},
      // A field reaching into the next record would let writes of one record change another.
      {"field past the record", [](std::string& b) { put(b, kField1 + 28, 2000); }, kNotDatabase},
  };
  for (const Case& c : cases) {
    testing::write_file(table_, original);
    mutate(table_, c.change);
    EXPECT_EQ(open_code(), c.code) << c.what;
  }
}

TEST_F(OpenTest, DamagedSideFilesAreRefused) {
  const std::string original = testing::read_file(side_);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    int code;
  } cases[] = {
      {"bad magic", [](std::string& b) { b[3] = 'X'; }, kSideFileUnreadable},
      {"block_count 0", [](std::string& b) { put(b, 16, 0); }, kSideFileUnreadable},
      {"free count too big", [](std::string& b) { put(b, 20, 99); }, kSideFileUnreadable},
      {"free head too big", [](std::string& b) { put(b, 24, 99); }, kSideFileUnreadable},
      {"other version", [](std::string& b) { put(b, 4, 1); }, kSideFileVersion},
      {"header cut", [](std::string& b) { b.resize(20); }, kSideFileUnreadable},
  };
  for (const Case& c : cases) {
    testing::write_file(side_, original);
    mutate(side_, c.change);
    EXPECT_EQ(open_code(), c.code) << c.what;
  }
  std::remove(side_.c_str());
  EXPECT_EQ(open_code(), kSideFileUnreadable);
}

TEST_F(OpenTest, PasswordsAreChecked) {
  Database db;
  EXPECT_FALSE(db.open_table(table_, "wrong"));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_FALSE(db.open_table(table_, ""));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_EQ(db.open_table_count(), 0u);

  // A digest stored in upper case still matches.
  mutate(table_, [](std::string& b) {
    for (int i = 28; i < 60; ++i) b[i] = static_cast<char>(toupper(b[i]));
  });
  EXPECT_EQ(open_code(), 0);

  std::string error;
  std::string plain = dir_.file("plain.edb");
  ASSERT_TRUE(create_table(plain, {{"a", kInteger, 0}}, "", &error));
  EXPECT_FALSE(db.open_table(plain, "x"));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_TRUE(db.open_table(plain, ""));
}

TEST_F(OpenTest, ShortFilesAreRepairedOnlyWhenWritable) {
  std::string full = testing::read_file(table_);
  // Half a record after the three counted ones, then a count above what is there.
  testing::write_file(table_, full + std::string(300, 'z'));
  EXPECT_EQ(open_code(true), 0);
  EXPECT_EQ(testing::read_file(table_).size(), full.size() + 300);  // read-only: untouched
  EXPECT_EQ(open_code(), 0);
  EXPECT_EQ(testing::read_file(table_), full);  // partial record cut

  mutate(table_, [](std::string& b) { put(b, 16, 5); });
  EXPECT_EQ(open_code(true), kFileSizeWrong);
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  EXPECT_EQ(db.record_count(), 3);

  // A side file shorter than block_count blocks.
  std::string side = testing::read_file(side_);
  mutate(side_, [](std::string& b) { put(b, 16, 9); });
  db.close_table();
  EXPECT_EQ(open_code(true), kSideFileDamaged);
  EXPECT_EQ(open_code(), 0);
  EXPECT_EQ(testing::read_file(side_), side);  // block_count back to what the file holds
}

// Every record number selects a record of the table, the 64-bit extremes included:
// clamping comes before any arithmetic, so nothing overflows.
TEST_F(OpenTest, NavigationClampsEveryNumber) {
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  const std::pair<int64_t, int64_t> moves[] = {
      {INT64_MIN, 0},
      {INT64_MIN + 1, 0},
      {INT32_MIN, 0},
      {-1, 0},
      {0, 0},
      {1, 0},
      {3, 2},
      {4, 2},
      {INT32_MAX, 2},
      {int64_t{INT32_MAX} + 2, 2},
      {INT64_MAX - 1, 2},
      {INT64_MAX, 2},
  };
  for (auto [n, index] : moves) {
    ASSERT_TRUE(db.go_to_record(n)) << n;
    EXPECT_EQ(db.current_record(), index) << n;
    EXPECT_EQ(db.read_field(kName).data, "tool" + std::to_string(index)) << n;
    EXPECT_EQ(db.error(), 0) << n;
  }
}

// The records, ids and values of a table, read through a read-only open.
std::vector<std::vector<std::string>> records_of(const std::string& table) {
  Database db;
  OpenOptions ro;
  ro.read_only = true;
  EXPECT_TRUE(db.open_table(table, kPassword, ro)) << db.error();
  std::vector<std::vector<std::string>> out;
  for (int r = 1; r <= db.record_count(); ++r) {
    EXPECT_TRUE(db.go_to_record(r));
    int32_t id = 0;
    EXPECT_TRUE(db.read_record_id(&id));
    std::vector<std::string> rec{std::to_string(id)};
    for (int f = 1; f <= db.field_count(); ++f) rec.push_back(db.read_field(f).data);
    out.push_back(rec);
  }
  return out;
}

// A side file cut short, opened for writing, gets a header that every later open accepts:
// free-list entries past the new end are dropped, free blocks cut off the list are taken
// back, trailing free blocks are trimmed. A value whose blocks the cut took is lost: it is
// stored empty, so no later change can hand its blocks to another value, and the open says
// which it was. A read-only open refuses a cut file (-37); a cut into the header block is
// refused either way and changes nothing.
TEST_F(OpenTest, ACutSideFileIsRepairedForGoodOrRefused) {
  {
    Database db;
    ASSERT_TRUE(db.open_table(table_, kPassword));  // record 1's icon: blocks 1 and 2
    ASSERT_TRUE(db.go_to_record(2));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(1000, 2))));  // 3, 4
    ASSERT_TRUE(db.go_to_record(3));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(10, 3))));  // 5
    ASSERT_TRUE(db.append_record());
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(1000, 4))));  // 6, 7
    ASSERT_TRUE(db.go_to_record(2));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes("")));  // 3 and 4 free
  }
  // As another program may leave it: record 4's blocks 6 and 7 freed but not trimmed, at
  // the head of the free list 6, 7, 3, 4.
  mutate(table_, [](std::string& b) {
    int32_t rs, icon;
    std::memcpy(&rs, b.data() + 24, 4);
    std::memcpy(&icon, b.data() + kDescriptorsOffset + (kIcon - 1) * kDescriptorSize + 24, 4);
    put(b, kDescriptorsOffset + 8 * kDescriptorSize + 3 * rs + icon, 0);  // record 4: no icon
  });
  mutate(side_, [](std::string& b) {
    auto free_block = [&](int n, int32_t prev, int32_t next) {
      std::memset(b.data() + n * kBlockSize, 0, kBlockSize);
      put(b, n * kBlockSize, prev);
      put(b, n * kBlockSize + 4, next);
    };
    free_block(6, 0, 7);
    free_block(7, 6, 3);
    put(b, 3 * kBlockSize, 7);
    put(b, 20, 4);  // free_block_count
    put(b, 24, 6);  // free_list_head
  });
  const std::string table = testing::read_file(table_), side = testing::read_file(side_);
  const auto values = records_of(table_);
  ASSERT_EQ(values.size(), 4u);
  ASSERT_EQ(plain_bytes(side_, kPassword).size(), 8u * kBlockSize);

  struct Case {
    const char* what;
    std::function<void(std::string&)> change;  // of the deciphered side file
    int code;
    int lost;  // the record whose icon the cut took, 0 for none
  } cases[] = {
      {"cut inside the free list", [](std::string& b) { b.resize(7 * kBlockSize); }, 0, 0},
      {"cut inside a free block", [](std::string& b) { b.resize(7 * kBlockSize + 100); }, 0, 0},
      {"free-list head cut off", [](std::string& b) { b.resize(6 * kBlockSize); }, 0, 0},
      {"block_count above the blocks present", [](std::string& b) { put(b, 16, 12); }, 0, 0},
      {"cut into a stored value", [](std::string& b) { b.resize(5 * kBlockSize); }, 0, 3},
      {"cut into the header block", [](std::string& b) { b.resize(200); }, kSideFileDamaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(table_, table);
    testing::write_file(side_, side);
    mutate(side_, c.change);
    const std::string cut = testing::read_file(side_);
    EXPECT_EQ(open_code(true), kSideFileDamaged);
    {
      Database db;
      EXPECT_EQ(db.open_table(table_, kPassword), c.code == 0);
      EXPECT_EQ(db.error(), c.code);
      if (c.lost) {
        ASSERT_EQ(db.notices().size(), 1u);
        const Notice& n = db.notices()[0];
        EXPECT_EQ(n.kind, Notice::Kind::values_lost);
        ASSERT_EQ(n.places.size(), 1u);
        EXPECT_EQ(n.places[0].record, c.lost);
        EXPECT_EQ(n.places[0].field, testing::tool_fields()[kIcon - 1].name);
      } else {
        EXPECT_TRUE(db.notices().empty());
      }
    }
    if (c.code != 0) {
      EXPECT_EQ(testing::read_file(side_), cut);  // nothing written
      EXPECT_EQ(open_code(), c.code);
      continue;
    }
    EXPECT_TRUE(testing::table_is_sound(table_));
    auto want = values;
    if (c.lost) want[c.lost - 1][kIcon] = "";
    EXPECT_EQ(records_of(table_), want);
    if (c.lost) {
      // Record 1's blocks 1 and 2 stay; the free blocks after them went with the cut end.
      EXPECT_EQ(plain_bytes(side_, kPassword).size(), 3u * kBlockSize);
      continue;
    }
    // Blocks 3 and 4 are the free list, block 5 (record 3's icon) the last block.
    std::string b = plain_bytes(side_, kPassword);
    ASSERT_EQ(b.size(), 6u * kBlockSize);
    int32_t h[3];
    std::memcpy(h, b.data() + 16, 12);
    EXPECT_EQ(h[0], 6);
    EXPECT_EQ(h[1], 2);
    EXPECT_EQ(h[2], 3);
    // Every later open accepts it and changes nothing more.
    const std::string repaired = testing::read_file(side_);
    EXPECT_EQ(open_code(), 0);
    EXPECT_EQ(open_code(true), 0);
    EXPECT_EQ(testing::read_file(side_), repaired);
    // The free blocks are used again before the file grows.
    Database db;
    ASSERT_TRUE(db.open_table(table_, kPassword));
    ASSERT_TRUE(db.go_to_record(2));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(900, 5))));
    db.close_table();
    EXPECT_EQ(plain_bytes(side_, kPassword).size(), 6u * kBlockSize);
    EXPECT_TRUE(testing::table_is_sound(table_));
  }
}

// Frees the icons of `record` the way a program that does not trim may: every block of their
// chains goes to the head of the free list, the references become 0, the file keeps its length.
void free_without_trimming(const std::string& table_path, const std::string& side_path,
                           int record) {
  std::string t = plain_bytes(table_path, kPassword), s = plain_bytes(side_path, kPassword);
  auto at = [](const std::string& b, int64_t pos) {
    int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
  };
  int32_t head = at(s, 24), count = at(s, 20);
  for (int f : {5, 7, 8}) {
    int64_t pos = kDescriptorsOffset + 8 * kDescriptorSize + (record - 1) * int64_t{at(t, 24)} +
                  at(t, kDescriptorsOffset + (f - 1) * kDescriptorSize + 24);
    for (int32_t n = at(t, pos); n != 0;) {
      int32_t next = at(s, int64_t{n} * kBlockSize + 4);
      std::memset(s.data() + int64_t{n} * kBlockSize, 0, kBlockSize);
      put(s, static_cast<size_t>(n) * kBlockSize + 4, head);
      if (head != 0) put(s, static_cast<size_t>(head) * kBlockSize, n);
      head = n;
      ++count;
      n = next;
    }
    put(t, pos, 0);
  }
  put(s, 20, count);
  put(s, 24, head);
  write_enciphered(table_path, t, kPassword);
  write_enciphered(side_path, s, kPassword);
}

// The blocks of every value of every record, read from a whole side file.
std::vector<std::vector<std::vector<int32_t>>> chains_of(const std::string& table,
                                                         const std::string& side) {
  const std::string t = plain_bytes(table, kPassword), s = plain_bytes(side, kPassword);
  auto at = [](const std::string& b, int64_t pos) {
    int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
  };
  const int32_t count = at(t, 16), rs = at(t, 24);
  std::vector<std::vector<std::vector<int32_t>>> out(static_cast<size_t>(count));
  for (int32_t r = 0; r < count; ++r) {
    for (int f = 1; f <= 8; ++f) {
      std::vector<int32_t> blocks;
      const int32_t type = at(t, kDescriptorsOffset + (f - 1) * kDescriptorSize + 20);
      if (type == kByteString || type == kMemo) {
        const int64_t pos = kDescriptorsOffset + 8 * kDescriptorSize + int64_t{r} * rs +
                            at(t, kDescriptorsOffset + (f - 1) * kDescriptorSize + 24);
        for (int32_t n = at(t, pos); n != 0; n = at(s, int64_t{n} * kBlockSize + 4)) {
          blocks.push_back(n);
        }
      }
      out[static_cast<size_t>(r)].push_back(blocks);
    }
  }
  return out;
}

// Every cut of a side file with a history of writes and frees, whose last blocks another
// program freed without trimming: the read-write open repairs it to a sound table, which
// later opens accept as it is. Every value whose blocks all stay keeps its bytes; every one
// whose blocks the cut took is empty and named by the open. Only a cut into the header
// block is refused (-37), writing nothing.
TEST_F(OpenTest, EveryCutOfASideFileIsRepairedSoundlyOrRefused) {
  {
    Database db;
    ASSERT_TRUE(db.open_table(table_, kPassword));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(db.append_record());
    const int icons[] = {5, 7, 8};  // 图标, 图标40, 图标48
    for (int step = 0; step < 40; ++step) {
      ASSERT_TRUE(db.go_to_record(1 + step * 5 % 9));
      size_t len = step % 3 == 0 ? 0 : (step * 397) % 1800;
      ASSERT_TRUE(db.write_field(icons[step * 7 % 3], Value::bytes(testing::pattern(len, step))));
    }
    ASSERT_TRUE(db.go_to_record(4));
    ASSERT_TRUE(db.mark_deleted());  // a marked record's chains count as stored values
    for (int r : {10, 11}) {         // record 10 takes the free blocks, record 11 grows the file
      ASSERT_TRUE(db.append_record());
      ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(3000, r))));
    }
  }
  free_without_trimming(table_, side_, 11);
  const std::string table = testing::read_file(table_), side = testing::read_file(side_);
  const auto values = records_of(table_);
  const auto chains = chains_of(table_, side_);
  const int64_t blocks = static_cast<int64_t>(side.size()) / kBlockSize;
  int repaired = 0, refused = 0;
  for (int64_t cut = 0; cut < blocks; ++cut) {
    for (int64_t extra : {0, 300}) {
      if (cut == 0 && extra == 0) continue;  // no header at all: not a side file (-35)
      SCOPED_TRACE("cut to " + std::to_string(cut) + " blocks and " + std::to_string(extra));
      testing::write_file(table_, table);
      testing::write_file(side_, side);
      mutate(side_, [&](std::string& b) { b.resize(cut * kBlockSize + extra); });
      const std::string cut_side = testing::read_file(side_);
      std::vector<std::pair<int64_t, std::string>> named;
      int code;
      {
        Database db;
        db.open_table(table_, kPassword);
        code = db.error();
        for (const Notice& n : db.notices()) {
          for (const NoticePlace& p : n.places) named.emplace_back(p.record, p.field);
        }
      }
      if (cut == 0) {
        ++refused;
        EXPECT_EQ(code, kSideFileDamaged);
        EXPECT_EQ(testing::read_file(side_), cut_side);
        continue;
      }
      ASSERT_EQ(code, 0);
      ++repaired;
      EXPECT_TRUE(testing::table_is_sound(table_));
      auto want = values;
      std::vector<std::pair<int64_t, std::string>> lost;
      for (size_t r = 0; r < chains.size(); ++r) {
        for (size_t f = 0; f < chains[r].size(); ++f) {
          const auto& blocks = chains[r][f];
          if (std::any_of(blocks.begin(), blocks.end(), [&](int32_t n) { return n >= cut; })) {
            want[r][f + 1] = "";
            lost.emplace_back(static_cast<int64_t>(r) + 1, testing::tool_fields()[f].name);
          }
        }
      }
      EXPECT_EQ(records_of(table_), want);
      EXPECT_EQ(named, lost);
      const std::string repaired_side = testing::read_file(side_);
      EXPECT_EQ(open_code(), 0);
      EXPECT_EQ(testing::read_file(side_), repaired_side);
    }
  }
  EXPECT_GT(repaired, 10);
  EXPECT_EQ(refused, 1);
}

TEST_F(OpenTest, TableListRules) {
  Database db;
  EXPECT_FALSE(db.open_table("", kPassword));
  EXPECT_EQ(db.error(), kFileNotFound);
  EXPECT_FALSE(db.open_table(dir_.file("none.edb"), kPassword));
  EXPECT_EQ(db.error(), kFileNotFound);
  OpenOptions bad;
  bad.alias = "1abc";
  EXPECT_FALSE(db.open_table(table_, kPassword, bad));
  EXPECT_EQ(db.error(), kBadAlias);

  OpenOptions named;
  named.alias =
      "\xb9\xa4\xbe\xdf"
      "A1";                                                        // 工具A1
  ASSERT_TRUE(db.open_table(dir_.file("CPU"), kPassword, named));  // ".EDB" is added
  EXPECT_FALSE(db.open_table(dir_.file("cpu.EDB"), kPassword));
  EXPECT_EQ(db.error(), kAlreadyOpen);

  std::string error;
  ASSERT_TRUE(create_table(dir_.file("other.edb"), {{"n", kText, 8}}, kPassword, &error));
  ASSERT_TRUE(db.open_table(dir_.file("other.edb"), kPassword));
  EXPECT_EQ(db.field_count(), 1);
  db.close_table(
      "\xb9\xa4\xbe\xdf"
      "a1");  // by alias, case ignored
  EXPECT_EQ(db.open_table_count(), 1u);
  EXPECT_EQ(db.field_count(), 1);  // the current table stayed current
  db.close_table("OTHER");         // by title
  EXPECT_FALSE(db.has_current_table());
  EXPECT_EQ(db.field_count(), 0);
  EXPECT_EQ(db.error(), kNoCurrentTable);
  EXPECT_EQ(db.record_count(), 0);
  EXPECT_EQ(db.error(), kNoCurrentTable);
  EXPECT_FALSE(db.go_to_record(1));
  EXPECT_TRUE(db.open_table(table_, kPassword));
  db.close_table(table_);  // by full path
  EXPECT_EQ(db.open_table_count(), 0u);
}

TEST_F(OpenTest, SideFileIsFoundWhateverTheCaseOfItsExtension) {
  std::rename(side_.c_str(), dir_.file("CPU.EdT").c_str());
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  EXPECT_EQ(db.read_field(kIcon).data, testing::pattern(700, 1));
}

TEST_F(OpenTest, NavigationAndReading) {
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  EXPECT_EQ(db.record_count(), 3);
  const std::pair<int64_t, int64_t> moves[] = {{0, 0}, {-5, 0}, {2, 1}, {3, 2}, {6, 2}};
  for (auto [n, index] : moves) {
    ASSERT_TRUE(db.go_to_record(n));
    EXPECT_EQ(db.current_record(), index) << n;
  }
  ASSERT_TRUE(db.go_to_record(2));
  EXPECT_EQ(db.read_field("\xb9\xa4\xbe\xdf\xc3\xfb").data, "tool1");
  EXPECT_EQ(db.read_field(kPath), Value::text(""));
  EXPECT_EQ(db.read_field(kIcon), Value::bytes(""));  // reference 0
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_EQ(db.read_field(kIcon).data, testing::pattern(700, 1));

  std::string error;
  std::string t = dir_.file("types.edb");
  ASSERT_TRUE(create_table(t, {{"Count", kInteger, 0}, {"When", kDateTime, 0}}, "", &error));
  ASSERT_TRUE(db.open_table(t, ""));
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_FALSE(db.write_field(1, Value::of_integer(1)));  // empty table
  EXPECT_EQ(db.error(), kNoCurrentRecord);
  ASSERT_TRUE(db.append_record());
  ASSERT_TRUE(db.write_field("WHEN", Value::of_real(1e9)));
  EXPECT_EQ(db.read_field("count"), Value::of_integer(0));     // ASCII case ignored
  EXPECT_EQ(db.read_field("when"), Value::of_real(kDateMax));  // clamped on read
  EXPECT_FALSE(db.write_field("nope", Value::of_integer(1)));
  EXPECT_EQ(db.error(), kNoSuchField);
}

TEST_F(OpenTest, ReadingAMissingFieldIsFatal) {
  std::vector<std::string> reports;
  set_fatal_handler([&](std::string_view r) { reports.emplace_back(r); });
  Database db;
  db.read_field(1);
  ASSERT_TRUE(db.open_table(table_, kPassword));
  db.read_field("missing");
  db.read_field(9);
  set_fatal_handler(nullptr);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "运行时出错!\n\n错误信息：未指定当前数据库或者指定数据库未打开");
  EXPECT_EQ(reports[1], "运行时出错!\n\n错误信息：指定字段不存在");
}

// exit(-1): Windows keeps the whole code, POSIX systems only its low byte.
#ifdef _WIN32
constexpr int kExitCodeOfMinusOne = -1;
#else
constexpr int kExitCodeOfMinusOne = 255;
#endif

TEST_F(OpenTest, DefaultFatalReportEndsTheProcess) {
  EXPECT_EXIT(
      {
        Database db;
        db.read_field(1);
      },
      ::testing::ExitedWithCode(kExitCodeOfMinusOne), "指定数据库未打开");
}

TEST_F(OpenTest, DamagedChainsFailInsteadOfLooping) {
  // The icon's two blocks are 1 and 2: point block 2 back at block 1, then overfill it.
  mutate(side_, [](std::string& b) { put(b, 2 * kBlockSize + 4, 1); });
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_EQ(db.read_field(kIcon), Value::bytes(""));
  EXPECT_EQ(db.error(), kSideFileAccess);
  db.close_table();
  mutate(side_, [](std::string& b) {
    put(b, 2 * kBlockSize + 4, 0);
    put(b, kBlockSize + 8, 501);
  });
  ASSERT_TRUE(db.open_table(table_, kPassword));
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_EQ(db.read_field(kIcon), Value::bytes(""));
  EXPECT_EQ(db.error(), kSideFileAccess);
}

}  // namespace
}  // namespace storage

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "storage/error.h"
#include "storage/filename.h"
#include "storage/files/pending_file.h"
#include "storage/format.h"
#include "storage/testing/fault_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::pattern;
using testing::TempDir;

constexpr int kName = 1, kNote = 4, kIcon = 5, kIcon40 = 7, kIcon48 = 8;

int32_t i32(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Block {
  int32_t prev, next, used;
};

class ChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(create_table(table_, testing::tool_fields(), kPassword, &error)) << error;
    ASSERT_TRUE(db_.open_table(table_, kPassword));
  }
  void TearDown() override {
    db_.close_table();
    EXPECT_TRUE(testing::table_is_sound(table_));
  }

  std::string side() { return testing::plain_bytes(side_, kPassword); }
  std::string table() { return testing::plain_bytes(table_, kPassword); }
  int32_t block_count() { return i32(side(), 16); }
  int32_t free_count() { return i32(side(), 20); }
  int32_t free_head() { return i32(side(), 24); }
  Block block(int32_t n) {
    std::string s = side();
    return {i32(s, n * 512), i32(s, n * 512 + 4), i32(s, n * 512 + 8)};
  }
  int32_t ref_of(int record, int field) {
    int64_t data = kDescriptorsOffset + 8 * kDescriptorSize;
    return i32(table(), data + (record - 1) * record_size() + db_.fields()[field - 1].offset);
  }
  int32_t record_size() { return i32(table(), 24); }

  TempDir dir_;
  std::string table_ = dir_.file("t.edb");
  std::string side_ = dir_.file("t.edt");
  Database db_;
};

TEST_F(ChangeTest, TextsAreCutOrFilledToTheirSize) {
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.write_field(kName, Value::text(std::string(300, 'n'))));
  EXPECT_EQ(db_.read_field(kName).data, std::string(260, 'n'));
  ASSERT_TRUE(db_.write_field(kName, Value::text("ab")));
  std::string rec = table().substr(kDescriptorsOffset + 8 * kDescriptorSize, record_size());
  EXPECT_EQ(rec.substr(4, 260), "ab" + std::string(258, '\0'));
  // A cut inside a double-byte character stays cut.
  std::string gbk;
  for (int i = 0; i < 130; ++i) gbk += "\xb9\xa4";
  ASSERT_TRUE(db_.write_field(kName, Value::text("x" + gbk)));
  EXPECT_EQ(db_.read_field(kName).data, ("x" + gbk).substr(0, 260));
  // Memo fields hold their text without a terminating 0.
  ASSERT_TRUE(db_.write_field(kNote, Value::text("note")));
  EXPECT_EQ(block(ref_of(1, kNote)).used, 4);
  EXPECT_EQ(db_.read_field(kNote).data, "note");
  EXPECT_FALSE(db_.write_field(kNote, Value::bytes("x")));
  EXPECT_EQ(db_.error(), kTypeMismatch);
  EXPECT_FALSE(db_.write_field(kIcon, Value::text("x")));
  EXPECT_EQ(db_.error(), kTypeMismatch);
  ASSERT_TRUE(db_.write_field(kName));  // no value: the empty text
  EXPECT_EQ(db_.read_field(kName).data, "");
}

TEST_F(ChangeTest, ATextOfExactlyItsSizeHasNoTerminator) {
  std::string error;
  std::string t = dir_.file("small.edb");
  ASSERT_TRUE(create_table(t, {{"s", kText, 10}}, kPassword, &error));
  Database db;
  ASSERT_TRUE(db.open_table(t, kPassword));
  ASSERT_TRUE(db.append_record());
  ASSERT_TRUE(db.write_field(1, Value::text("0123456789")));
  EXPECT_EQ(testing::plain_bytes(t, kPassword).substr(kDescriptorsOffset + kDescriptorSize + 4),
            "0123456789");
  EXPECT_EQ(db.read_field(1).data, "0123456789");
  ASSERT_TRUE(db.write_field(1, Value::text("0123456789A")));
  EXPECT_EQ(db.read_field(1).data, "0123456789");
}

TEST_F(ChangeTest, TypedValuesAreConverted) {
  std::string error;
  std::string t = dir_.file("typed.edb");
  ASSERT_TRUE(create_table(t,
                           {{"b", kByte, 0},
                            {"s", kShort, 0},
                            {"i", kInteger, 0},
                            {"l", kLong, 0},
                            {"f", kSingle, 0},
                            {"d", kDouble, 0},
                            {"ok", kBoolean, 0},
                            {"when", kDateTime, 0},
                            {"fn", kRoutine, 0}},
                           "", &error));
  Database db;
  ASSERT_TRUE(db.open_table(t, ""));
  ASSERT_TRUE(db.append_record());
  struct Case {
    int field;
    Value in, out;
  } cases[] = {
      {1, Value::of_integer(300), Value::of_integer(255)},  // saturated to the byte
      {2, Value::of_real(-12.7), Value::of_integer(-12)},
      {3, Value::of_integer(-5), Value::of_integer(-5)},
      {4, Value::of_real(1e300), Value::of_integer(INT64_MAX)},
      {5, Value::of_integer(3), Value::of_real(3)},
      {6, Value::of_real(0.25), Value::of_real(0.25)},
      {7, Value::of_integer(2), Value::of_boolean(true)},
      {8, Value::of_real(-1e7), Value::of_real(kDateMin)},
      {9, Value::of_integer(77), Value::of_integer(77)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(db.write_field(c.field, c.in)) << c.field;
    EXPECT_EQ(db.read_field(c.field), c.out) << c.field;
  }
  EXPECT_FALSE(db.write_field(3, Value::text("1")));
  EXPECT_EQ(db.error(), kTypeMismatch);
  ASSERT_TRUE(db.write_field(7));
  EXPECT_EQ(db.read_field(7), Value::of_boolean(false));
}

TEST_F(ChangeTest, ChainsTakeFreeBlocksFirstThenGrowTheFile) {
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(10, 1))));    // block 1
  ASSERT_TRUE(db_.write_field(kIcon40, Value::bytes(pattern(10, 2))));  // block 2
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes("")));                // frees block 1
  EXPECT_EQ(ref_of(1, kIcon), 0);
  EXPECT_EQ(free_head(), 1);
  EXPECT_EQ(free_count(), 1);
  ASSERT_TRUE(db_.write_field(kIcon48, Value::bytes(pattern(1200, 3))));
  EXPECT_EQ(ref_of(1, kIcon48), 1);
  EXPECT_EQ(free_count(), 0);
  EXPECT_EQ(block_count(), 5);
  Block b1 = block(1), b3 = block(3), b4 = block(4);
  EXPECT_EQ(b1.prev, 0);
  EXPECT_EQ(b1.next, 3);
  EXPECT_EQ(b1.used, 500);
  EXPECT_EQ(b3.prev, 1);
  EXPECT_EQ(b3.next, 4);
  EXPECT_EQ(b3.used, 500);
  EXPECT_EQ(b4.prev, 3);
  EXPECT_EQ(b4.next, 0);
  EXPECT_EQ(b4.used, 200);
  EXPECT_EQ(db_.read_field(kIcon48).data, pattern(1200, 3));
  EXPECT_EQ(side().size(), 5u * 512);
}

TEST_F(ChangeTest, AShorterValueKeepsItsFirstBlockAndTrimsTheFile) {
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(1400, 1))));  // blocks 1-3
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(100, 2))));
  EXPECT_EQ(ref_of(1, kIcon), 1);
  EXPECT_EQ(block_count(), 2);
  EXPECT_EQ(free_count(), 0);
  EXPECT_EQ(free_head(), 0);
  EXPECT_EQ(side().size(), 2u * 512);
  EXPECT_EQ(db_.read_field(kIcon).data, pattern(100, 2));

  // Freed blocks that are not at the end stay on the free list.
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(1400, 3))));  // 1-3
  ASSERT_TRUE(db_.write_field(kIcon40, Value::bytes(pattern(50, 4))));  // 4
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(100, 5))));
  EXPECT_EQ(block_count(), 5);
  EXPECT_EQ(free_count(), 2);
  EXPECT_EQ(free_head(), 2);
  EXPECT_EQ(block(2).prev, 0);
  EXPECT_EQ(block(2).next, 3);
  EXPECT_EQ(block(3).next, 0);
  // Freeing the last block trims every free block behind it.
  ASSERT_TRUE(db_.write_field(kIcon40, Value::bytes("")));
  EXPECT_EQ(block_count(), 2);
  EXPECT_EQ(free_count(), 0);
  EXPECT_EQ(free_head(), 0);
}

TEST_F(ChangeTest, AppendMarkAndPack) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(db_.append_record());
    EXPECT_EQ(db_.current_record(), i);
    ASSERT_TRUE(db_.write_field(kName, Value::text("t" + std::to_string(i))));
    ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(600, i))));
  }
  std::string before = table();
  ASSERT_TRUE(db_.go_to_record(4));
  ASSERT_TRUE(db_.mark_deleted());
  std::string marked = table();
  size_t id4 = kDescriptorsOffset + 8 * kDescriptorSize + 3 * record_size();
  for (size_t i = 0; i < before.size(); ++i) {
    if (i < id4 || i >= id4 + 4) {
      ASSERT_EQ(before[i], marked[i]) << i;  // only the sign changes
    }
  }
  EXPECT_EQ(i32(marked, id4), -4);
  ASSERT_TRUE(db_.mark_deleted());  // again: nothing changes
  EXPECT_EQ(table(), marked);
  EXPECT_EQ(db_.record_count(), 4);  // marked records still count
  EXPECT_EQ(db_.read_field(kName).data, "t3");

  ASSERT_TRUE(db_.go_to_record(2));
  ASSERT_TRUE(db_.pack_table());
  EXPECT_EQ(db_.current_record(), 0);
  std::string packed = table();
  EXPECT_EQ(packed.size(), before.size() - record_size());
  EXPECT_EQ(i32(packed, 16), 3);
  EXPECT_EQ(i32(packed, 20), 5);  // next_record_id stays
  EXPECT_EQ(packed.substr(kHeaderSize + 4), before.substr(kHeaderSize + 4, packed.size() - 116));
  EXPECT_EQ(block_count(), 7);  // the fourth icon's two blocks were the last ones
  // Nothing marked: the file stays as it is.
  ASSERT_TRUE(db_.pack_table());
  EXPECT_EQ(table(), packed);
}

// Packs that move records down across many batches (148 records each here), the gap behind
// them growing past a batch, journaled and not: the file holds exactly the kept records, in
// order, enciphered where they now stand, and the header's count.
TEST_F(ChangeTest, PacksLeaveExactlyTheKeptRecordsWhereverTheyMove) {
  struct Case {
    const char* what;
    int count;
    bool (*marked)(int);
  };
  const Case cases[] = {
      {"every second", 600, [](int i) { return i % 2 == 1; }},
      {"every tenth from the 50th", 600, [](int i) { return i >= 50 && (i - 50) % 10 == 0; }},
      {"all but the last", 400, [](int i) { return i < 399; }},
      {"a run in the middle", 600, [](int i) { return i >= 200 && i < 420; }},
      {"the first only", 300, [](int i) { return i == 0; }},
  };
  const std::string path = dir_.file("moves.edb"), side_path = dir_.file("moves.edt");
  for (bool journaled : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (journaled ? ", journaled" : ", no journal"));
      std::filesystem::remove(path);
      std::filesystem::remove(side_path);
      std::string error;
      ASSERT_TRUE(create_table(path, testing::tool_fields(), kPassword, &error)) << error;
      Database db;
      OpenOptions options;
      options.rollback_journal = journaled;
      ASSERT_TRUE(db.open_table(path, kPassword, options));
      ASSERT_TRUE(db.begin_change());
      for (int i = 0; i < c.count; ++i) {
        ASSERT_TRUE(db.append_record());
        ASSERT_TRUE(db.write_field(kName, Value::text("tool " + std::to_string(i))));
      }
      ASSERT_TRUE(db.commit_change());
      const std::string before = testing::plain_bytes(path, kPassword);
      ASSERT_TRUE(db.begin_change());
      for (int i = 0; i < c.count; ++i) {
        if (c.marked(i)) {
          ASSERT_TRUE(db.go_to_record(i + 1) && db.mark_deleted());
        }
      }
      ASSERT_TRUE(db.commit_change());
      ASSERT_TRUE(db.pack_table());
      const size_t rs = static_cast<size_t>(i32(before, 24));
      const size_t data = kDescriptorsOffset + 8 * kDescriptorSize;
      std::string want = before.substr(0, data);
      int32_t kept = 0;
      for (int i = 0; i < c.count; ++i) {
        if (c.marked(i)) continue;
        want += before.substr(data + static_cast<size_t>(i) * rs, rs);
        ++kept;
      }
      std::memcpy(want.data() + 16, &kept, 4);
      const std::string packed = testing::plain_bytes(path, kPassword);
      ASSERT_EQ(packed.size(), want.size());
      EXPECT_TRUE(packed == want);
      db.close_table();
      EXPECT_TRUE(testing::table_is_sound(path));
    }
  }
}

// A count another program raised past the records the file holds (or a damaged one) fails the
// pack with the read error, before anything is written or any memory sized by it is taken.
TEST_F(ChangeTest, APackOfACountPastTheRecordsChangesNothing) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.go_to_record(2) && db_.mark_deleted());
  for (int32_t count : {4, 1 << 20, 0x7fffffff}) {
    SCOPED_TRACE(count);
    std::string plain = table();
    std::memcpy(plain.data() + 16, &count, 4);
    testing::write_enciphered(table_, plain, kPassword);
    const std::string before = testing::read_file(table_);
    EXPECT_FALSE(db_.pack_table());
    EXPECT_EQ(db_.error(), kReadRecordFailed);
    EXPECT_EQ(testing::read_file(table_), before);
  }
  std::string plain = table();
  const int32_t three = 3;
  std::memcpy(plain.data() + 16, &three, 4);
  testing::write_enciphered(table_, plain, kPassword);
  ASSERT_TRUE(db_.pack_table());
  EXPECT_EQ(db_.record_count(), 2);
}

// Changes after go_to_record with the 64-bit extremes reach the first or last record and
// nothing before the records: with 28-byte records an overflowed position once landed in
// the reserved bytes of the second field descriptor.
TEST_F(ChangeTest, ExtremeRecordNumbersChangeOnlyTheirRecord) {
  std::string error;
  std::string t = dir_.file("small.edb");
  ASSERT_TRUE(create_table(t, {{"a", kText, 20}, {"b", kInteger, 0}}, "", &error)) << error;
  Database db;
  ASSERT_TRUE(db.open_table(t, ""));
  ASSERT_TRUE(db.append_record());
  ASSERT_TRUE(db.append_record());
  constexpr size_t kData = kDescriptorsOffset + 2 * kDescriptorSize;
  const std::string head = testing::read_file(t).substr(0, kData);
  struct Case {
    int64_t n;
    int record;
  } cases[] = {{INT64_MIN, 1}, {INT64_MIN + 1, 1}, {INT64_MAX, 2}, {int64_t{INT32_MAX} + 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_TRUE(db.go_to_record(c.n));
    EXPECT_EQ(db.current_record(), c.record - 1);
    ASSERT_TRUE(db.write_field(2, Value::of_integer(c.n % 1000)));
    const std::string text = "at " + std::to_string(c.n).substr(0, 16);  // 19 of 20 bytes
    ASSERT_TRUE(db.write_field(1, Value::text(text)));
    std::string bytes = testing::read_file(t);
    EXPECT_EQ(bytes.substr(0, kData), head);  // header and descriptors untouched
    EXPECT_EQ(i32(bytes, kData + (c.record - 1) * 28 + 24), c.n % 1000);
    EXPECT_EQ(db.read_field(1).data, text);
    EXPECT_TRUE(testing::table_is_sound(t, ""));
  }
  ASSERT_TRUE(db.go_to_record(INT64_MIN));
  ASSERT_TRUE(db.mark_deleted());
  EXPECT_EQ(i32(testing::read_file(t), kData), -1);
  EXPECT_EQ(testing::read_file(t).substr(0, kData), head);
}

// Another program may leave next_record_id at 0 while the table is open here.
TEST_F(ChangeTest, AppendRepairsAZeroNextId) {
  std::string plain = table();
  int32_t zero = 0;
  std::memcpy(plain.data() + 20, &zero, 4);
  testing::write_enciphered(table_, plain, kPassword);
  ASSERT_TRUE(db_.append_record());
  int32_t id = 0;
  ASSERT_TRUE(db_.read_record_id(&id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(i32(table(), 20), 2);
}

TEST_F(ChangeTest, AppendTakesValuesForTheFirstFields) {
  const Value values[] = {Value::text("name"), Value::text("path"), Value::none(),
                          Value::text("memo"), Value::bytes(pattern(800, 9))};
  ASSERT_TRUE(db_.append_record(values));
  EXPECT_EQ(db_.read_field(1).data, "name");
  EXPECT_EQ(db_.read_field(2).data, "path");
  EXPECT_EQ(db_.read_field(4).data, "memo");
  EXPECT_EQ(db_.read_field(5).data, pattern(800, 9));
  const Value wrong[] = {Value::bytes("x")};
  EXPECT_FALSE(db_.append_record(wrong));
  EXPECT_EQ(db_.error(), kTypeMismatch);
  EXPECT_EQ(db_.record_count(), 1);
}

// Random changes checked against a model of the records, with the integrity check after
// every step; packs run in batches of 148 records here.
TEST_F(ChangeTest, RandomChangesMatchAModel) {
  struct Rec {
    int32_t id;
    bool deleted = false;
    std::map<int, std::string> values;
  };
  std::vector<Rec> model;
  int32_t next_id = 1;
  std::mt19937 rng(42);
  const int fields[] = {kName, kNote, kIcon, kIcon40, kIcon48};
  for (int step = 0; step < 700; ++step) {
    int op = rng() % 100;
    if (model.size() < 5 || op < 15) {
      ASSERT_TRUE(db_.append_record());
      model.push_back({next_id++, false, {}});
    } else if (op < 85) {
      int r = rng() % model.size();
      int f = fields[rng() % 5];
      ASSERT_TRUE(db_.go_to_record(r + 1));
      size_t len = (rng() % 4 == 0) ? 0 : rng() % 3000;
      std::string v = pattern(len, step);
      if (f == kName) {
        v = std::string(len % 300, 'a' + step % 26);
        ASSERT_TRUE(db_.write_field(f, Value::text(v)));
        v = v.substr(0, 260);
      } else if (f == kNote) {
        for (char& c : v) c = static_cast<char>('A' + (static_cast<unsigned char>(c) % 26));
        ASSERT_TRUE(db_.write_field(f, Value::text(v)));
      } else {
        ASSERT_TRUE(db_.write_field(f, Value::bytes(v)));
      }
      model[r].values[f] = v;
    } else if (op < 95) {
      int r = rng() % model.size();
      ASSERT_TRUE(db_.go_to_record(r + 1));
      ASSERT_TRUE(db_.mark_deleted());
      model[r].deleted = true;
    } else {
      ASSERT_TRUE(db_.pack_table());
      std::erase_if(model, [](const Rec& r) { return r.deleted; });
    }
    if (step % 25 != 0 && step != 699) continue;
    ASSERT_TRUE(testing::table_is_sound(table_)) << "after step " << step;
    ASSERT_EQ(db_.record_count(), static_cast<int>(model.size()));
    for (size_t r = 0; r < model.size(); ++r) {
      ASSERT_TRUE(db_.go_to_record(r + 1));
      int32_t id = 0;
      ASSERT_TRUE(db_.read_record_id(&id));
      ASSERT_EQ(id, model[r].deleted ? -model[r].id : model[r].id);
      for (int f : fields) {
        auto it = model[r].values.find(f);
        ASSERT_EQ(db_.read_field(f).data, it == model[r].values.end() ? "" : it->second)
            << "record " << r + 1 << " field " << f << " step " << step;
      }
    }
  }
}

// A damaged header can give records a size larger than one change may hold: an append then
// fails as out of memory and leaves both files as they were, with no journal behind.
TEST(ChangeLimitTest, AnAppendTooLargeToHoldChangesNothing) {
  TempDir dir;
  const std::string table = dir.file("t.edb");
  ASSERT_NO_FATAL_FAILURE(testing::make_tool_table(table, 0));
  std::string plain = testing::plain_bytes(table, kPassword);
  const int32_t huge = 100 << 20;
  std::memcpy(plain.data() + kRecordSizeOffset, &huge, 4);
  testing::write_enciphered(table, plain, kPassword);
  const std::string before = testing::read_file(table);
  const std::string side_before = testing::read_file(dir.file("t.edt"));

  Database db;
  ASSERT_TRUE(db.open_table(table, kPassword));
  EXPECT_FALSE(db.append_record());
  EXPECT_EQ(db.error(), kOutOfMemory);
  db.close_table();
  EXPECT_EQ(testing::read_file(table), before);
  EXPECT_EQ(testing::read_file(dir.file("t.edt")), side_before);
  EXPECT_FALSE(std::filesystem::exists(journal_file_path(table)));
}

// A value's bytes as a function of their position, so a large one need not be held to be
// checked.
char value_byte(int64_t at, int seed) {
  const auto x = static_cast<uint64_t>(at) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(seed);
  return static_cast<char>(x >> 56);
}

// A value handed over a piece at a time; from `fail_at` on it cannot give its bytes.
class PieceSource final : public ValueSource {
 public:
  PieceSource(int64_t size, int seed, int64_t fail_at = -1)
      : size_(size), seed_(seed), fail_at_(fail_at) {}
  int64_t size() const override { return size_; }
  bool read(char* buf, size_t n) override {
    EXPECT_LE(at_ + static_cast<int64_t>(n), size_) << "read past the value's end";
    if (fail_at_ >= 0 && at_ + static_cast<int64_t>(n) > fail_at_) return false;
    for (size_t k = 0; k < n; ++k) buf[k] = value_byte(at_ + static_cast<int64_t>(k), seed_);
    at_ += static_cast<int64_t>(n);
    return true;
  }
  int64_t given() const { return at_; }

 private:
  int64_t size_;
  int seed_;
  int64_t fail_at_;
  int64_t at_ = 0;
};

// Checks a value read a piece at a time against value_byte, holding none of it.
class CheckingSink final : public ValueSink {
 public:
  explicit CheckingSink(int seed) : seed_(seed) {}
  bool write(const char* buf, size_t n) override {
    for (size_t k = 0; k < n; ++k) {
      if (buf[k] != value_byte(at_ + static_cast<int64_t>(k), seed_) && wrong_ < 0) {
        wrong_ = at_ + static_cast<int64_t>(k);
      }
    }
    at_ += static_cast<int64_t>(n);
    return true;
  }
  int64_t size() const { return at_; }
  int64_t first_wrong() const { return wrong_; }

 private:
  int seed_;
  int64_t at_ = 0;
  int64_t wrong_ = -1;
};

constexpr int64_t k64MiB = int64_t{64} << 20;

// Values past 64 MiB, into an empty field (blocks past the side file's end, written through)
// and over a chain as long (blocks reused, held until the commit), handed over whole or a
// piece at a time, read back a block at a time; a fresh value's blocks are exactly the
// format's: 1, 2, ... linked in order, 500 bytes each but the last.
TEST_F(ChangeTest, ValuesPast64MiBRoundTrip) {
  ASSERT_TRUE(db_.append_record());
  const struct {
    int64_t size;
    bool whole;
  } cases[] = {{k64MiB + 1, false}, {k64MiB + 1000, true}, {k64MiB - 499, false}};
  int seed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.whole ? " whole" : " in pieces"));
    ++seed;
    if (c.whole) {
      std::string v(static_cast<size_t>(c.size), '\0');
      for (int64_t k = 0; k < c.size; ++k) v[static_cast<size_t>(k)] = value_byte(k, seed);
      ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(v))) << db_.error();
    } else {
      PieceSource source(c.size, seed);
      ASSERT_TRUE(db_.write_field(kIcon, source)) << db_.error();
    }
    CheckingSink sink(seed);
    ASSERT_TRUE(db_.read_field(kIcon, sink)) << db_.error();
    EXPECT_EQ(sink.size(), c.size);
    EXPECT_EQ(sink.first_wrong(), -1);
    EXPECT_EQ(ref_of(1, kIcon), 1);
  }
  // The last value went over the chain of the one before: the blocks it no longer needs are
  // gone from the end of the file.
  const std::string s = side();
  const int64_t size = cases[2].size, blocks = (size + 499) / 500;
  ASSERT_EQ(static_cast<int64_t>(s.size()), (blocks + 1) * 512);
  EXPECT_EQ(i32(s, 16), blocks + 1);
  EXPECT_EQ(i32(s, 20), 0);
  int64_t wrong = -1;
  for (int64_t n = 1; n <= blocks && wrong < 0; ++n) {
    const size_t at = static_cast<size_t>(n * 512);
    const int64_t used = std::min<int64_t>(500, size - (n - 1) * 500);
    bool ok = i32(s, at) == (n == 1 ? 0 : n - 1) && i32(s, at + 4) == (n == blocks ? 0 : n + 1) &&
              i32(s, at + 8) == used;
    for (int64_t k = 0; k < 500 && ok; ++k) {
      ok = s[at + 12 + static_cast<size_t>(k)] ==
           (k < used ? value_byte((n - 1) * 500 + k, 3) : '\0');
    }
    if (!ok) wrong = n;
  }
  EXPECT_EQ(wrong, -1) << "block " << wrong << " is not the format's";
}

// A memo past 64 MiB is no longer refused either.
TEST_F(ChangeTest, AMemoPast64MiBRoundTrips) {
  ASSERT_TRUE(db_.append_record());
  const std::string text(static_cast<size_t>(k64MiB) + 1, 'm');
  ASSERT_TRUE(db_.write_field(kNote, Value::text(text))) << db_.error();
  EXPECT_EQ(db_.read_field(kNote).data, text);
}

// A value whose source fails part-way leaves both files byte for byte as they were: its
// blocks written through past the side file's end are cut off again, and no journal stays.
TEST_F(ChangeTest, AValueWhoseSourceFailsChangesNothing) {
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(pattern(1200, 1))));
  const std::string table_before = testing::read_file(table_);
  const std::string side_before = testing::read_file(side_);
  const struct {
    int64_t size, fail_at;
  } cases[] = {{int64_t{3} << 20, int64_t{2} << 20}, {int64_t{3} << 20, 0}, {5000, 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " failing at " + std::to_string(c.fail_at));
    PieceSource source(c.size, 9, c.fail_at);
    EXPECT_FALSE(db_.write_field(kIcon, source));
    EXPECT_EQ(db_.error(), kWriteFieldFailed);
    EXPECT_EQ(testing::read_file(table_), table_before);
    EXPECT_EQ(testing::read_file(side_), side_before);
    EXPECT_FALSE(std::filesystem::exists(journal_file_path(table_)));
    EXPECT_EQ(db_.read_field(kIcon).data, pattern(1200, 1));
  }
}

// Values are read a piece at a time from byte-string and memo fields only; a memo's ends at
// its first 0 byte, as read_field cuts it.
TEST_F(ChangeTest, ReadingAPieceAtATime) {
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(std::string("a\0b", 3))));
  ASSERT_TRUE(db_.write_field(kNote, Value::text(std::string(700, 'n'))));
  struct Collect final : ValueSink {
    std::string got;
    bool write(const char* p, size_t n) override {
      got.append(p, n);
      return true;
    }
  };
  const struct {
    int field;
    std::string want;
    int error;
  } cases[] = {{kIcon, std::string("a\0b", 3), 0},
               {kNote, std::string(700, 'n'), 0},
               {kName, "", kTypeMismatch},
               {99, "", kNoSuchField}};
  for (const auto& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field));
    Collect sink;
    EXPECT_EQ(db_.read_field(c.field, sink), c.error == 0);
    EXPECT_EQ(db_.error(), c.error);
    EXPECT_EQ(sink.got, c.want);
  }
}

// A value longer than a side file can hold (its block count is an int32) fails at once,
// before a single file call and without reading the value.
TEST(ChangeLimitTest, AValueLongerThanASideFileHoldsFailsAtOnce) {
  TempDir dir;
  const std::string table = dir.file("t.edb");
  ASSERT_NO_FATAL_FAILURE(testing::make_tool_table(table, 1));
  FaultFileSystem fs(native_file_system());
  Database db(fs);
  ASSERT_TRUE(db.open_table(table, kPassword));
  ASSERT_TRUE(db.go_to_record(1));
  fs.arm(0);  // counts every call from here on
  PieceSource source(kMaxChainBytes + 1, 1);
  EXPECT_FALSE(db.write_field(kIcon, source));
  EXPECT_EQ(db.error(), kWriteFieldFailed);
  EXPECT_EQ(source.given(), 0);
  EXPECT_EQ(fs.calls(), 0);
}

// Inside a change that already holds growth of the side file, a large value's blocks past the
// end cannot go straight to the file: they count against what one change may hold, and past
// it the change fails as out of memory, rather than asking for the value's size in memory.
TEST(ChangeLimitTest, HeldGrowthPastWhatAChangeHoldsFailsAsOutOfMemory) {
  TempDir dir;
  const std::string table = dir.file("t.edb");
  ASSERT_NO_FATAL_FAILURE(testing::make_tool_table(table, 1));
  const std::string before = testing::read_file(table);
  const std::string side_before = testing::read_file(dir.file("t.edt"));
  Database db;
  ASSERT_TRUE(db.open_table(table, kPassword));
  ASSERT_TRUE(db.begin_change());
  const Value values[] = {Value::text("n"), Value::text(""), Value::text(""), Value::text(""),
                          Value::bytes(pattern(3000, 1))};
  ASSERT_TRUE(db.append_record(values)) << db.error();
  PieceSource source(PendingFile::kMaxHeld + (int64_t{8} << 20), 2);
  EXPECT_FALSE(db.write_field(kIcon, source));
  EXPECT_EQ(db.error(), kOutOfMemory);
  EXPECT_FALSE(db.commit_change());
  db.close_table();
  EXPECT_EQ(testing::read_file(table), before);
  EXPECT_EQ(testing::read_file(dir.file("t.edt")), side_before);
}

}  // namespace
}  // namespace storage

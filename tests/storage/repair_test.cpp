// Damaged side files: a chain that loops, a chain with a link out of the file, references
// past the end that another program's length repair left, leaked blocks. Changes refuse to
// make them worse, the check names them, a pack goes on past them, the repair mends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::pattern;

constexpr char kTable[] = "/t.edb", kSide[] = "/t.edt";
constexpr int kName = 1, kIcon = 5;

void put(std::string& b, int64_t at, int32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

class RepairTest : public ::testing::Test {
 protected:
  // Three records, each with a 1200-byte icon: blocks 1-3, 4-6 and 7-9; no free blocks.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(create_table(kTable, testing::tool_fields(), kPassword, &error, disk_)) << error;
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    for (int r = 0; r < 3; ++r) {
      ASSERT_TRUE(db.append_record());
      ASSERT_TRUE(db.write_field(kName, Value::text("tool" + std::to_string(r))));
      ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(1200, r))));
    }
  }

  // Changes the deciphered bytes of a file.
  void mutate(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string b = disk_.bytes(path);
    PageCipher(kPassword, kCipherStart)
        .transform(0, reinterpret_cast<uint8_t*>(b.data()), b.size());
    change(b);
    PageCipher(kPassword, kCipherStart)
        .transform(0, reinterpret_cast<uint8_t*>(b.data()), b.size());
    disk_.add(path, b);
  }
  int64_t ref_at(int record) {
    const int64_t data = kDescriptorsOffset + 8 * kDescriptorSize;
    const int32_t rs = 4 + 4 * 260 + 4 * 4;
    return data + (record - 1) * rs + 4 + 3 * 260 + 4;  // 图标, after three texts and 说明
  }
  std::vector<std::string> problems() { return check_table(disk_, kTable, kPassword); }
  bool repair(RepairReport* report) {
    Database db(disk_);
    EXPECT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    const bool ok = db.repair_table(report);
    EXPECT_TRUE(ok) << db.error();
    return ok;
  }

  MemoryFileSystem disk_;
};

// Block 9's next leads back to block 7: reading fails, writing over it fails and changes
// nothing (it used to succeed, read back empty and leave a block both in a chain and free).
TEST_F(RepairTest, AChainThatLoopsIsNeverWrittenOverAndIsRepaired) {
  mutate(kSide, [](std::string& b) { put(b, 9 * kBlockSize + 4, 7); });
  const std::string table = disk_.bytes(kTable), side = disk_.bytes(kSide);
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(3));
  EXPECT_EQ(db.read_field(kIcon).data, "");
  EXPECT_EQ(db.error(), kSideFileAccess);
  for (size_t len : {4200u, 1400u, 100u}) {
    SCOPED_TRACE(len);
    EXPECT_FALSE(db.write_field(kIcon, Value::bytes(pattern(len, 9))));
    EXPECT_EQ(db.error(), kSideFileAccess);
    EXPECT_TRUE(disk_.bytes(kTable) == table);
    EXPECT_TRUE(disk_.bytes(kSide) == side);
    EXPECT_FALSE(disk_.files.count(journal_file_path(kTable)));
  }
  db.close_table();
  auto found = problems();
  ASSERT_FALSE(found.empty());
  EXPECT_NE(found[0].find("record 3 field 5"), std::string::npos) << found[0];
  RepairReport report;
  ASSERT_TRUE(repair(&report));
  ASSERT_EQ(report.lost.size(), 1u);
  EXPECT_EQ(report.lost[0].record, 3);
  EXPECT_EQ(report.blocks_cut, 3);  // its blocks were the last ones
  EXPECT_TRUE(problems().empty()) << problems()[0];
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(3));
  EXPECT_TRUE(db.write_field(kIcon, Value::bytes(pattern(4200, 9)))) << db.error();
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(1200, 0));
}

// A marked record whose chain has a link out of the file is removed by the pack all the same
// (its blocks leak, for edb repair); the pack reports the broken chain.
TEST_F(RepairTest, APackRemovesARecordWithABrokenChain) {
  mutate(kSide, [](std::string& b) { put(b, 5 * kBlockSize + 4, 77777); });
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.mark_deleted());
  EXPECT_FALSE(db.pack_table());
  EXPECT_EQ(db.error(), kSideFileAccess);
  ASSERT_EQ(db.record_count(), 2);
  for (int r : {1, 2}) {
    ASSERT_TRUE(db.go_to_record(r));
    EXPECT_EQ(db.read_field(kName).data, "tool" + std::to_string(r == 1 ? 0 : 2));
    EXPECT_TRUE(db.read_field(kIcon).data == pattern(1200, r == 1 ? 0 : 2));
  }
  db.close_table();
  for (const std::string& p : problems()) EXPECT_NE(p.find("leaked"), std::string::npos) << p;
  RepairReport report;
  ASSERT_TRUE(repair(&report));
  EXPECT_TRUE(report.lost.empty());
  EXPECT_EQ(report.blocks_freed, 3);
  EXPECT_TRUE(problems().empty()) << problems()[0];
}

// Another program cut the side file after block 7 and lowered block_count to match, as the
// format's own length repair does: record 3's chain now runs past the end. No change hands
// the block past the end to another value; the check names the chain; the repair empties it.
TEST_F(RepairTest, ReferencesPastTheEndAreNeverReusedAndAreCleared) {
  mutate(kSide, [](std::string& b) {
    b.resize(8 * kBlockSize);
    put(b, 16, 8);
  });
  const std::string table = disk_.bytes(kTable), side = disk_.bytes(kSide);
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_FALSE(db.write_field(kIcon, Value::bytes(pattern(3000, 5))));  // needs new blocks
  EXPECT_EQ(db.error(), kSideFileDamaged);
  EXPECT_TRUE(disk_.bytes(kTable) == table);
  EXPECT_TRUE(disk_.bytes(kSide) == side);
  EXPECT_TRUE(db.write_field(kIcon, Value::bytes(pattern(900, 5))));  // within its own blocks
  db.close_table();
  const auto found = problems();
  ASSERT_FALSE(found.empty());
  EXPECT_NE(found[0].find("record 3 field 5: block 8 outside the side file"), std::string::npos)
      << found[0];
  RepairReport report;
  ASSERT_TRUE(repair(&report));
  ASSERT_EQ(report.lost.size(), 1u);
  EXPECT_EQ(report.lost[0].record, 3);
  EXPECT_TRUE(problems().empty()) << problems()[0];
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_TRUE(db.write_field(kIcon, Value::bytes(pattern(3000, 5)))) << db.error();
  ASSERT_TRUE(db.go_to_record(2));
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(1200, 1));
  ASSERT_TRUE(db.go_to_record(3));
  EXPECT_EQ(db.read_field(kIcon).data, "");
}

// Blocks no chain holds (what a change cut off by a crash may leave once another program
// moved on) go back to the free list; a second repair finds nothing to do.
TEST_F(RepairTest, LeakedBlocksGoBackToTheFreeList) {
  mutate(kTable, [&](std::string& b) { put(b, ref_at(2), 0); });  // blocks 4-6 leak
  const auto found = problems();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].find("leaked"), std::string::npos);
  RepairReport report;
  ASSERT_TRUE(repair(&report));
  EXPECT_EQ(report.blocks_freed, 3);
  EXPECT_EQ(report.blocks_cut, 0);
  EXPECT_TRUE(problems().empty()) << problems()[0];
  const std::string side = disk_.bytes(kSide);
  ASSERT_TRUE(repair(&report));
  EXPECT_FALSE(report.changed());
  EXPECT_TRUE(disk_.bytes(kSide) == side);
  // The freed blocks are taken before the file grows.
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(1400, 3))));
  db.close_table();
  EXPECT_EQ(disk_.bytes(kSide).size(), side.size());
  EXPECT_TRUE(problems().empty());
}

// A change goes on from the chain map the last change of the same program kept, while the side
// file's header stands as that change left it. Another program may meanwhile have moved blocks
// between the free list and a chain, leaving the header as it was: a block the kept map
// calls held but the free list offers is judged on the chains as they are, so the change
// writes what a program reading every chain afresh writes.
TEST_F(RepairTest, AKeptChainMapBehindAnotherProgramsChangeWritesAsAFreshOne) {
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  // Record 1 takes block 10; record 2 frees 5 and 6: the free list is 5, 6.
  ASSERT_TRUE(db.begin_change());
  ASSERT_TRUE(db.go_to_record(1));
  ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(1700, 1))));
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(400, 2))));
  ASSERT_TRUE(db.commit_change()) << db.error();
  ASSERT_TRUE(problems().empty()) << problems()[0];

  // Another program: record 3's chain 7, 8, 9 becomes 7, 8, 6 and the free list 5, 9; the
  // side file's header stays as it was. Written into the files the open table reads.
  std::string side = disk_.bytes(kSide);
  PageCipher(kPassword, kCipherStart)
      .transform(0, reinterpret_cast<uint8_t*>(side.data()), side.size());
  const std::string header_before = side.substr(0, kSideHeaderSize);
  auto head = [&](int block, int32_t prev, int32_t next, int32_t used) {
    put(side, block * kBlockSize, prev);
    put(side, block * kBlockSize + 4, next);
    put(side, block * kBlockSize + 8, used);
  };
  head(8, 7, 6, kBlockData);
  head(6, 8, 0, kBlockData);
  head(5, 0, 9, 0);
  head(9, 5, 0, 0);
  std::fill_n(side.begin() + 9 * kBlockSize + kBlockHeaderSize, kBlockData, '\0');
  ASSERT_EQ(side.substr(0, kSideHeaderSize), header_before);
  PageCipher(kPassword, kCipherStart)
      .transform(0, reinterpret_cast<uint8_t*>(side.data()), side.size());
  *disk_.files[kSide] = side;
  ASSERT_TRUE(problems().empty()) << problems()[0];

  // Record 1 grows by two blocks: 5, then 9, which the kept map still has in record 3's chain.
  const testing::Files before = testing::files_of(disk_);
  auto grow = [](Database& d) {
    return d.begin_change() && d.go_to_record(1) &&
           d.write_field(kIcon, Value::bytes(pattern(2700, 3))) && d.commit_change();
  };
  ASSERT_TRUE(grow(db)) << db.error();
  MemoryFileSystem fresh_disk;
  testing::put_files(before, &fresh_disk);
  Database fresh(fresh_disk);
  ASSERT_TRUE(fresh.open_table(kTable, kPassword));
  ASSERT_TRUE(grow(fresh)) << fresh.error();
  db.close_table();
  fresh.close_table();
  EXPECT_TRUE(testing::files_of(disk_) == testing::files_of(fresh_disk));
  EXPECT_TRUE(problems().empty()) << problems()[0];
}

}  // namespace
}  // namespace storage

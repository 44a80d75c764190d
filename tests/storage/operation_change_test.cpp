// A change of several operations (Database::begin_change): it leaves exactly the bytes of its
// operations run one after another, with one set of syncs; it sees its own writes, shows
// nothing to other opens before it commits, and a failure anywhere leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "storage/error.h"
#include "storage/filename.h"
#include "storage/testing/fault_file.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::pattern;

constexpr char kTable[] = "/t.edb";
constexpr int kName = 1, kPath = 2, kNote = 4, kIcon = 5, kIcon48 = 8;

using testing::Files;
using testing::files_of;
using testing::put_files;

// A user's action as the operations it is made of.
using Action = std::function<bool(Database&)>;

bool add_tool(Database& db) {
  if (!db.append_record()) return false;
  const Value values[] = {Value::text("new tool"),
                          Value::text("Tools\\new.exe"),
                          Value::text("Tools"),
                          Value::text(std::string(700, 'n')),
                          Value::bytes(pattern(1300, 41)),
                          Value::text("new tool"),
                          Value::bytes(pattern(2100, 42)),
                          Value::bytes(pattern(3000, 43))};
  for (int f = 1; f <= 8; ++f) {
    if (!db.write_field(f, values[f - 1])) return false;
  }
  return true;
}

// Exchanges records a and b field by field, as a move does.
bool exchange(Database& db, int a, int b) {
  Value va[8], vb[8];
  for (int f = 1; f <= 8; ++f) {
    if (!db.go_to_record(a)) return false;
    va[f - 1] = db.read_field(f);
    if (db.error() != 0 || !db.go_to_record(b)) return false;
    vb[f - 1] = db.read_field(f);
    if (db.error() != 0) return false;
  }
  for (int f = 1; f <= 8; ++f) {
    if (!db.go_to_record(a) || !db.write_field(f, vb[f - 1])) return false;
    if (!db.go_to_record(b) || !db.write_field(f, va[f - 1])) return false;
  }
  return true;
}

const std::pair<const char*, Action> kActions[] = {
    {"add", add_tool},
    {"move", [](Database& db) { return exchange(db, 2, 5); }},
    {"delete",
     [](Database& db) { return db.go_to_record(3) && db.mark_deleted() && db.pack_table(); }},
    {"save",
     [](Database& db) {
       return db.go_to_record(2) && db.write_field(kName, Value::text("renamed")) &&
              db.write_field(kNote, Value::text(std::string(900, 's'))) &&
              db.write_field(kIcon, Value::bytes(pattern(4200, 7))) &&
              db.write_field(kIcon48, Value::bytes(""));
     }},
    // Blocks freed by one value and taken by the next, then taken, freed and taken again: each
    // value of the change must know which blocks the ones before it took and gave back.
    {"values trading blocks",
     [](Database& db) {
       return db.go_to_record(4) && db.write_field(kIcon, Value::bytes(pattern(5000, 9))) &&
              db.go_to_record(1) && db.write_field(kIcon, Value::bytes("")) && db.go_to_record(3) &&
              db.write_field(kIcon48, Value::bytes(pattern(1200, 11))) && db.go_to_record(7) &&
              db.write_field(kIcon48, Value::bytes(pattern(6000, 10))) && db.go_to_record(6) &&
              db.write_field(kNote, Value::text(std::string(3000, 'g'))) &&
              db.write_field(kNote, Value::text("short"));
     }},
};

bool in_one_change(Database& db, const Action& action) {
  if (!db.begin_change()) return false;
  if (!action(db)) {
    db.abandon_change();
    return false;
  }
  return db.commit_change();
}

class OperationChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(base_, kTable, 8, false));
    before_ = files_of(base_);
  }

  // Runs `action` on the sample table, in one change or call by call; the files it leaves, and
  // in *syncs how many file and folder syncs it asked for.
  Files run(const Action& action, bool one_change, int64_t* syncs = nullptr) {
    MemoryFileSystem disk;
    put_files(before_, &disk);
    FaultFileSystem counting(disk);
    counting.arm(0, FaultFileSystem::kSync | FaultFileSystem::kSyncFolder);
    {
      Database db(counting);
      EXPECT_TRUE(db.open_table(kTable, kPassword)) << db.error();
      EXPECT_TRUE(one_change ? in_one_change(db, action) : action(db)) << db.error();
    }
    if (syncs) *syncs = counting.calls();
    return files_of(disk);
  }

  MemoryFileSystem base_;
  Files before_;
};

TEST_F(OperationChangeTest, LeavesTheBytesOfItsOperationsOneAfterAnotherWithOneSetOfSyncs) {
  for (const auto& [name, action] : kActions) {
    SCOPED_TRACE(name);
    int64_t single_syncs = 0, change_syncs = 0;
    const Files single = run(action, false, &single_syncs);
    const Files together = run(action, true, &change_syncs);
    EXPECT_NE(single, before_);
    EXPECT_TRUE(single == together) << "the change left other bytes";
    // The journal, its folder, the table file and the side file.
    EXPECT_LE(change_syncs, 4);
    EXPECT_GT(single_syncs, change_syncs);
  }
}

// One failing file call at every point of each action: it either completes or leaves both
// files byte-identical.
TEST_F(OperationChangeTest, AFailedCallAnywhereLeavesTheTableAsItWas) {
  for (const auto& [name, action] : kActions) {
    SCOPED_TRACE(name);
    const Files after = run(action, true);
    for (int64_t k = 1;; ++k) {
      MemoryFileSystem disk;
      put_files(before_, &disk);
      FaultFileSystem faulty(disk);
      bool ok = false;
      {
        Database db(faulty);
        ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
        faulty.arm(k);
        ok = in_one_change(db, action);
      }
      Files got = files_of(disk);
      got.erase(journal_file_path(kTable));  // an empty one a failed removal leaves is harmless
      Files want = ok ? after : before_;
      want.erase(journal_file_path(kTable));
      std::string differ;
      for (const auto& [path, bytes] : got) {
        if (!want.count(path) || want.at(path) != bytes) differ += " " + path;
      }
      ASSERT_TRUE(got == want) << "call " << k << (ok ? ": done, but not whole" : ": left a part")
                               << differ;
      if (!faulty.fired()) break;
    }
  }
}

TEST_F(OperationChangeTest, SeesItsOwnWritesAndShowsNothingToAnotherOpenBeforeItCommits) {
  Database db(base_), other(base_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(other.open_table(kTable, kPassword));
  ASSERT_TRUE(db.begin_change());
  ASSERT_TRUE(add_tool(db));
  EXPECT_EQ(db.record_count(), 9);
  EXPECT_EQ(db.read_field(kPath).data, "Tools\\new.exe");
  EXPECT_TRUE(files_of(base_) == before_);
  // The append's header lock is held until the commit: the other open can neither count nor
  // append meanwhile.
  EXPECT_EQ(other.record_count(), 0);
  EXPECT_EQ(other.error(), kLockViolation);
  EXPECT_FALSE(other.append_record());
  ASSERT_TRUE(db.commit_change()) << db.error();
  EXPECT_EQ(other.record_count(), 9);
  ASSERT_TRUE(other.go_to_record(9));
  EXPECT_EQ(other.read_field(kIcon48).data, pattern(3000, 43));
  EXPECT_TRUE(other.append_record()) << "the locks were given back";
}

TEST_F(OperationChangeTest, AFailingOperationAbandonsTheWholeChange) {
  Database db(base_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(4));
  ASSERT_TRUE(db.begin_change());
  ASSERT_TRUE(db.append_record());
  ASSERT_TRUE(db.write_field(kName, Value::text("half")));
  EXPECT_FALSE(db.write_field(kIcon, Value::text("not bytes")));
  EXPECT_EQ(db.error(), kTypeMismatch);
  // Nothing after it may write alone, and the commit says what stopped the change.
  EXPECT_FALSE(db.write_field(kPath, Value::text("x")));
  EXPECT_EQ(db.error(), kTypeMismatch);
  EXPECT_FALSE(db.commit_change());
  EXPECT_EQ(db.error(), kTypeMismatch);
  EXPECT_TRUE(files_of(base_) == before_);
  EXPECT_EQ(db.current_record(), 3) << "the current record is given back";
  EXPECT_EQ(db.record_count(), 8);
  // The next change starts afresh.
  ASSERT_TRUE(in_one_change(db, add_tool)) << db.error();
  EXPECT_EQ(db.record_count(), 9);
}

TEST_F(OperationChangeTest, MisuseFailsWithoutWriting) {
  Database db(base_);
  EXPECT_FALSE(db.begin_change());
  EXPECT_EQ(db.error(), kNoCurrentTable);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  EXPECT_FALSE(db.commit_change()) << "no change was begun";
  ASSERT_TRUE(db.begin_change());
  EXPECT_FALSE(db.begin_change()) << "one at a time";
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.mark_deleted());
  ASSERT_TRUE(db.pack_table());
  // A pack's tail is written at the commit from the table as it then stands: nothing after it.
  EXPECT_FALSE(db.write_field(kName, Value::text("after the pack")));
  EXPECT_FALSE(db.commit_change());
  EXPECT_TRUE(files_of(base_) == before_);
  // Closing the table abandons an open change.
  ASSERT_TRUE(db.begin_change());
  ASSERT_TRUE(db.append_record());
  db.close_table();
  EXPECT_FALSE(db.in_change());
  EXPECT_TRUE(files_of(base_) == before_);
}

}  // namespace
}  // namespace storage

// A table's files copied out while another process keeps changing it, and copied back in as
// one change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "storage/check.h"
#include "storage/error.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::TempDir;

constexpr int kName = 1, kIcon = 5;

// Every copy taken while another process appends, rewrites values of every size and packs
// is a table that checks clean.
TEST(TableFilesTest, CopiesTakenWhileAnotherProcessWritesAreSound) {
  TempDir dir;
  const std::string table = dir.file("t.edb");
  testing::make_sample_tools(native_file_system(), table, 300, true);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(go[1]);
    Database db;
    for (int i = 0; !db.open_table(table, kPassword); ++i) {
      if (i == 1000) _exit(100);
      usleep(1000);
    }
    fcntl(go[0], F_SETFL, O_NONBLOCK);
    char c;
    // Writes until the test closes the pipe (a read then returns 0 rather than failing).
    for (int i = 0; read(go[0], &c, 1) != 0; ++i) {
      usleep(300);  // leaves the table free now and then
      const int r = 1 + (i * 37) % 250;
      if (i % 7 == 0) {
        db.append_record();
      } else if (i % 11 == 0) {
        db.go_to_record(r) && db.mark_deleted() && db.pack_table();
      } else {
        db.go_to_record(r) &&
            db.write_field(kIcon, Value::bytes(testing::pattern((i * 997) % 5000, i)));
        db.write_field(kName, Value::text("w" + std::to_string(i)));
      }
    }
    _exit(0);
  }
  close(go[0]);
  set_lock_wait_ms(5000);
  Database db;
  ASSERT_TRUE(db.open_table(table, kPassword)) << db.error();
  int copies = 0;
  usleep(20000);  // the writer is under way
  for (int i = 0; i < 15; ++i) {
    const std::string to = dir.file("copy" + std::to_string(i) + ".edb");
    const std::string side = dir.file("copy" + std::to_string(i) + ".edt");
    if (!db.copy_table_files(to, side)) {
      EXPECT_TRUE(is_lock_conflict(db.error())) << db.error();
      continue;
    }
    ++copies;
    const auto found = check_table(native_file_system(), to, kPassword);
    EXPECT_TRUE(found.empty()) << "copy " << i << ": " << found.front();
    usleep(2000);
  }
  set_lock_wait_ms(0);
  close(go[1]);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(copies, 5);
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_sample_tools(native_file_system(), table_, 5, false);
    ASSERT_TRUE(db_.open_table(table_, kPassword));
    ASSERT_TRUE(db_.copy_table_files(dir_.file("b.edb"), dir_.file("b.edt")));
  }
  TempDir dir_;
  std::string table_ = dir_.file("t.edb");
  std::string side_ = dir_.file("t.edt");
  Database db_;
};

TEST_F(ReplaceTest, PutsTheCopyBackByteForByte) {
  // Changes of every kind since the copy: a value, a longer value, an append, a pack.
  ASSERT_TRUE(db_.go_to_record(2) && db_.write_field(kName, Value::text("renamed")));
  ASSERT_TRUE(db_.write_field(kIcon, Value::bytes(testing::pattern(9000, 3))));
  ASSERT_TRUE(db_.append_record());
  ASSERT_TRUE(db_.go_to_record(1) && db_.mark_deleted() && db_.pack_table());
  ASSERT_NE(testing::read_file(table_), testing::read_file(dir_.file("b.edb")));

  ASSERT_TRUE(db_.replace_table_files(dir_.file("b.edb"), dir_.file("b.edt"))) << db_.error();
  EXPECT_FALSE(db_.has_current_table());  // closed: its fields may be others now
  EXPECT_EQ(testing::read_file(table_), testing::read_file(dir_.file("b.edb")));
  EXPECT_EQ(testing::read_file(side_), testing::read_file(dir_.file("b.edt")));
  ASSERT_TRUE(db_.open_table(table_, kPassword));
  EXPECT_EQ(db_.record_count(), 5);
}

TEST_F(ReplaceTest, RefusesWithoutWritingAnything) {
  ASSERT_TRUE(db_.go_to_record(2) && db_.write_field(kName, Value::text("renamed")));
  const std::string before = testing::read_file(table_);
  struct Case {
    const char* what;
    std::string table_from, side_from;
    int error;
  } cases[] = {
      {"no side file for a table with one", dir_.file("b.edb"), "", kSideFileUnreadable},
      {"a missing copy", dir_.file("none.edb"), dir_.file("b.edt"), kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(db_.replace_table_files(c.table_from, c.side_from)) << c.what;
    EXPECT_EQ(db_.error(), c.error) << c.what;
    EXPECT_TRUE(db_.has_current_table()) << c.what;
    EXPECT_EQ(testing::read_file(table_), before) << c.what;
  }
  ASSERT_TRUE(db_.begin_change());
  EXPECT_FALSE(db_.copy_table_files(dir_.file("c.edb"), dir_.file("c.edt")));
  EXPECT_FALSE(db_.replace_table_files(dir_.file("b.edb"), dir_.file("b.edt")));
  db_.abandon_change();
}

}  // namespace
}  // namespace storage

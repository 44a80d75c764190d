// The history's steps made of several changes and tables, as a move to another category or a
// batch add records them, on real protected tables in memory.
#include "editing/history.h"

#include <gtest/gtest.h>

#include "host_text.h"
#include "storage/create.h"
#include "storage/testing/memory_file.h"

namespace editing {
namespace {

std::vector<storage::NewField> eight_fields() {
  return host_table_fields(
      kToolFieldCount,
      {{ToolField::name, 60}, {ToolField::description, 200}, {ToolField::display_name, 80}});
}

ToolRecord tool(std::string_view name) {
  ToolRecord t;
  t.name = G(name);
  t.path = G(std::string("D:\\") + std::string(name) + ".exe");
  t.directory = "D:\\";
  t.icon48 = std::string(2000, 'i');
  t.display_name = t.name;
  return t;
}

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {"/a.edb", "/b.edb"}) {
      std::string error;
      ASSERT_TRUE(storage::create_table(path, eight_fields(), kTablePassword, &error, disk));
    }
    table.set_recorder(&history);
  }
  std::vector<ToolRecord> all(const char* path) {
    EXPECT_EQ(table.open(path), OpenResult::opened);
    std::vector<ToolRecord> tools;
    EXPECT_TRUE(table.read_all(&tools));
    return tools;
  }
  ToolRef ref(int64_t record) {
    ToolRecord t;
    ToolRef r;
    EXPECT_TRUE(table.read(record, &t, &r));
    return r;
  }

  storage::MemoryFileSystem disk;
  storage::Database db{disk};
  ToolTable table{db};
  History history{disk};
};

// A move to another category: added in the target, then removed from the source. Undone, the
// source gets it back before the target loses it.
TEST_F(HistoryTest, AGroupAcrossTwoTablesIsOneStep) {
  ASSERT_EQ(table.open("/a.edb"), OpenResult::opened);
  for (const char* n : {"甲", "乙"})
    ASSERT_EQ(table.add(tool(n), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table.open("/b.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("丙"), AddMode::as_stored), AddResult::added);
  const std::vector<ToolRecord> a = all("/a.edb"), b = all("/b.edb");

  history.begin_group("移动");
  ASSERT_EQ(table.open("/b.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("甲"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table.open("/a.edb"), OpenResult::opened);
  ASSERT_EQ(table.remove(ref(1)), RemoveResult::removed);
  history.end_group();
  table.close();
  ASSERT_NE(history.next_undo(), nullptr);
  EXPECT_EQ(history.next_undo()->caption(), "移动“甲”");
  const std::vector<ToolRecord> a2 = all("/a.edb"), b2 = all("/b.edb");
  table.close();

  // Undone in reverse: the source gets the tool back, then the target loses it.
  EXPECT_EQ(history.undo().outcome, StepResult::Outcome::done);
  EXPECT_TRUE(all("/a.edb") == a);
  EXPECT_TRUE(all("/b.edb") == b);
  table.close();
  EXPECT_EQ(history.redo().outcome, StepResult::Outcome::done);
  EXPECT_TRUE(all("/a.edb") == a2);
  EXPECT_TRUE(all("/b.edb") == b2);
}

TEST_F(HistoryTest, ABatchIsOneStepAndNestedGroupsJoinTheOuterOne) {
  ASSERT_EQ(table.open("/a.edb"), OpenResult::opened);
  history.begin_group("添加");
  for (const char* n : {"甲", "乙"})
    ASSERT_EQ(table.add(tool(n), AddMode::as_stored), AddResult::added);
  history.begin_group("内部");
  ASSERT_EQ(table.add(tool("丙"), AddMode::as_stored), AddResult::added);
  history.end_group();
  EXPECT_FALSE(history.can_undo());
  history.end_group();
  table.close();
  ASSERT_TRUE(history.can_undo());
  EXPECT_EQ(history.next_undo()->caption(), "添加 3 个工具");
  const StepResult undone = history.undo();
  EXPECT_EQ(undone.outcome, StepResult::Outcome::done) << undone.error;
  EXPECT_TRUE(all("/a.edb").empty());
  EXPECT_FALSE(history.can_undo());
  EXPECT_EQ(history.undo().outcome, StepResult::Outcome::nothing);
}

// 撤销本次全部修改's part: one table's steps taken from the middle of the undo list, newest
// first, the other table's left where they are, in order; the steps taken are redone oldest
// first.
TEST_F(HistoryTest, OneTablesStepsAreTakenBackAndTheOthersStay) {
  ASSERT_EQ(table.open("/a.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("甲"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table.open("/b.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("乙"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table.open("/a.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("丙"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table.open("/b.edb"), OpenResult::opened);
  ASSERT_EQ(table.add(tool("丁"), AddMode::as_stored), AddResult::added);
  table.close();
  const std::vector<ToolRecord> a = all("/a.edb");
  table.close();

  ASSERT_EQ(history.steps_of("/a.edb").size(), 2u);
  EXPECT_EQ(history.steps_of("/a.edb")[0]->caption(), "添加“丙”");
  const TableUndo r = history.undo_table("/a.edb");
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(r.taken, 2u);
  EXPECT_TRUE(r.missed.empty());
  EXPECT_TRUE(all("/a.edb").empty());
  EXPECT_EQ(all("/b.edb").size(), 2u);
  table.close();
  EXPECT_FALSE(history.can_undo_table("/a.edb"));
  ASSERT_TRUE(history.can_undo());
  EXPECT_EQ(history.next_undo()->caption(), "添加“丁”");
  EXPECT_EQ(history.next_redo()->caption(), "添加“甲”");
  EXPECT_EQ(history.redo().outcome, StepResult::Outcome::done);
  EXPECT_EQ(history.redo().outcome, StepResult::Outcome::done);
  EXPECT_TRUE(all("/a.edb") == a);
  table.close();
  EXPECT_EQ(history.next_undo()->caption(), "添加“丙”");
}

}  // namespace
}  // namespace editing

// Another program (the host) changing the open table while the window shows it: a change
// made on what the window showed never lands on another tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "panels_fixture.h"
#include "storage/filename.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

constexpr const char* kList = "超级列表框1";
constexpr const char* kMoved =
    "这个工具已被其他程序（例如工具箱本身）改动或移动，未做任何更改。列表已重新读取，"
    "请核对后再试。";

class OutsideChangeTest : public PanelsTest {
 protected:
  // What the host does to CPU工具 through its own connection.
  void host_deletes(int record) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.mark_deleted());
    ASSERT_TRUE(host.pack_table());
  }
  void host_renames(int record, const std::string& name) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk(name))));
  }
  void host_writes(int record, const char* field, const std::string& value) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk(field), storage::Value::text(gbk(value))));
  }
  void host_appends(const std::string& name) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk(name))));
  }
  void tick() { dispatch("时钟1", Event::tick); }
  std::vector<std::string> names() { return window.column(kList, 0); }
};

std::vector<Tool> three() {
  return {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")};
}

// Each action starts on the row of 丙 (record 3) or 乙, the host deletes 甲 and packs in
// between, and the action is refused: the table keeps what the host left, the list shows it,
// and the box says why.
TEST_F(OutsideChangeTest, AChangeOnAToolTheHostMovedChangesNothing) {
  struct Case {
    const char* what;
    int row;
    std::function<void()> before, after;  // around the host's change
  };
  const std::vector<Case> cases = {
      {"save", 2,
       [this] {
         click("修改");
         type("修改_说明", "改过");
       },
       [this] { click("保存修改按钮"); }},
      {"rename", 2,
       [this] {
         click("修改");
         dispatch("标签6", Event::double_clicked);
         type("修改_工具箱内显示的工具名", "新显示名");
       },
       [this] { click("保存修改按钮2"); }},
      {"open the rename panel", 2, [this] { click("修改"); },
       [this] { dispatch("标签6", Event::double_clicked); }},
      {"open the view panel", 2, [] {}, [this] { click("修改"); }},
      {"delete", 2, [] {},
       [this] {
         window.answers = {MessageAnswer::yes};
         click("删除");
       }},
      {"move up", 2, [] {}, [this] { click("上移"); }},
      {"move down", 1, [] {}, [this] { click("下移"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    std::filesystem::remove_all(fs_path(box.dir() + "/List"));
    std::filesystem::create_directory(fs_path(box.dir() + "/List"));
    start_with(three());
    window.select_row(kList, c.row);
    c.before();
    window.messages.clear();
    host_deletes(1);
    c.after();
    EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("乙"), sample_tool("丙")}));
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back().text, kMoved);
    EXPECT_EQ(window.messages.back().icon, MessageIcon::warning);
    EXPECT_FALSE(window.visible("外形框1"));
    EXPECT_EQ(names(), (std::vector<std::string>{"乙", "丙"}));
  }
}

// The tool in place but renamed by the host is another tool too; the window's own changes
// since the list was read pass.
TEST_F(OutsideChangeTest, TheNameAndPathShownAreCheckedAndOwnChangesPass) {
  start_with(three());
  window.select_row(kList, 1);
  click("修改");
  host_renames(2, "别的");
  click("保存修改按钮");
  EXPECT_EQ(window.messages.back().text, kMoved);
  EXPECT_EQ(tools()[1].name, "别的");
  EXPECT_EQ(tools()[1].description, "乙说明");

  window.messages.clear();
  window.select_row(kList, 1);
  click("修改");
  type("修改_说明", "改过");
  click("保存修改按钮");
  window.select_row(kList, 2);
  click("上移");
  window.answers = {MessageAnswer::yes};
  click("删除");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].buttons, view::MessageButtons::yes_no);
  ASSERT_EQ(tools().size(), 2u);
  EXPECT_EQ(tools()[0].name, "甲");
  EXPECT_EQ(tools()[1].name, "别的");
  EXPECT_EQ(tools()[1].description, "改过");
}

TEST_F(OutsideChangeTest, TheListFollowsTheHostOnTheTimerKeepingTheSelectedTool) {
  start_with(three());
  window.select_row(kList, 2);
  const int clears = window.clears;
  tick();
  EXPECT_EQ(window.clears, clears);  // nothing changed: the list is not read again

  host_deletes(1);
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(window.selected_row(kList), 1);
  host_appends("丁");
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "丙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), 1);

  // Not while a panel is open: its save checks its tool itself.
  click("修改");
  host_deletes(1);
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "丙", "丁"}));
  click("取消按钮_查看修改");
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"丙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), 0);

  // Nor while a box waits for the user: the handler that showed it goes on with its rows.
  host_appends("戊");
  std::vector<std::string> during;
  window.on_message = [&](const Shown&) {
    tick();
    during = names();
  };
  click("关于工具");
  EXPECT_EQ(during, (std::vector<std::string>{"丙", "丁"}));
  window.on_message = nullptr;
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"丙", "丁", "戊"}));
}

// Writes in place leave the headers as they were: the list follows them on the timer too.
TEST_F(OutsideChangeTest, TheListFollowsTheHostsWritesInPlace) {
  struct Case {
    const char* what;
    std::function<void()> host;
    int column;  // of the list, on row 1; -1: only read again
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a renamed tool", [this] { host_renames(2, "别的"); }, 0, "别的"},
      {"a changed 说明", [this] { host_writes(2, "说明", "主机改过"); }, 3, "主机改过"},
      {"a tool marked deleted",
       [this] {
         storage::Database host;
         ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
         ASSERT_TRUE(host.go_to_record(3));
         ASSERT_TRUE(host.mark_deleted());
       },
       -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.reset();
    std::filesystem::remove_all(fs_path(box.dir() + "/List"));
    std::filesystem::create_directory(fs_path(box.dir() + "/List"));
    start_with(three());
    window.select_row(kList, 1);
    const int listed = window.clears;
    c.host();
    tick();
    EXPECT_EQ(window.clears, listed + 1);  // read again once, then left alone
    tick();
    EXPECT_EQ(window.clears, listed + 1);
    if (c.column >= 0) {
      EXPECT_EQ(window.column(kList, c.column)[1], c.shown);
    }
    EXPECT_EQ(window.selected_row(kList), 1);
  }
}

// The host holding one tool's record (it is writing or reading it): our first change of another
// tool, whose backup takes no record lock, is neither stopped nor kept waiting by it. (Reading
// the list again afterwards opens the table, whose checks need it whole: that waits and then
// says the table is in use, as any open does while the host holds a record.)
TEST_F(OutsideChangeTest, AHostLockOnAnotherToolStopsNeitherTheBackupNorTheChange) {
#ifdef _WIN32
  // Windows keeps another handle from reading the bytes a lock covers: there the host's record
  // makes the copy's read fail, and the backup names the table in use.
  GTEST_SKIP() << "a Windows lock keeps other handles from reading its bytes";
#endif
  manager.reset();
  std::filesystem::remove_all(fs_path(box.dir() + "/List"));
  std::filesystem::remove_all(fs_path(box.dir() + "/ToolManagerBackups"));
  std::filesystem::create_directory(fs_path(box.dir() + "/List"));
  start_with(three());
  // The host's lock of record 1: the first byte of the records.
  std::unique_ptr<storage::File> host;
  ASSERT_EQ(storage::native_file_system().open(box.table("CPU工具"), storage::OpenMode::read_write,
                                               storage::ShareMode::deny_none, &host),
            0);
  const int64_t record1 = storage::kDescriptorsOffset + 8 * storage::kDescriptorSize;
  ASSERT_EQ(host->lock(record1, 1), 0);
  window.select_row(kList, 1);
  click("修改");
  type("修改_说明", "改过");
  click("保存修改按钮");
  EXPECT_EQ(host->unlock(record1, 1), 0);
  for (const std::string& m : window.message_texts())
    EXPECT_EQ(m, "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。");
  EXPECT_EQ(tools()[1].description, "改过");
  EXPECT_TRUE(shell->backups()->first_of_run(box.table("CPU工具")));
}

// A writer taking blocks for a value holds the side file's header until it is done, as any
// writer that changes the table's extent holds what it changes: our first change, whose backup
// needs those kept still, waits a few seconds for it, then says the table is in use, once.
TEST_F(OutsideChangeTest, AWriterHoldingTheSideFilesHeaderIsWaitedForThenNamedAsInUse) {
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "released after 3 s" : "held");
    manager.reset();
    std::filesystem::remove_all(fs_path(box.dir() + "/List"));
    std::filesystem::remove_all(fs_path(box.dir() + "/ToolManagerBackups"));
    std::filesystem::create_directory(fs_path(box.dir() + "/List"));
    start_with(three());
    std::unique_ptr<storage::File> host;
    ASSERT_EQ(storage::native_file_system().open(storage::side_file_path(box.table("CPU工具")),
                                                 storage::OpenMode::read_write,
                                                 storage::ShareMode::deny_none, &host),
              0);
    ASSERT_EQ(host->lock(0, 1), 0);  // the side file's header
    window.select_row(kList, 1);
    click("修改");
    type("修改_说明", "改过");
    bool held = true;
    const uint32_t start = faults.tick_count();
    faults.before_call = [&](storage::FaultFileSystem::Kind, int64_t, int64_t) {
      if (released && held && faults.tick_count() - start >= 3000) held = host->unlock(0, 1) != 0;
    };
    click("保存修改按钮");
    faults.before_call = nullptr;
    if (held) {
      EXPECT_EQ(host->unlock(0, 1), 0);
    }
    if (released) {
      EXPECT_TRUE(window.messages.empty()) << window.message_texts().front();
      EXPECT_EQ(tools()[1].description, "改过");
      continue;
    }
    EXPECT_EQ(tools(), three());
    EXPECT_EQ(
        window.message_texts(),
        std::vector<std::string>{
            "修改前的备份失败，未做任何更改。\r\n这个分类的数据库正被其他程序（例如工具箱本身）"
            "使用，等了几秒仍未用完，请稍后再试。"});
  }
}

}  // namespace
}  // namespace app_test

// The window's backups through the fake window: one taken before this run's first change of a
// category, a failed one stopping the change, and 撤销本次全部修改 putting the category back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell.h"
#include "fake_window.h"
#include "toolbox_fixture.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

constexpr const char* kList = "超级列表框1";

class BackupCommandsTest : public ::testing::Test {
 protected:
  void start() {
    box.create("CPU工具", {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")});
    box.create("主板工具", {sample_tool("子")});
    shell = std::make_unique<app::Shell>(window, db, app::ShellOptions{box.dir(), box.dir()});
    ASSERT_FALSE(shell->start().has_value());
    window.messages.clear();
  }
  void run(const char* item) { ASSERT_TRUE(shell->events().dispatch(item, Event::clicked)); }
  void delete_row(int row) {
    window.select_row(kList, row);
    window.answers.push_back(MessageAnswer::yes);
    run("删除");
  }
  size_t backups_of(const std::string& base) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(
             fs_path(box.dir() + "/ToolManagerBackups/" + base), ec))
      n += e.path().extension() == ".EDB";
    return n;
  }

  Toolbox box;
  FakeWindow window;
  storage::Database db;
  std::unique_ptr<app::Shell> shell;
};

TEST_F(BackupCommandsTest, UndoingTheRunPutsTheCategoryBackAfterANamedQuestion) {
  start();
  const std::vector<Tool> before = box.read("CPU工具");
  // Greyed, and refused, while this run changed nothing in the category.
  EXPECT_FALSE(window.menu_enabled("撤销本次全部修改"));
  run("撤销本次全部修改");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "本次运行没有修改过“CPU工具”，没有可撤销的修改。");
  EXPECT_EQ(backups_of("CPU工具"), 0u);

  delete_row(0);
  EXPECT_TRUE(window.menu_enabled("撤销本次全部修改"));
  window.select_row(kList, 1);
  run("上移");
  EXPECT_EQ(backups_of("CPU工具"), 1u);  // once for the run, not once per change
  const std::vector<Tool> changed = box.read("CPU工具");
  ASSERT_NE(changed, before);

  // No, the default, keeps the changes.
  window.messages.clear();
  window.answers.push_back(MessageAnswer::no);
  run("撤销本次全部修改");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].text.find("“CPU工具”"), std::string::npos);
  EXPECT_EQ(window.messages[0].preferred, MessageAnswer::no);
  EXPECT_EQ(box.read("CPU工具"), changed);

  window.messages.clear();
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  EXPECT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(box.read("CPU工具"), before);
  EXPECT_EQ(window.column(kList, 0), (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_EQ(backups_of("CPU工具"), 2u);  // what it replaced is kept as well
  EXPECT_EQ(backups_of("主板工具"), 0u);

  // Other categories have their own first backup.
  run("主板工具");
  EXPECT_FALSE(window.menu_enabled("撤销本次全部修改"));
  delete_row(0);
  EXPECT_TRUE(window.menu_enabled("撤销本次全部修改"));
  run("CPU工具");
  EXPECT_TRUE(window.menu_enabled("撤销本次全部修改"));
  EXPECT_EQ(backups_of("主板工具"), 1u);
}

TEST_F(BackupCommandsTest, ABackupThatCannotBeTakenStopsTheChangeWithAMessage) {
  start();
  std::ofstream(fs_path(box.dir() + "/ToolManagerBackups")) << "in the way";
  const std::vector<Tool> before = box.read("CPU工具");
  delete_row(1);
  EXPECT_EQ(box.read("CPU工具"), before);
  ASSERT_GE(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text.rfind("修改前的备份失败，未做任何更改。", 0), 0u)
      << window.messages[1].text;
  EXPECT_EQ(window.messages[1].icon, MessageIcon::error);
}

}  // namespace
}  // namespace app_test

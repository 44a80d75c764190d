// Keeping many tools: a drop of several files or a folder added at once, tools moved and copied
// between categories, and tools whose program is missing shown and relinked, through the fake
// window on real tables and files.
#include <gtest/gtest.h>

#include <filesystem>

#include "editing/messages.h"
#include "panels_fixture.h"

namespace app_test {
namespace {

using view::MessageAnswer;

constexpr const char* kList = "超级列表框1";

using ManyToolsTest = PanelsTest;

Tool with_path(Tool t, const std::string& path) {
  t.path = path;
  return t;
}

TEST_F(ManyToolsTest, ADropOfSeveralFilesAddsEachProgramOnceAndSaysWhatItSkipped) {
  // Present already: the same 路径 in other letter case.
  start_with({with_path(sample_tool("甲"), "岚澄工具箱目录\\Tools\\JIA.exe")});
  const std::string folder = box.dir() + "/Tools";
  write_file(folder, "jia.EXE", "MZ");
  write_file(folder, "乙.exe", "MZ");
  write_file(folder, "丙.bat", "@echo");
  write_file(folder, "说明.txt", "text");
  write_file(folder, "sub/深.exe", "MZ");  // not directly in the folder
  const std::string loose = write_file(box.dir(), "loose/丁.com", "MZ");
  const std::string text_file = write_file(box.dir(), "loose/readme.md", "#");
  // The folder twice: the second time its programs are present too.
  drop_source.receiver({folder, loose, text_file, folder});

  std::vector<Tool> now = tools();
  ASSERT_EQ(now.size(), 4u);
  std::vector<std::string> names;
  for (size_t i = 1; i < now.size(); ++i) names.push_back(now[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"丙", "乙", "丁"}));
  // Filled as one dropped file fills the add panel, icons and display name included.
  const Tool& yi = now[2];
  EXPECT_EQ(yi.path, "岚澄工具箱目录\\Tools\\乙.exe");
  EXPECT_EQ(yi.directory, "岚澄工具箱目录\\Tools\\");
  EXPECT_EQ(yi.description, "乙");
  EXPECT_EQ(yi.display_name, "乙");
  EXPECT_FALSE(yi.icon32.empty());
  EXPECT_FALSE(yi.icon40.empty());
  EXPECT_FALSE(yi.icon48.empty());

  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "已加入 3 个工具，跳过 5 个：\r\n"
            "jia.EXE：已在列表中\r\n"
            "readme.md：不是程序或快捷方式\r\n"
            "jia.EXE：已在列表中\r\n"
            "丙.bat：已在列表中\r\n"
            "乙.exe：已在列表中\r\n"
            "加入的工具：丙、乙、丁");
  EXPECT_EQ(window.column(kList, 0), (std::vector<std::string>{"甲", "丙", "乙", "丁"}));
  EXPECT_FALSE(window.visible("外形框1"));

  // The batch is remembered as one list of tools, each addressing its record.
  const std::vector<editing::ToolRef>& batch = panels->panels().last_batch();
  ASSERT_EQ(batch.size(), 3u);
  for (size_t i = 0; i < batch.size(); ++i) {
    EXPECT_EQ(batch[i].record, static_cast<int64_t>(i) + 2);
    EXPECT_NE(batch[i].id, 0);
    EXPECT_TRUE(shell->tool_table().holds(batch[i]));
  }

  // 撤销 takes the whole drop back in one step, 重做 puts it back.
  click("撤销");
  EXPECT_EQ(tools(),
            (std::vector<Tool>{with_path(sample_tool("甲"), "岚澄工具箱目录\\Tools\\JIA.exe")}));
  click("重做");
  EXPECT_EQ(tools(), now);
}

TEST_F(ManyToolsTest, ABatchWithNothingToAddSaysSoAndARefusedTableTakesNothing) {
  start_with({});
  const std::string a = write_file(box.dir(), "x/a.txt", "");
  const std::string b = write_file(box.dir(), "x/b.png", "");
  drop_source.receiver({a, b});
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(
      window.messages[0].text,
      "已加入 0 个工具，跳过 2 个：\r\na.txt：不是程序或快捷方式\r\nb.png：不是程序或快捷方式");
  EXPECT_TRUE(tools().empty());
}

TEST_F(ManyToolsTest, ADropOfManyAfterUnsavedChangesAsksFirst) {
  start_with({sample_tool("甲")});
  window.select_row(kList, 0);
  click("修改");
  type("修改_说明", "改过");
  window.answers = {MessageAnswer::cancel};
  drop_source.receiver({box.dir() + "/Skin"});
  EXPECT_TRUE(window.visible("外形框1"));  // the user stayed in the panel
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
}

class TransferTest : public ManyToolsTest {
 protected:
  void SetUp() override {
    ManyToolsTest::SetUp();
    start_with({sample_tool("甲"), sample_tool("乙")});
  }
  void transfer(int row, const std::string& item) {
    window.select_row(kList, row);
    ASSERT_TRUE(shell->events().dispatch(item, view::Event::clicked)) << item;
  }
};

TEST_F(TransferTest, ACopyAndAMoveCarryEveryFieldAsStored) {
  transfer(0, "复制到/主板工具");
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板"), sample_tool("甲")}));
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(window.selected_row(kList), 0);

  transfer(1, "移动到/主板工具");
  EXPECT_EQ(tools("主板工具"),
            (std::vector<Tool>{sample_tool("主板"), sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
  EXPECT_EQ(window.column(kList, 0), (std::vector<std::string>{"甲"}));
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{"已复制到“主板工具”。", "已移动到“主板工具”。"}));

  // Each is one step of 撤销, in both tables: the move first, then the copy.
  click("撤销");
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板"), sample_tool("甲")}));
  EXPECT_EQ(window.column(kList, 0), (std::vector<std::string>{"甲", "乙"}));
  window.answers = {MessageAnswer::yes};  // the copy changed 主板工具 only, which is not shown
  click("撤销");
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板")}));
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
}

TEST_F(TransferTest, ATargetWithTheToolAlreadyIsRefusedAndNothingMoves) {
  transfer(0, "复制到/主板工具");
  window.messages.clear();
  transfer(0, "移动到/主板工具");
  EXPECT_EQ(
      window.message_texts(),
      (std::vector<std::string>{"“主板工具”中已有这个工具（工具名和路径相同），未做任何更改。"}));
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(tools("主板工具").size(), 2u);
}

TEST_F(TransferTest, AToolChangedByAnotherProgramIsNotMoved) {
  window.select_row(kList, 0);
  // Another program deletes 甲 and packs: row 0 now holds 乙.
  {
    storage::Database other;
    ASSERT_TRUE(other.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(other.go_to_record(1));
    ASSERT_TRUE(other.mark_deleted());
    ASSERT_TRUE(other.pack_table());
  }
  transfer(0, "移动到/主板工具");
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板")}));
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("乙")}));
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text, utf8(gbk(std::string(editing::kToolMovedText))));
}

TEST_F(TransferTest, TheOpenCategoryIsGreyedInBothSubmenus) {
  for (const char* item : {"移动到/CPU工具", "复制到/CPU工具"})
    EXPECT_FALSE(window.menu_enabled(item)) << item;
  EXPECT_TRUE(window.menu_enabled("移动到/主板工具"));
  click("主板工具");
  EXPECT_TRUE(window.menu_enabled("复制到/CPU工具"));
  EXPECT_FALSE(window.menu_enabled("复制到/主板工具"));
}

class BrokenToolsTest : public ManyToolsTest {
 protected:
  std::map<int, std::string> warnings() { return window.warnings[kList]; }
};

TEST_F(BrokenToolsTest, RowsWhoseProgramIsMissingAreMarkedWithWhereItWasLookedFor) {
  write_file(box.dir(), "TOOLS/Here.EXE", "MZ");
  start_with({with_path(sample_tool("在"), "岚澄工具箱目录\\Tools\\here.exe"),
              with_path(sample_tool("缺"), "岚澄工具箱目录\\Tools\\gone.exe"),
              with_path(sample_tool("参"), "岚澄工具箱目录\\Tools\\here.exe --fast C:\\x"),
              with_path(sample_tool("盘"), "D:\\elsewhere\\x.exe"),
              with_path(sample_tool("空"), "")});
  const std::map<int, std::string> marked = warnings();
#ifdef _WIN32
  // Another drive is looked for where it is; elsewhere only Windows can tell.
  EXPECT_EQ(marked.size(), 2u);
  EXPECT_TRUE(marked.count(3));
#else
  EXPECT_EQ(marked.size(), 1u);
#endif
  ASSERT_TRUE(marked.count(1));
  const std::string tip = marked.at(1);
  const std::string said = "找不到这个工具的程序：岚澄工具箱目录\\Tools\\gone.exe\r\n查找的位置：";
  EXPECT_EQ(tip.substr(0, said.size()), said);
  // The folder as the file system spells it, then the relative part.
  const std::string where = tip.substr(said.size());
  EXPECT_TRUE(where.starts_with(box.dir())) << where;
  EXPECT_TRUE(where.ends_with("gone.exe")) << where;
}

TEST_F(BrokenToolsTest, RelinkWritesPathAndDirectoryAndIconsOnlyWhenAsked) {
  start_with({sample_tool("甲"), sample_tool("乙")});
  ASSERT_EQ(warnings().size(), 2u);
  const std::string moved = write_file(box.dir(), "新/甲.exe", "MZ");
  window.select_row(kList, 0);
  window.chosen_files = {moved};
  window.answers = {MessageAnswer::no};  // keep the icons
  click("重新定位…");
  // Programs and shortcuts first; opened where the program was, as near as the folders left
  // allow: the Tools folder is gone, the toolbox's own is not.
  EXPECT_EQ(window.dialogs_shown.back().second,
            "程序和快捷方式(*.exe;*.com;*.bat;*.cmd;*.lnk)|*.exe;*.com;*.bat;*.cmd;*.lnk|所有文件(*"
            ".*)|*.*");
  EXPECT_TRUE(
      std::filesystem::equivalent(fs_path(window.dialog_folders_shown.back()), fs_path(box.dir())))
      << window.dialog_folders_shown.back();
  Tool expected = sample_tool("甲");
  expected.path = "岚澄工具箱目录\\新\\甲.exe";
  expected.directory = "岚澄工具箱目录\\新\\";
  EXPECT_EQ(tools(), (std::vector<Tool>{expected, sample_tool("乙")}));
  EXPECT_EQ(warnings().size(), 1u);
  EXPECT_FALSE(warnings().count(0));
  EXPECT_EQ(window.selected_row(kList), 0);

  window.chosen_files = {moved};
  window.answers = {MessageAnswer::yes};
  window.select_row(kList, 1);
  write_file(box.dir(), "Tools/其他.exe", "MZ");
  click("重新定位…");
  EXPECT_TRUE(std::filesystem::equivalent(fs_path(window.dialog_folders_shown.back()),
                                          fs_path(box.dir()) / "Tools"))
      << window.dialog_folders_shown.back();
  const Tool yi = tools()[1];
  EXPECT_EQ(yi.path, expected.path);
  EXPECT_NE(yi.icon32, sample_tool("乙").icon32);
  EXPECT_FALSE(yi.icon48.empty());
  EXPECT_EQ(yi.description, sample_tool("乙").description);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(BrokenToolsTest, FindMovedOffersEachMatchInTurn) {
  start_with({sample_tool("甲")});
  write_file(box.dir(), "A/甲.EXE", "MZ");
  write_file(box.dir(), "B/c/甲.exe", "MZ");
  write_file(box.dir(), "B/c/乙.exe", "MZ");
  window.select_row(kList, 0);
  window.answers = {MessageAnswer::no, MessageAnswer::yes, MessageAnswer::no};
  click("查找移动的工具");
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{
                "找到“岚澄工具箱目录\\A\\甲.EXE”，是否将“甲”重新定位到这个文件？",
                "找到“岚澄工具箱目录\\B\\c\\甲.exe”，是否将“甲”重新定位到这个文件？",
                "是否同时换用新文件的图标？"}));
  EXPECT_EQ(tools()[0].path, "岚澄工具箱目录\\B\\c\\甲.exe");
  EXPECT_EQ(tools()[0].directory, "岚澄工具箱目录\\B\\c\\");
  EXPECT_TRUE(warnings().empty());

  window.messages.clear();
  click("查找移动的工具");
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{"这个工具的程序文件就在原处，无需查找。"}));
}

TEST_F(BrokenToolsTest, FindMovedWithoutAMatchSaysSo) {
  start_with({sample_tool("甲")});
  window.select_row(kList, 0);
  click("查找移动的工具");
  EXPECT_EQ(window.message_texts(),
            (std::vector<std::string>{"在工具箱文件夹中没有找到“甲”的程序文件。"}));
}

}  // namespace
}  // namespace app_test

// Keeping many tools: a drop of several files or a folder added at once, tools moved and copied
// between categories, and tools whose program is missing shown and relinked, through the fake
// window on real tables and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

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

// Several tools go as one step: added to the target in one change, taken out of this one in
// another; one 撤销 puts both tables back.
TEST_F(TransferTest, SeveralToolsGoTogetherAsOneUndoableStep) {
  window.select_rows(kList, {1, 0});
  click("复制到/主板工具");
  EXPECT_EQ(tools("主板工具"),
            (std::vector<Tool>{sample_tool("主板"), sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(window.selected_rows(kList), (std::vector<int>{0, 1}));
  window.answers = {MessageAnswer::yes};  // the copy changed 主板工具 only, which is not shown
  click("撤销");
  EXPECT_EQ(tools("主板工具"), std::vector<Tool>{sample_tool("主板")});

  window.select_rows(kList, {0, 1});
  click("移动到/主板工具");
  EXPECT_EQ(tools("主板工具"),
            (std::vector<Tool>{sample_tool("主板"), sample_tool("甲"), sample_tool("乙")}));
  EXPECT_TRUE(tools().empty());
  EXPECT_EQ(window.message_texts().back(), "已将 2 个工具移动到“主板工具”。");
  ASSERT_NE(shell->history().next_undo(), nullptr);
  EXPECT_EQ(shell->history().next_undo()->caption(), "移动 2 个工具");
  click("撤销");
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(tools("主板工具"), std::vector<Tool>{sample_tool("主板")});
}

TEST_F(TransferTest, SeveralToolsOneOfWhichTheTargetHasAreRefusedWhole) {
  transfer(1, "复制到/主板工具");
  window.messages.clear();
  window.select_rows(kList, {0, 1});
  click("移动到/主板工具");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"“主板工具”中已有“乙”（工具名和路径相同），未做任何更改。"});
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板"), sample_tool("乙")}));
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

// 只显示缺少程序的工具 over 甲 乙 丙 丁, of which 乙 and 丁 have lost their programs.
class MissingFilterTest : public BrokenToolsTest {
 protected:
  static constexpr const char* kOnly = "只显示缺少程序的工具";
  static constexpr const char* kReorder[] = {"上移", "下移", "移到顶部", "移到底部"};

  void start() {
    write_file(box.dir(), "Tools/甲.exe", "MZ");
    write_file(box.dir(), "Tools/丙.exe", "MZ");
    start_with({sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), sample_tool("丁")});
  }
  std::vector<std::string> rows() { return window.column(kList, 0); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Tool& t : tools()) out.push_back(t.name);
    return out;
  }
  // What the item says: its caption, whether it can be chosen, its check mark.
  std::tuple<std::string, bool, bool> item() {
    return {window.menu_item_text(kOnly), window.menu_enabled(kOnly),
            window.menu_item_checked(kOnly)};
  }
  // Another program points record `record` of the open table at `path`.
  void host_sets_path(int record, const std::string& path) {
    storage::Database other;
    ASSERT_TRUE(other.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(other.go_to_record(record));
    ASSERT_TRUE(other.write_field(gbk("路径"), storage::Value::text(gbk(path))));
  }
};

TEST_F(MissingFilterTest, TheItemCountsTheMissingToolsAsTheListIsRead) {
  start();
  using Item = std::tuple<std::string, bool, bool>;
  EXPECT_EQ(item(), Item("只显示缺少程序的工具 (2)", true, false));
  // Said in words in the row as well as by its colour.
  EXPECT_EQ(window.column(kList, 4),
            (std::vector<std::string>{"双击查看", "缺少程序", "双击查看", "缺少程序"}));
  EXPECT_EQ(warnings().size(), 2u);

  // Another program breaks 甲: the watcher's next look counts it.
  host_sets_path(1, "岚澄工具箱目录\\Tools\\没有.exe");
  dispatch("时钟1", view::Event::tick);
  EXPECT_EQ(item(), Item("只显示缺少程序的工具 (3)", true, false));
  EXPECT_EQ(window.column(kList, 4)[0], "缺少程序");

  // A category missing none: greyed, and off even when it was on.
  click(kOnly);
  EXPECT_EQ(std::get<2>(item()), true);
  write_file(box.dir(), "Tools/主板.exe", "MZ");
  click("主板工具");
  EXPECT_EQ(item(), Item("只显示缺少程序的工具 (0)", false, false));
  EXPECT_EQ(rows(), std::vector<std::string>{"主板"});
  for (const char* reorder : kReorder) EXPECT_TRUE(window.menu_enabled(reorder)) << reorder;
}

TEST_F(MissingFilterTest, TheFilterShowsOnlyTheMissingToolsAndAllAgainKeepingTheSelection) {
  start();
  window.select_row(kList, 3);  // 丁
  click(kOnly);
  EXPECT_EQ(rows(), (std::vector<std::string>{"乙", "丁"}));
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_EQ(window.selected_row(kList), 1);
  EXPECT_TRUE(std::get<2>(item()));
  for (const char* reorder : kReorder) EXPECT_FALSE(window.menu_enabled(reorder)) << reorder;

  // Another program's change keeps the filter: 丙 loses its program and shows up.
  host_sets_path(3, "岚澄工具箱目录\\Tools\\没有.exe");
  dispatch("时钟1", view::Event::tick);
  EXPECT_EQ(rows(), (std::vector<std::string>{"乙", "丙", "丁"}));
  EXPECT_EQ(window.menu_item_text(kOnly), "只显示缺少程序的工具 (3)");
  EXPECT_EQ(window.selected_row(kList), 2);

  click(kOnly);
  EXPECT_EQ(rows(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), 3);
  EXPECT_FALSE(std::get<2>(item()));
  for (const char* reorder : kReorder) EXPECT_TRUE(window.menu_enabled(reorder)) << reorder;
  EXPECT_TRUE(window.messages.empty());
}

// While filtered a block is not reordered either; a delete of several reaches the rows shown.
TEST_F(MissingFilterTest, SeveralFilteredRowsAreNotReorderedButDeleteTheToolsShown) {
  start();
  click(kOnly);
  window.select_rows(kList, {0, 1});  // 乙 and 丁
  for (const char* reorder : kReorder) {
    window.messages.clear();
    click(reorder);
    ASSERT_EQ(window.messages.size(), 1u) << reorder;
    EXPECT_NE(window.messages[0].text.find("不能调整顺序"), std::string::npos) << reorder;
    EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
  }
  // The selection follows its tools as the filter goes off and on again.
  click(kOnly);
  EXPECT_EQ(window.selected_rows(kList), (std::vector<int>{1, 3}));
  click(kOnly);
  EXPECT_EQ(window.selected_rows(kList), (std::vector<int>{0, 1}));
  window.answers = {MessageAnswer::yes};
  click("删除");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙"}));
}

TEST_F(MissingFilterTest, CommandsByRowReachTheToolTheRowShows) {
  start();
  click(kOnly);

  // Row 1 is 丁, record 4.
  window.select_row(kList, 1);
  click("修改");
  EXPECT_EQ(text("修改_工具名"), "丁");
  click("取消按钮_查看修改");

  window.select_row(kList, 0);
  window.answers = {MessageAnswer::yes};
  click("删除");
  EXPECT_EQ(window.message_texts().front(), "是否确定删除“乙”？");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙", "丁"}));
  EXPECT_EQ(rows(), std::vector<std::string>{"丁"});
  // Taken back, 乙 is record 2 again and selected on its row of the filtered list.
  click("撤销");
  EXPECT_EQ(rows(), (std::vector<std::string>{"乙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), 0);

  // Relinking the last missing tool leaves nothing to filter: all are shown again.
  for (const char* name : {"乙", "丁"}) {
    window.select_row(kList, 0);
    window.chosen_files = {write_file(box.dir(), std::string("新/") + name + ".exe", "MZ")};
    window.answers = {MessageAnswer::no};
    click("重新定位…");
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
  EXPECT_EQ(tools()[3].path, "岚澄工具箱目录\\新\\丁.exe");
  EXPECT_EQ(item(), std::make_tuple(std::string("只显示缺少程序的工具 (0)"), false, false));
}

// An added tool whose program is there is not among the rows shown: no other row is selected
// in its place.
TEST_F(MissingFilterTest, AToolAddedWhileFilteredIsSelectedOnlyWhereShown) {
  start();
  click(kOnly);
  window.select_row(kList, 1);
  shell->hooks().open_add_panel(write_file(box.dir(), "Tools/戊.exe", "MZ"));
  click("保存修改按钮1");
  EXPECT_EQ(names().back(), "戊");
  EXPECT_EQ(rows(), (std::vector<std::string>{"乙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), -1);
}

TEST_F(MissingFilterTest, FindingAToolTheFilterHidesShowsAllAgain) {
  start();
  click(kOnly);
  window.list_answers = {{"丙", 0}};
  click("查找…");
  EXPECT_EQ(rows(), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), 2);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(MissingFilterTest, ReorderingIsRefusedWhileFiltered) {
  start();
  click(kOnly);
  const std::vector<Tool> before = tools();
  const std::string refusal =
      "列表只显示缺少程序的工具时不能调整顺序（其他工具没有显示出来）。请先在“编辑”菜单中取消"
      "“只显示缺少程序的工具”。";
  for (const char* reorder : kReorder) {
    window.messages.clear();
    window.select_row(kList, 0);
    click(reorder);
    EXPECT_EQ(window.message_texts(), std::vector<std::string>{refusal}) << reorder;
  }
  window.messages.clear();
  window.select_row(kList, 0);
  dispatch(kList, view::Event::row_dragged, 2);  // after the last
  EXPECT_EQ(window.message_texts(), std::vector<std::string>{refusal});
  EXPECT_EQ(tools(), before);
  EXPECT_EQ(rows(), (std::vector<std::string>{"乙", "丁"}));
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

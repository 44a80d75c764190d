// The commands of 编辑 and 帮助, the popup menu and the notice countdown, through the fake
// window on real protected tables.
#include <gtest/gtest.h>

#include "app/shell.h"
#include "editing/messages.h"
#include "fake_window.h"
#include "shell_options.h"
#include "storage/testing/fault_file.h"
#include "toolbox_fixture.h"
#include "toolmgr_version.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

constexpr const char* kList = "超级列表框1";

class ListCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::set_fatal_handler([this](std::string_view report) {
      ++fatal_count;
      ADD_FAILURE() << "fatal: " << report;
    });
  }
  void TearDown() override { storage::set_fatal_handler({}); }

  // Opens CPU工具 with these tools and starts the shell.
  void start_with(const std::vector<Tool>& tools, int field_count = 8) {
    box.create("CPU工具", tools, field_count);
    shell =
        std::make_unique<app::Shell>(window, db, app_test::settled_options(box.dir(), box.dir()));
    // What the window reports reaches the shell, as in the assembled program.
    window.set_event_sink([this](std::string_view control, Event event, int argument) {
      shell->events().dispatch(control, event, argument);
    });
    ASSERT_FALSE(shell->start().has_value());
    window.messages.clear();
  }
  // This run's backup of the table, so the faults below meet only the command's own writes.
  void take_backup() {
    std::string why;
    ASSERT_TRUE(shell->backups()->before_change(shell->tool_table(), &why)) << why;
  }
  void run(const char* item) { ASSERT_TRUE(shell->events().dispatch(item, Event::clicked)); }
  std::vector<Tool> tools() { return box.read("CPU工具"); }
  std::vector<std::string> names() { return window.column(kList, 0); }

  Toolbox box;
  FakeWindow window;
  storage::FaultFileSystem faults{storage::native_file_system()};
  storage::Database db{faults};
  std::unique_ptr<app::Shell> shell;
  int fatal_count = 0;
};

std::vector<Tool> four_tools() {
  Tool bare{"丁", "D:\\d.exe", "D:\\", "", "", "", "", ""};  // empty icons move as empty
  return {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), bare};
}

TEST_F(ListCommandsTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<Tool> tools;
    int selected;
    const char* item;
    std::string message;
  };
  std::vector<Case> cases = {
      {four_tools(), -1, "删除", "请先选中需要删除的工具。"},
      {four_tools(), -1, "上移", "请在列表中选中需要上移的工具。"},
      {four_tools(), -1, "下移", "请在列表中选中需要下移的工具。"},
      {four_tools(), 0, "上移", "都TM在顶上了还上移个锤子。"},
      {four_tools(), 3, "下移", "都TM在最底下了还下移个锤子。"},
      {{sample_tool("甲")}, 0, "上移", "都TM在顶上了还上移个锤子。"},
      {{sample_tool("甲")}, 0, "下移", "都TM在最底下了还下移个锤子。"},
      {four_tools(), -1, "移到顶部", "请在列表中选中需要移动的工具。"},
      {four_tools(), -1, "移到底部", "请在列表中选中需要移动的工具。"},
      {four_tools(), 0, "移到顶部", "这个工具已经在最顶部了。"},
      {four_tools(), 3, "移到底部", "这个工具已经在最底部了。"},
  };
  for (const Case& c : cases) {
    Toolbox fresh;
    FakeWindow w;
    storage::Database d;
    fresh.create("CPU工具", c.tools);
    app::Shell s(w, d, {fresh.dir(), fresh.dir()});
    s.start();
    w.select_row(kList, c.selected);
    s.events().dispatch(c.item, Event::clicked);
    ASSERT_EQ(w.messages.size(), 1u) << c.item;
    EXPECT_EQ(w.messages[0].text, c.message);
    EXPECT_EQ(w.messages[0].caption, "信息：");
    EXPECT_EQ(w.messages[0].icon, MessageIcon::warning);
    EXPECT_EQ(fresh.read("CPU工具"), c.tools) << c.item;
  }
}

TEST_F(ListCommandsTest, FindOpensAToolOfAnyCategoryWhereItIs) {
  Tool part{"分区助手",
            "岚澄工具箱目录\\Tools\\Part.exe",
            "岚澄工具箱目录\\Tools\\",
            "调整分区",
            "",
            "",
            "",
            ""};
  box.create("主板工具", {sample_tool("主板甲"), part});
  box.create("内存工具", {});
  std::filesystem::resize_file(fs_path(box.table("内存工具")), 100);  // cannot be read
  start_with(four_tools());

  // Typing finds across the categories, the open one's as listed; closing changes nothing.
  window.list_answers = {{"", std::nullopt}, {"PART", std::nullopt}, {"乙", std::nullopt}};
  for (int i = 0; i < 3; ++i) run("查找…");
  ASSERT_EQ(window.lists_shown.size(), 3u);
  EXPECT_TRUE(window.lists_shown[0].rows.empty());
  EXPECT_EQ(window.lists_shown[1].rows,
            (std::vector<std::vector<std::string>>{
                {"主板工具", "分区助手", "调整分区", "岚澄工具箱目录\\Tools\\Part.exe"}}));
  ASSERT_EQ(window.lists_shown[2].rows.size(), 1u);
  EXPECT_EQ(window.lists_shown[2].rows[0][0], "CPU工具");
  EXPECT_NE(window.lists_shown[0].prompt.find("无法读取：内存工具"), std::string::npos);
  EXPECT_EQ(shell->open_category(), "CPU工具");
  EXPECT_TRUE(window.messages.empty());

  // Enter opens its category with the tool selected.
  window.list_answers = {{"分区", 0}};
  run("查找…");
  EXPECT_EQ(shell->open_category(), "主板工具");
  const int row = window.selected_row(kList);
  ASSERT_GE(row, 0);
  EXPECT_EQ(window.column(kList, 0)[static_cast<size_t>(row)], "分区助手");
  EXPECT_TRUE(window.messages.empty());
}

// 重复的工具…: every copy of a tool kept twice listed with its category and row; the copy
// chosen is removed after a question, from whichever category, and 撤销 puts it back.
TEST_F(ListCommandsTest, DuplicatesAreListedAndAnExtraCopyRemovedAsOneUndoableStep) {
  Tool twin = sample_tool("甲");
  twin.path = "岚澄工具箱目录\\TOOLS\\甲.EXE";  // the same path as Windows compares
  box.create("主板工具", {sample_tool("戊"), twin});
  start_with({sample_tool("甲"), sample_tool("乙")});
  const std::vector<Tool> board = box.read("主板工具");

  window.list_answers = {{"", std::nullopt}};
  run("重复的工具…");
  ASSERT_EQ(window.lists_shown.size(), 1u);
  EXPECT_EQ(window.lists_shown[0].rows,
            (std::vector<std::vector<std::string>>{{"甲", "CPU工具", "1", sample_tool("甲").path},
                                                   {"甲", "主板工具", "2", twin.path}}));
  EXPECT_TRUE(window.messages.empty());

  // No, the default, removes nothing; yes removes the copy in the other category.
  window.list_answers = {{"", 1}, {"", 1}};
  window.answers = {MessageAnswer::no, MessageAnswer::yes};
  run("重复的工具…");
  EXPECT_EQ(box.read("主板工具"), board);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "是否从“主板工具”中删除“甲”（第 2 行）？\r\n\r\n其他副本在：“CPU工具”第 1 行。"
            "删除后可以用“撤销”恢复。");
  run("重复的工具…");
  EXPECT_EQ(box.read("主板工具"), std::vector<Tool>{sample_tool("戊")});
  EXPECT_EQ(window.messages.back().text, "已从“主板工具”中删除“甲”。可以用“撤销”恢复。");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙"}));

  window.messages.clear();
  run("重复的工具…");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"没有重复的工具：没有哪个工具（工具名和路径相同）在两个分类"
                                     "中或在一个分类中出现两次。"});
  window.answers = {MessageAnswer::yes};  // the step is not in the open category: asked
  run("撤销");
  EXPECT_EQ(box.read("主板工具"), board);
}

TEST_F(ListCommandsTest, ACopyTwiceInTheOpenCategoryGoesFromTheListShown) {
  Tool twin = sample_tool("甲");
  twin.description = "另一份";
  start_with({sample_tool("甲"), sample_tool("乙"), twin});
  window.list_answers = {{"", 0}};
  window.answers = {MessageAnswer::yes};
  run("重复的工具…");
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("乙"), twin}));
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "甲"}));
  run("撤销");
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙"), twin}));
}

TEST_F(ListCommandsTest, DeleteAsksFirstAndOnlyYesDeletes) {
  start_with(four_tools());
  window.select_row(kList, 1);
  window.answers = {MessageAnswer::no};
  run("删除");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "是否确定删除“乙”？");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::question);
  EXPECT_EQ(window.messages[0].buttons, view::MessageButtons::yes_no);
  EXPECT_EQ(window.messages[0].preferred, MessageAnswer::no);
  EXPECT_EQ(tools(), four_tools());

  window.answers = {MessageAnswer::yes};
  run("删除");
  std::vector<Tool> expected = four_tools();
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(tools(), expected);
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙", "丁"}));
  EXPECT_EQ(window.selected_row(kList), -1);
  EXPECT_EQ(window.messages.size(), 2u);
}

TEST_F(ListCommandsTest, DeletingTheOnlyToolLeavesAnEmptyList) {
  start_with({sample_tool("甲")});
  window.select_row(kList, 0);
  window.answers = {MessageAnswer::yes};
  run("删除");
  EXPECT_TRUE(tools().empty());
  EXPECT_TRUE(names().empty());
}

std::vector<Tool> six_tools() {
  std::vector<Tool> out;
  for (const char* name : {"甲", "乙", "丙", "丁", "戊", "己"}) out.push_back(sample_tool(name));
  return out;
}

std::vector<Tool> pick(const std::vector<Tool>& tools, std::initializer_list<int> order) {
  std::vector<Tool> out;
  for (int i : order) out.push_back(tools[i]);
  return out;
}

// Several rows: one question naming the first few, one change, one step that 撤销 takes back.
TEST_F(ListCommandsTest, DeletingSeveralAsksOnceAndOneUndoPutsThemAllBack) {
  start_with(six_tools());
  window.select_rows(kList, {5, 1, 2, 4});
  window.answers = {MessageAnswer::no};
  run("删除");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "是否确定删除“乙”、“丙”、“戊”等 4 个工具？");
  EXPECT_EQ(window.messages[0].preferred, MessageAnswer::no);
  EXPECT_EQ(tools(), six_tools());

  window.answers = {MessageAnswer::yes};
  run("删除");
  EXPECT_EQ(tools(), pick(six_tools(), {0, 3}));
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丁"}));
  EXPECT_TRUE(window.selected_rows(kList).empty());
  ASSERT_EQ(shell->history().undo_list().size(), 1u);
  EXPECT_EQ(shell->history().undo_list()[0].caption(), "删除 4 个工具");

  run("撤销");
  EXPECT_EQ(tools(), six_tools());
  EXPECT_EQ(names().size(), 6u);
  run("重做");
  EXPECT_EQ(tools(), pick(six_tools(), {0, 3}));

  // Two are named without 等.
  window.messages.clear();
  window.select_rows(kList, {0, 1});
  window.answers = {MessageAnswer::no};
  run("删除");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"是否确定删除“甲”、“丁”这 2 个工具？"});
}

// A selection moves as one block in list order, gathered where it goes; one step undoes it.
TEST_F(ListCommandsTest, SeveralRowsMoveAsOneBlockAndOneUndoPutsThemBack) {
  struct Case {
    std::vector<int> selected;
    const char* item;
    std::vector<int> order;  // of six_tools() after the move; empty: refused
    std::vector<int> selected_after;
    const char* refusal = "";
  };
  const std::vector<Case> cases = {
      {{1, 3}, "上移", {1, 3, 0, 2, 4, 5}, {0, 1}},
      {{2, 3}, "上移", {0, 2, 3, 1, 4, 5}, {1, 2}},
      {{1, 3}, "下移", {0, 2, 4, 1, 3, 5}, {3, 4}},
      {{3, 4}, "下移", {0, 1, 2, 5, 3, 4}, {4, 5}},
      {{0, 2, 5}, "移到顶部", {0, 2, 5, 1, 3, 4}, {0, 1, 2}},
      {{0, 2, 4}, "移到底部", {1, 3, 5, 0, 2, 4}, {3, 4, 5}},
      {{0, 3}, "上移", {}, {}, "选中的工具已经在最顶部了。"},
      {{2, 5}, "下移", {}, {}, "选中的工具已经在最底部了。"},
      {{0, 1}, "移到顶部", {}, {}, "选中的工具已经在最顶部了。"},
      {{4, 5}, "移到底部", {}, {}, "选中的工具已经在最底部了。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " of " + testing::PrintToString(c.selected));
    Toolbox fresh;
    FakeWindow w;
    storage::Database d;
    fresh.create("CPU工具", six_tools());
    app::Shell s(w, d, {fresh.dir(), fresh.dir()});
    s.start();
    w.messages.clear();
    w.select_rows(kList, c.selected);
    s.events().dispatch(c.item, Event::clicked);
    if (c.order.empty()) {
      EXPECT_EQ(w.message_texts(), std::vector<std::string>{c.refusal});
      EXPECT_EQ(fresh.read("CPU工具"), six_tools());
      EXPECT_FALSE(s.history().can_undo());
      continue;
    }
    std::vector<Tool> expected;
    for (int i : c.order) expected.push_back(six_tools()[i]);
    EXPECT_EQ(fresh.read("CPU工具"), expected);
    EXPECT_EQ(w.selected_rows(kList), c.selected_after);
    EXPECT_TRUE(w.messages.empty());
    ASSERT_EQ(s.history().undo_list().size(), 1u);
    // Named by the tools that had to move: one already in place stays out of it.
    const size_t stayed = std::count_if(c.selected.begin(), c.selected.end(),
                                        [&](int row) { return c.order[row] == row; });
    EXPECT_EQ(s.history().undo_list()[0].caption(),
              "移动 " + std::to_string(c.selected.size() - stayed) + " 个工具");
    s.events().dispatch("撤销", Event::clicked);
    EXPECT_EQ(fresh.read("CPU工具"), six_tools());
    s.events().dispatch("重做", Event::clicked);
    EXPECT_EQ(fresh.read("CPU工具"), expected);
  }
}

// A drag of selected rows gathers them all before the insertion line in list order, as one
// step; a drop on a contiguous block itself changes nothing, and a row dragged from outside the
// selection goes alone.
TEST_F(ListCommandsTest, DraggedRowsGoAsOneBlockBeforeTheLineAndOneUndoPutsThemBack) {
  struct Case {
    std::vector<int> selected;
    int from, line;          // the row pressed, the row the line stands before
    std::vector<int> order;  // of six_tools() after the drop; empty: nothing changes
    std::vector<int> selected_after;
  };
  const std::vector<Case> cases = {
      {{1, 3}, 3, 0, {1, 3, 0, 2, 4, 5}, {0, 1}},  // above
      {{1, 3}, 1, 5, {0, 2, 4, 1, 3, 5}, {3, 4}},  // below
      {{1, 3}, 1, 6, {0, 2, 4, 5, 1, 3}, {4, 5}},  // after the last
      {{1, 3}, 3, 2, {0, 1, 3, 2, 4, 5}, {1, 2}},  // inside
      {{0, 2, 5}, 5, 3, {1, 0, 2, 5, 3, 4}, {1, 2, 3}},
      {{0, 2, 5}, 0, 4, {1, 3, 0, 2, 5, 4}, {2, 3, 4}},
      {{2, 3}, 2, 1, {0, 2, 3, 1, 4, 5}, {1, 2}},
      {{2, 3, 4}, 3, 6, {0, 1, 5, 2, 3, 4}, {3, 4, 5}},
      {{2, 3}, 3, 2, {}, {2, 3}},  // on the block's top edge
      {{2, 3}, 2, 3, {}, {2, 3}},  // inside it
      {{2, 3}, 2, 4, {}, {2, 3}},  // on its bottom edge
      {{4}, 4, 1, {0, 4, 1, 2, 3, 5}, {1}},
      {{1}, 1, 4, {0, 2, 3, 1, 4, 5}, {3}},
      {{2}, 2, 3, {}, {2}},
      {{1, 3}, 5, 0, {5, 0, 1, 2, 3, 4}, {0}},  // pressed outside the selection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected) + " to " + std::to_string(c.line));
    Toolbox fresh;
    FakeWindow w;
    storage::Database d;
    fresh.create("CPU工具", six_tools());
    app::Shell s(w, d, {fresh.dir(), fresh.dir()});
    w.set_event_sink([&s](std::string_view control, Event event, int argument) {
      s.events().dispatch(control, event, argument);
    });
    s.start();
    w.messages.clear();
    w.select_rows(kList, c.selected);
    w.drag(kList, c.from, c.line);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.selected_rows(kList), c.selected_after);
    if (c.order.empty()) {
      EXPECT_EQ(fresh.read("CPU工具"), six_tools());
      EXPECT_FALSE(s.history().can_undo());
      continue;
    }
    std::vector<Tool> expected;
    for (int i : c.order) expected.push_back(six_tools()[i]);
    EXPECT_EQ(fresh.read("CPU工具"), expected);
    EXPECT_EQ(s.history().undo_list().size(), 1u);
    s.events().dispatch("撤销", Event::clicked);
    EXPECT_EQ(fresh.read("CPU工具"), six_tools());
    EXPECT_EQ(w.column(kList, 0).size(), 6u);
  }
}

// Another program changes one of the selected tools (its 工具名, in place) after the list was
// read: the command writes nothing, in either table, and says so.
TEST_F(ListCommandsTest, ASelectionAnotherProgramChangedIsRefusedWholeWithNothingWritten) {
  for (const char* item : {"删除", "上移", "移到底部", "移动到/主板工具", "复制到/主板工具"}) {
    SCOPED_TRACE(item);
    Toolbox fresh;
    FakeWindow w;
    storage::Database d;
    fresh.create("主板工具", {sample_tool("主板")});
    fresh.create("CPU工具", six_tools());
    app::Shell s(w, d, {fresh.dir(), fresh.dir()});
    s.start();
    w.messages.clear();
    w.select_rows(kList, {1, 3, 4});
    {
      storage::Database host;
      ASSERT_TRUE(host.open_table(fresh.table("CPU工具"), "kestrova907"));
      ASSERT_TRUE(host.go_to_record(4));
      ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk("改名"))));
    }
    std::vector<Tool> changed = six_tools();
    changed[3].name = "改名";
    w.answers = {MessageAnswer::yes};
    s.events().dispatch(item, Event::clicked);
    EXPECT_EQ(fresh.read("CPU工具"), changed);
    EXPECT_EQ(fresh.read("主板工具"), std::vector<Tool>{sample_tool("主板")});
    ASSERT_FALSE(w.messages.empty());
    EXPECT_EQ(w.messages.back().text, utf8(gbk(std::string(editing::kToolMovedText))));
    EXPECT_FALSE(s.history().can_undo());
    EXPECT_EQ(w.column(kList, 0)[3], "改名");  // read again
  }
}

// Every write of a delete fails in turn: a failed mark changes nothing and keeps the list;
// a failed removal leaves the record listed and says so.
// A delete is one change: a record that cannot be locked is not marked, and a failing write
// anywhere in the commit leaves every tool as it was, reported as the failed removal.
TEST_F(ListCommandsTest, FailedDeleteWritesAreReported) {
  start_with(four_tools());
  take_backup();
  auto delete_third = [&](unsigned kinds, bool from_then_on, int64_t k) {
    window.messages.clear();
    window.select_row(kList, 2);
    window.answers = {MessageAnswer::yes};
    from_then_on ? faults.arm_from(k, kinds) : faults.arm(k, kinds);
    run("删除");
    const bool fired = faults.fired();
    faults.arm(0);
    return fired;
  };
  int clears = window.clears;
  ASSERT_TRUE(delete_third(storage::FaultFileSystem::kLock, true, 1));
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text, "添加删除标记失败，未做任何更改。");
  EXPECT_EQ(window.clears, clears) << "list rebuilt after a failed mark";
  EXPECT_EQ(tools(), four_tools());
  int failures = 0;
  for (int k = 1; k < 200; ++k) {
    clears = window.clears;
    if (!delete_third(storage::FaultFileSystem::kWrite, false, k)) break;
    ++failures;
    ASSERT_EQ(window.messages.size(), 2u) << k;
    const Shown& m = window.messages[1];
    EXPECT_EQ(m.icon, MessageIcon::error);
    EXPECT_EQ(m.caption, "信息：");
    EXPECT_EQ(m.text, "删除带有删除标记的数据失败。");
    EXPECT_EQ(window.clears, clears + 1);
    EXPECT_EQ(tools(), four_tools()) << k;
  }
  EXPECT_GT(failures, 1);
  EXPECT_EQ(tools().size(), 3u);
}

TEST_F(ListCommandsTest, MovingExchangesWholeRecordsAndFollowsTheTool) {
  start_with(four_tools());
  std::vector<Tool> t = four_tools();

  window.select_row(kList, 3);
  run("上移");  // records 4 and 3
  std::swap(t[3], t[2]);
  EXPECT_EQ(tools(), t);
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丁", "丙"}));
  EXPECT_EQ(window.selected_row(kList), 2);

  window.select_row(kList, 0);
  run("下移");  // records 1 and 2
  std::swap(t[0], t[1]);
  EXPECT_EQ(tools(), t);
  EXPECT_EQ(window.selected_row(kList), 1);
  EXPECT_TRUE(window.messages.empty());
}

// 移到顶部, 移到底部 and a dragged row move the tool in one go, the rows between shifting.
TEST_F(ListCommandsTest, MovingToAnEndOrDraggingFollowsTheTool) {
  start_with(four_tools());
  const std::vector<Tool> t = four_tools();
  struct Case {
    const char* what;
    int from, to;
    std::vector<Tool> expected;
    int line = -1;  // a drag's insertion line: before this row
  };
  const std::vector<Case> cases = {
      {"移到顶部", 2, 0, {t[2], t[0], t[1], t[3]}},
      {"移到底部", 0, 3, {t[0], t[1], t[3], t[2]}},
      {"drag", 3, 1, {t[0], t[2], t[1], t[3]}, 1},
      {"drag", 0, 2, {t[2], t[1], t[0], t[3]}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.from));
    window.select_row(kList, c.from);
    if (std::string(c.what) == "drag")
      window.drag(kList, c.from, c.line);
    else
      run(c.what);
    EXPECT_EQ(tools(), c.expected);
    EXPECT_EQ(window.selected_row(kList), c.to);
    EXPECT_TRUE(window.messages.empty());
  }
}

TEST_F(ListCommandsTest, MovingInASixFieldTableCarriesOnlyItsFields) {
  std::vector<Tool> t = {sample_tool("甲"), sample_tool("乙")};
  for (Tool& x : t) x.icon40 = x.icon48 = "";
  start_with(t, 6);
  window.select_row(kList, 1);
  run("上移");
  std::swap(t[0], t[1]);
  EXPECT_EQ(tools(), t);
  EXPECT_EQ(window.selected_row(kList), 0);
  EXPECT_EQ(fatal_count, 0);
  EXPECT_TRUE(window.messages.empty());
}

// Each write of a move fails in turn; the two records must come out as they were, with an
// error box, and the tool stays selected where it was.
TEST_F(ListCommandsTest, AFailedWriteLeavesBothRecordsAsTheyWere) {
  start_with(four_tools());
  take_backup();
  int failures = 0;
  for (int k = 1; k < 400; ++k) {
    window.messages.clear();
    window.select_row(kList, 1);
    faults.arm(k, storage::FaultFileSystem::kWrite);
    run("下移");
    bool fired = faults.fired();
    faults.arm(0);
    if (!fired) break;
    ++failures;
    ASSERT_EQ(window.messages.size(), 1u) << k;
    EXPECT_EQ(window.messages[0].text,
              "移动工具失败，未做任何更改。请确保程序有对应数据库的写入权限。");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(window.messages[0].caption, "信息：");
    ASSERT_EQ(tools(), four_tools()) << "after failing write " << k;
    EXPECT_EQ(window.selected_row(kList), 1);
  }
  EXPECT_GT(failures, 1);
}

// Each write of a block move or of a delete of several fails in turn: every tool stays as it
// was (one change for them all), and the failure is said.
TEST_F(ListCommandsTest, AFailedWriteLeavesEveryToolOfASelectionAsItWas) {
  start_with(six_tools());
  take_backup();
  for (const char* item : {"移到底部", "删除"}) {
    int failures = 0;
    for (int k = 1; k < 400; ++k) {
      window.messages.clear();
      window.select_rows(kList, {0, 2, 3});
      window.answers = {MessageAnswer::yes};
      faults.arm(k, storage::FaultFileSystem::kWrite);
      run(item);
      const bool fired = faults.fired();
      faults.arm(0);
      if (!fired) break;
      ++failures;
      ASSERT_FALSE(window.messages.empty()) << item << " " << k;
      EXPECT_EQ(window.messages.back().icon, MessageIcon::error) << item << " " << k;
      ASSERT_EQ(tools(), six_tools()) << item << " after failing write " << k;
    }
    EXPECT_GT(failures, 1) << item;
    // The run with no fault left went through: its one step, and no other.
    EXPECT_EQ(shell->history().undo_list().size(), 1u) << item;
    run("撤销");
    ASSERT_EQ(tools(), six_tools()) << item;
  }
  EXPECT_EQ(fatal_count, 0);
}

// Each read or lock of a move fails in turn: the move either happens whole or not at all,
// and nothing reaches the fatal report.
TEST_F(ListCommandsTest, AFailedReadOrLockNeverHalfMoves) {
  start_with(four_tools());
  std::vector<Tool> swapped = four_tools();
  std::swap(swapped[1], swapped[2]);
  bool saw_read_box = false;
  for (int k = 1; k < 400; ++k) {
    std::vector<Tool> before = tools();
    window.messages.clear();
    shell->reload_category();
    window.select_row(kList, 1);
    faults.arm(k, storage::FaultFileSystem::kRead | storage::FaultFileSystem::kLock);
    run("下移");
    bool fired = faults.fired();
    faults.arm(0);
    std::vector<Tool> after = tools();
    EXPECT_TRUE(after == four_tools() || after == swapped) << "after failing call " << k;
    for (const Shown& m : window.messages)
      saw_read_box = saw_read_box || m.text == "读取工具数据失败，未做任何更改。";
    if (!fired) break;
    if (after != before) {
      // The move went through; put it back for the next round.
      faults.arm(0);
      window.select_row(kList, 1);
      shell->exchange_rows(1, 2);
    }
  }
  EXPECT_TRUE(saw_read_box);
  EXPECT_EQ(fatal_count, 0);
}

TEST_F(ListCommandsTest, WithoutAnOpenTableTheCommandsRefuseBeforeTouchingIt) {
  start_with(four_tools());
  int views = 0;
  shell->hooks().open_view_panel = [&] { ++views; };
  shell->select_category("主板工具");  // no such table
  window.messages.clear();
  for (const char* item : {"删除", "上移", "下移", "修改"}) {
    window.select_row(kList, 1);
    run(item);
  }
  // The list is empty by now: a double-click finds no row to open.
  EXPECT_EQ(window.row_count(kList), 0);
  shell->events().dispatch(kList, Event::double_clicked);
  ASSERT_EQ(window.messages.size(), 4u);
  for (const Shown& m : window.messages) {
    EXPECT_EQ(m.text, "当前分类的数据库未能打开，无法进行此操作。");
    EXPECT_EQ(m.icon, MessageIcon::warning);
  }
  EXPECT_EQ(views, 0);
  EXPECT_EQ(fatal_count, 0);
  EXPECT_EQ(box.read("CPU工具"), four_tools());
}

TEST_F(ListCommandsTest, AddShowsItsHintThenOpensTheAddPanel) {
  start_with({});
  std::vector<std::string> order;
  window.on_message = [&](const Shown& m) { order.push_back("box " + m.text); };
  shell->hooks().open_add_panel = [&](std::string_view path) {
    order.push_back("panel [" + std::string(path) + "]");
  };
  run("添加工具");
  EXPECT_EQ(order,
            (std::vector<std::string>{"box 您可以直接拖文件到本窗口来添加工具。", "panel []"}));
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
}

TEST_F(ListCommandsTest, HelpAndAboutBoxes) {
  start_with({});
  run("查看帮助");
  run("关于工具");
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[0].text,
            "在分类菜单中可以选择需要修改的分类。\r\n拖动工具到本窗口可以快捷添加工具。\r\n"
            "双击列表中的工具可以查看/修改工具。\r\n右键单击工具可以移动/删除工具。");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::none);
  EXPECT_EQ(window.messages[1].text,
            "\r\n\r\n如有其他需求，可以联系岚澄工具箱官方定做。\r\n\r\n岚澄工具箱工具管理器 版本 " +
                std::string(toolmgr::kVersion));
  EXPECT_EQ(window.messages[1].icon, MessageIcon::question);
  for (const Shown& m : window.messages) {
    EXPECT_EQ(m.caption, "信息：");
    EXPECT_EQ(m.buttons, view::MessageButtons::ok);
  }
}

TEST_F(ListCommandsTest, ThePopupOffersEditWithoutAddAndItsItemsWork) {
  start_with(four_tools());
  shell->events().dispatch(kList, Event::right_clicked);
  EXPECT_TRUE(window.popups.empty());  // no selected row

  window.select_row(kList, 1);
  window.on_popup = [&](std::string_view) { shell->events().dispatch("上移", Event::clicked); };
  shell->events().dispatch(kList, Event::right_clicked);
  EXPECT_EQ(window.popups, std::vector<std::string>{"编辑 without 添加工具"});
  EXPECT_TRUE(window.menu_item_visible("添加工具"));
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "甲", "丙", "丁"}));
}

TEST_F(ListCommandsTest, DoubleClickOpensTheViewPanelOnlyOnASelectedRow) {
  start_with(four_tools());
  std::vector<int> opened;
  shell->hooks().open_view_panel = [&] { opened.push_back(window.selected_row(kList)); };
  shell->events().dispatch(kList, Event::double_clicked);
  window.select_row(kList, 2);
  shell->events().dispatch(kList, Event::double_clicked);
  run("修改");
  EXPECT_EQ(opened, (std::vector<int>{2, 2}));
}

TEST_F(ListCommandsTest, TheNoticeCountsDownOnceThenEnablesItsButton) {
  start_with({});
  window.set_enabled("超级按钮3", false);  // as the layout creates it
  std::vector<std::string> captions;
  for (int i = 0; i < 12; ++i) {
    shell->events().dispatch("时钟1", Event::tick);
    captions.push_back(utf8(window.text("超级按钮3")));
    if (i < 9) {
      EXPECT_FALSE(window.enabled("超级按钮3")) << i;
    }
  }
  std::vector<std::string> expected = {"确定(9)", "确定(8)", "确定(7)", "确定(6)",
                                       "确定(5)", "确定(4)", "确定(3)", "确定(2)",
                                       "确定(1)", "确定",    "确定",    "确定"};
  EXPECT_EQ(captions, expected);
  EXPECT_TRUE(window.enabled("超级按钮3"));
  EXPECT_EQ(window.timers["时钟1"], 1000);  // it goes on watching the table
  shell->events().dispatch("超级按钮3", Event::clicked);
  EXPECT_FALSE(window.visible("外形框4"));
}

}  // namespace
}  // namespace app_test

// The window's backups through the fake window: one taken before this run's first change of a
// category, a failed one stopping the change; 撤销本次全部修改 taking back this run's steps while
// the host (another program) writes the same tables between them; and 备份… listing the
// backups with what changed since, putting one back once the user has seen what it would lose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell.h"
#include "panels_fixture.h"

namespace app_test {
namespace {

using view::MessageAnswer;
using view::MessageIcon;

constexpr const char* kList = "超级列表框1";

class BackupCommandsTest : public PanelsTest {
 protected:
  void start(std::vector<Tool> cpu = {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")}) {
    start_with(cpu);
  }
  void run(const char* item) { click(item); }
  void delete_row(int row) {
    window.select_row(kList, row);
    window.answers.push_back(MessageAnswer::yes);
    run("删除");
  }
  void save_description(int row, const std::string& description) {
    window.select_row(kList, row);
    click("修改");
    type("修改_说明", description);
    click("保存修改按钮");
  }
  size_t backups_of(const std::string& base) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(
             fs_path(box.dir() + "/ToolManagerBackups/" + base), ec))
      n += e.path().extension() == ".EDB";
    return n;
  }
  std::vector<editing::Backup> backups() {
    return shell->backups()->list(shell->table_path("CPU工具"));
  }
  std::vector<std::string> names() { return window.column(kList, 0); }
  bool can(const char* item) { return window.menu_enabled(item); }

  // The host, another program, writing the tables as it does: field by field, in place.
  storage::Database& host_open(const char* base) {
    host_db = std::make_unique<storage::Database>();
    EXPECT_TRUE(host_db->open_table(box.table(base), "kestrova907"));
    return *host_db;
  }
  void host_writes(const char* base, int record, const char* field, const std::string& text) {
    storage::Database& host = host_open(base);
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk(field), storage::Value::text(gbk(text))));
    host_db.reset();
  }
  void host_appends(const char* base, const Tool& t) {
    storage::Database& host = host_open(base);
    ASSERT_TRUE(host.append_record());
    const std::pair<const char*, const std::string*> texts[] = {
        {"工具名", &t.name},
        {"路径", &t.path},
        {"目录", &t.directory},
        {"说明", &t.description},
        {"处理后的工具名", &t.display_name}};
    for (const auto& [field, value] : texts)
      ASSERT_TRUE(host.write_field(gbk(field), storage::Value::text(gbk(*value))));
    const std::pair<const char*, const std::string*> icons[] = {
        {"图标", &t.icon32}, {"图标40", &t.icon40}, {"图标48", &t.icon48}};
    for (const auto& [field, value] : icons)
      ASSERT_TRUE(host.write_field(gbk(field), storage::Value::bytes(*value)));
    host_db.reset();
  }

  std::unique_ptr<storage::Database> host_db;
};

TEST_F(BackupCommandsTest, UndoingTheRunAsksWhatItWillDoAndMakesItsStepsRedoable) {
  start();
  const std::vector<Tool> before = tools();
  // Greyed, and refused, while this run changed nothing in the category.
  EXPECT_FALSE(can("撤销本次全部修改"));
  run("撤销本次全部修改");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "本次运行没有修改过“CPU工具”，没有可撤销的修改。");
  EXPECT_EQ(backups_of("CPU工具"), 0u);

  delete_row(0);
  EXPECT_TRUE(can("撤销本次全部修改"));
  window.select_row(kList, 1);
  run("上移");
  EXPECT_EQ(backups_of("CPU工具"), 1u);  // once for the run, not once per change
  const std::vector<Tool> changed = tools();
  ASSERT_NE(changed, before);

  // No, the default, keeps the changes. The question names the steps it takes back, newest
  // first, and says what stays.
  window.messages.clear();
  window.answers.push_back(MessageAnswer::no);
  run("撤销本次全部修改");
  ASSERT_EQ(window.messages.size(), 1u);
  const std::string& question = window.messages[0].text;
  EXPECT_EQ(question.rfind("是否撤销本次运行对“CPU工具”的全部修改？", 0), 0u) << question;
  EXPECT_NE(question.find("逐步撤销本程序在“CPU工具”中所做的 2 步修改：移动“丙”、删除“甲”。"),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("其他程序（例如工具箱本身）此后添加或修改的工具都会保留"),
            std::string::npos)
      << question;
  EXPECT_NE(question.find("可以用“重做”逐步恢复"), std::string::npos) << question;
  EXPECT_EQ(window.messages[0].preferred, MessageAnswer::no);
  EXPECT_EQ(tools(), changed);

  window.messages.clear();
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  EXPECT_EQ(window.messages.size(), 1u);  // the question only: every step was taken back
  EXPECT_EQ(tools(), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_EQ(backups_of("CPU工具"), 1u);  // taken back step by step: no table replaced
  // The steps taken back are redone one by one, oldest first; nothing is left to undo-run.
  EXPECT_FALSE(can("撤销本次全部修改"));
  EXPECT_FALSE(can("撤销"));
  ASSERT_TRUE(can("重做"));
  EXPECT_EQ(window.menu_item_text("重做"), "重做 删除“甲”（CPU工具）");
  window.messages.clear();
  run("撤销本次全部修改");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{
                "本次运行对“CPU工具”的修改已没有可撤销的步骤（都已撤销，或已随恢复备份清除）。"});
  window.messages.clear();
  run("重做");
  run("重做");
  EXPECT_EQ(window.message_texts(), std::vector<std::string>{});
  EXPECT_EQ(tools(), changed);
  EXPECT_TRUE(can("撤销本次全部修改"));

  // Other categories have their own steps and backups.
  EXPECT_EQ(backups_of("主板工具"), 0u);
  run("主板工具");
  EXPECT_FALSE(can("撤销本次全部修改"));
  delete_row(0);
  EXPECT_TRUE(can("撤销本次全部修改"));
  run("CPU工具");
  EXPECT_TRUE(can("撤销本次全部修改"));
  EXPECT_EQ(backups_of("主板工具"), 1u);
}

// The case: the host adds a tool and changes others between our steps. The run's own
// steps go, newest first; the host's tool and edits stay; a step over a tool the host changed
// is named and left.
TEST_F(BackupCommandsTest, UndoingTheRunKeepsWhatTheHostDidBetweenOurSteps) {
  start({sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), sample_tool("丁")});
  delete_row(1);                                  // 甲 丙 丁
  host_appends("CPU工具", sample_tool("戊"));     // 甲 丙 丁 戊
  save_description(1, "改过");                    // 甲 丙' 丁 戊
  host_writes("CPU工具", 3, "说明", "主机改过");  // 甲 丙' 丁h 戊
  window.select_row(kList, 0);
  run("移到底部");                              // 丙' 丁h 戊 甲
  host_writes("CPU工具", 1, "工具名", "丙丙");  // the host renames our saved 丙
  const std::vector<Tool> hosts = tools();
  ASSERT_EQ(hosts.size(), 4u);

  window.messages.clear();
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  EXPECT_NE(window.messages[0].text.find("3 步修改：移动“甲”、修改“丙”、删除“乙”。"),
            std::string::npos)
      << window.messages[0].text;
  // 甲 back on top, 乙 back after it; 丙 as the host left it; the host's 丁 and 戊 kept.
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙"), hosts[0], hosts[1],
                                        hosts[2]}));
  EXPECT_EQ(tools()[3].description, "主机改过");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙丙", "丁", "戊"}));
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text,
            "撤销本次全部修改没有全部完成：“CPU工具”的 3 步修改中，已撤销 2 步。以下没有撤销：\r\n"
            "  修改“丙”：“丙”已被其他程序修改，保留其修改。\r\n\r\n"
            "其他程序所做的修改都已保留。");
  EXPECT_EQ(window.messages[1].icon, MessageIcon::warning);

  // The refused step is another program's by now: gone. The two taken are redoable, and a
  // redo after it checks the table again.
  EXPECT_FALSE(can("撤销"));
  EXPECT_FALSE(can("撤销本次全部修改"));
  ASSERT_TRUE(can("重做"));
  run("重做");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙丙", "丁", "戊"}));
}

// A move to another category is taken back in both tables, where putting the source's backup
// back left the tool in both; a dropped batch whose one tool the host edited is taken back but
// for that tool.
TEST_F(BackupCommandsTest, UndoingTheRunTakesAMoveBackFromBothTablesAndABatchButTheHostsTool) {
  start();
  window.select_row(kList, 1);
  run("移动到/主板工具");  // CPU: 甲 丙; 主板: 主板 乙
  drop_source.receiver({write_file(box.dir(), "批/一.exe", "MZ"),
                        write_file(box.dir(), "批/二.exe", "MZ"),
                        write_file(box.dir(), "批/三.exe", "MZ")});
  ASSERT_EQ(names(), (std::vector<std::string>{"甲", "丙", "一", "二", "三"}));
  host_writes("CPU工具", 4, "说明", "主机改过");
  host_appends("主板工具", sample_tool("己"));
  const std::vector<Tool> hosts = tools();

  window.messages.clear();
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  EXPECT_EQ(tools(),
            (std::vector<Tool>{sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), hosts[3]}));
  EXPECT_EQ(tools("主板工具"), (std::vector<Tool>{sample_tool("主板"), sample_tool("己")}));
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_NE(window.messages[0].text.find(
                "2 步修改：添加 3 个工具、移动“乙”。\r\n其中移动“乙”（主板工具、CPU工具）也改动了"
                "其他分类，那里的部分一并撤销。"),
            std::string::npos)
      << window.messages[0].text;
  EXPECT_EQ(
      window.messages[1].text,
      "撤销本次全部修改没有全部完成：“CPU工具”的 2 步修改中，已撤销 1 步，1 步只撤销了一部分。"
      "以下没有撤销：\r\n"
      "  添加 3 个工具：“二”已被其他程序修改，保留其修改。\r\n\r\n"
      "其他程序所做的修改都已保留。");
}

// The stick pulled: nothing is taken back, the folder is named, and every step stays.
// 历史…: this run's steps, newest first, then the run's start; choosing one takes back every
// step after it, each with undo's checks, and a step the host's work refuses stops the rest.
TEST_F(BackupCommandsTest, TheHistoryTakesBackEverythingAfterTheStepChosen) {
  start();
  window.messages.clear();
  run("历史…");
  EXPECT_EQ(window.message_texts(), std::vector<std::string>{"本次运行还没有可撤销的修改。"});
  EXPECT_FALSE(can("历史…"));

  delete_row(0);                  // 乙 丙
  save_description(0, "新说明");  // 乙's 说明
  delete_row(1);                  // 乙
  ASSERT_TRUE(can("历史…"));
  window.messages.clear();
  window.list_answers = {{"", 0}, {"", 2}};
  window.answers = {MessageAnswer::yes};
  run("历史…");  // the newest: nothing after it
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"这已是最近的一步，没有要撤销的修改。"});
  run("历史…");
  ASSERT_EQ(window.lists_shown.size(), 2u);
  const std::vector<std::vector<std::string>> rows = window.lists_shown[1].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"3", "删除“丙”", "CPU工具"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "删除“甲”", "CPU工具"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"0", "（本次运行开始时）", ""}));
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(
      window.messages[1].text.rfind("是否撤销最近的 2 步修改？\r\n\r\n  删除“丙”（CPU工具）", 0),
      0u)
      << window.messages[1].text;
  EXPECT_EQ(names(), (std::vector<std::string>{"乙", "丙"}));
  EXPECT_EQ(tools()[0], sample_tool("乙"));
  EXPECT_TRUE(can("重做"));

  // The host puts 甲 back meanwhile: taking back its delete would put it in twice, so nothing
  // is written and the step stays.
  host_appends("CPU工具", sample_tool("甲"));
  window.messages.clear();
  window.list_answers = {{"", 1}};
  window.answers = {MessageAnswer::yes};
  run("历史…");
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text.rfind("“CPU工具”中已有“甲”（工具名和路径相同），无法撤销", 0),
            0u)
      << window.messages[1].text;
  EXPECT_EQ(tools().size(), 3u);
}

TEST_F(BackupCommandsTest, UndoingTheRunWithTheToolboxGoneKeepsEveryStep) {
  start();
  delete_row(0);
  window.select_row(kList, 1);
  run("上移");
  const std::vector<Tool> changed = tools();
  std::filesystem::rename(fs_path(box.dir() + "/List"), fs_path(box.dir() + "/List-pulled"));
  faults.arm_from(1, storage::FaultFileSystem::kAll);
  window.messages.clear();
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  faults.arm(0);
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text,
            "找不到工具箱文件夹“" + box.dir() +
                "”中的 List 文件夹（U 盘可能已被拔出），未做任何更改。请重新插入后再试。");
  std::filesystem::rename(fs_path(box.dir() + "/List-pulled"), fs_path(box.dir() + "/List"));
  EXPECT_EQ(tools(), changed);
  EXPECT_TRUE(can("撤销本次全部修改"));
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销 移动“丙”（CPU工具）");
  window.answers.push_back(MessageAnswer::yes);
  run("撤销本次全部修改");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
}

// 备份…: picked in a list saying what changed since each; the question lists what the backup
// would take away by 工具名, the host's work included, and is asked again when the host writes
// while it is up; the restore is one change, and the category's steps go with it.
TEST_F(BackupCommandsTest, RestoringABackupNamesWhatItWouldLoseFirst) {
  start();
  const std::vector<Tool> before = tools();
  window.messages.clear();
  run("备份…");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"“CPU工具”还没有备份。本程序在修改一个分类之前备份它，备份"
                                     "在工具箱文件夹的 ToolManagerBackups 文件夹里。"});
  EXPECT_TRUE(window.lists_shown.empty());

  delete_row(0);                                  // 乙 丙, after the backup of 甲 乙 丙
  host_appends("CPU工具", sample_tool("戊"));     // 乙 丙 戊
  host_writes("CPU工具", 2, "说明", "主机改过");  // 乙 丙h 戊
  shell->watch_table();                           // the list follows the host
  window.select_row(kList, 0);
  run("移到底部");  // 丙h 戊 乙
  const std::vector<Tool> changed = tools();
  ASSERT_EQ(backups().size(), 1u);
  const editing::Backup backup = backups()[0];

  // The list says, newest first, what changed since each backup; closing it changes nothing.
  window.messages.clear();
  window.list_answers = {{"", std::nullopt}};
  run("备份…");
  ASSERT_EQ(window.lists_shown.size(), 1u);
  EXPECT_EQ(window.lists_shown[0].caption, "“CPU工具”的备份");
  EXPECT_EQ(window.lists_shown[0].rows,
            (std::vector<std::vector<std::string>>{
                {editing::utc_text(backup.time) + "（本次运行修改前）", "3",
                 "添加 1 个：“戊”；删除 1 个：“甲”；修改 1 个：“丙”；顺序不同", backup.name}}));
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(tools(), changed);

  // No, the default, changes nothing.
  const std::string lost =
      "备份之后的以下修改将会丢失：\r\n"
      "  之后添加的工具将被删除：“戊”\r\n"
      "  之后修改过的工具将恢复为备份中的样子：“丙”\r\n"
      "  之后删除的工具将重新出现：“甲”\r\n"
      "  工具的顺序将恢复为备份时的顺序。";
  window.messages.clear();
  window.list_answers = {{"", 0}};
  window.answers = {MessageAnswer::no};
  run("备份…");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(
      window.messages[0].text,
      "是否用备份“" + backup.name + "”（" + editing::utc_text(backup.time) +
          " UTC，3 个工具）恢复“CPU工具”？\r\n\r\n" + lost +
          "\r\n\r\n恢复前会先把现在的内容另存为一个备份；“CPU工具”的撤销和重做记录将被清除。");
  EXPECT_EQ(window.messages[0].preferred, MessageAnswer::no);
  EXPECT_EQ(tools(), changed);
  EXPECT_TRUE(can("撤销"));

  // The host adds a tool while the question is up: asked again, with that tool named.
  window.messages.clear();
  window.list_answers = {{"", 0}};
  window.answers = {MessageAnswer::yes, MessageAnswer::yes};
  bool appended = false;
  window.on_message = [&](const Shown&) {
    if (!appended) host_appends("CPU工具", sample_tool("己"));
    appended = true;
  };
  run("备份…");
  window.on_message = nullptr;
  ASSERT_EQ(window.messages.size(), 3u);
  EXPECT_EQ(window.messages[1].text.rfind(
                "在您确认期间，“CPU工具”又被其他程序修改了，请按现在的内容重新确认。", 0),
            0u)
      << window.messages[1].text;
  EXPECT_NE(window.messages[1].text.find("之后添加的工具将被删除：“戊”、“己”"), std::string::npos)
      << window.messages[1].text;
  EXPECT_EQ(tools(), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
  // What it replaced is a backup of its own; the history of the category is rebased.
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(window.messages[2].text, "已用备份“" + backup.name +
                                         "”恢复“CPU工具”。恢复前的内容已另存为备份“" +
                                         backups()[1].name + "”。");
  EXPECT_EQ(Toolbox::read_table(backups()[1].table_file).size(), 4u);
  EXPECT_FALSE(can("撤销"));
  EXPECT_FALSE(can("重做"));
  EXPECT_FALSE(can("撤销本次全部修改"));

  // A backup the same as the table loses nothing, and says so; in the list too.
  window.messages.clear();
  window.lists_shown.clear();
  window.list_answers = {{"", 1}};
  window.answers = {MessageAnswer::no};
  run("备份…");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_NE(window.messages[0].text.find("现在的工具与备份中的完全相同，恢复不会丢失任何修改。"),
            std::string::npos)
      << window.messages[0].text;
  ASSERT_EQ(window.lists_shown.size(), 1u);
  ASSERT_EQ(window.lists_shown[0].rows.size(), 2u);
  EXPECT_EQ(window.lists_shown[0].rows[0][2],
            "添加 1 个：“甲”；删除 2 个：“戊”、“己”；修改 1 个：“丙”；顺序不同");
  EXPECT_EQ(window.lists_shown[0].rows[1][2], "与现在相同");
  EXPECT_EQ(window.lists_shown[0].rows[1][3], backup.name);
}

TEST_F(BackupCommandsTest, ABackupThatCannotBeTakenStopsTheChangeWithAMessage) {
  start();
  std::ofstream(fs_path(box.dir() + "/ToolManagerBackups")) << "in the way";
  const std::vector<Tool> before = tools();
  delete_row(1);
  EXPECT_EQ(tools(), before);
  ASSERT_GE(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].text.rfind("修改前的备份失败，未做任何更改。", 0), 0u)
      << window.messages[1].text;
  EXPECT_EQ(window.messages[1].icon, MessageIcon::error);
}

}  // namespace
}  // namespace app_test

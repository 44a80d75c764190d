// Start-up, the category catalogue, reloading and the tool list, through the fake window on
// real protected tables.
#include "app/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/catalogue.h"
#include "app/table_messages.h"
#include "fake_window.h"
#include "imaging/imaging.h"
#include "shell_options.h"
#include "storage/create.h"
#include "storage/error.h"
#include "storage/file_wrapper.h"
#include "storage/testing/memory_file.h"
#include "test_folders.h"
#include "toolbox_fixture.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageIcon;

std::vector<std::string> all_bases() {
  std::vector<std::string> out;
  for (const app::Category& c : app::kCatalogue) out.emplace_back(c.base_name);
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::set_fatal_handler([this](std::string_view report) {
      fatal_reports.emplace_back(report);
      ADD_FAILURE() << "fatal: " << report;
    });
  }
  void TearDown() override { storage::set_fatal_handler({}); }

  app::Shell& make_shell(const std::string& start_dir = {}) {
    shell = std::make_unique<app::Shell>(
        window, db,
        app_test::settled_options(box.dir(), start_dir.empty() ? box.dir() : start_dir));
    return *shell;
  }

  Toolbox box;
  FakeWindow window;
  storage::Database db;
  std::unique_ptr<app::Shell> shell;
  std::vector<std::string> fatal_reports;
};

TEST_F(ShellTest, RefusesToStartOutsideAToolboxFolder) {
  struct Case {
    bool list, skin;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    Toolbox here;
    if (!c.list) std::filesystem::remove(fs_path(here.dir() + "/List"));
    if (!c.skin) std::filesystem::remove(fs_path(here.dir() + "/Skin"));
    FakeWindow w;
    storage::Database d;
    app::Shell s(w, d, {here.dir(), here.dir()});
    std::optional<int> code = s.start();
    ASSERT_TRUE(code.has_value()) << c.list << c.skin;
    EXPECT_EQ(*code, 0);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].text, "本工具需放到岚澄工具箱运行目录才能运行。");
    EXPECT_EQ(w.messages[0].caption, "信息：");
    EXPECT_EQ(w.messages[0].icon, MessageIcon::none);
    EXPECT_FALSE(d.has_current_table());  // no later step ran
    EXPECT_TRUE(w.icon_slots.empty());
  }
}

TEST_F(ShellTest, StartsOnTheCpuCategoryAndPreparesTheWindow) {
  box.create("CPU工具", {sample_tool("甲"), {"乙", "C:\\b.exe", "", "", "", "", "", ""}});
  // Started with another working directory (a shortcut's, a console's): the program's own
  // folder is the toolbox.
  const std::string elsewhere = app_test::make_temp_folder("toolmgr-elsewhere-");
  ASSERT_FALSE(make_shell(elsewhere).start().has_value());
  std::filesystem::remove_all(fs_path(elsewhere));

  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(shell->open_category(), "CPU工具");
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(window.column("超级列表框1", 1),
            (std::vector<std::string>{"岚澄工具箱目录\\Tools\\甲.exe", "C:\\b.exe"}));
  EXPECT_EQ(window.column("超级列表框1", 2),
            (std::vector<std::string>{"岚澄工具箱目录\\Tools\\", ""}));
  EXPECT_EQ(window.column("超级列表框1", 3), (std::vector<std::string>{"甲说明", ""}));
  // A tool whose program is missing says so in words; a Windows path elsewhere only Windows
  // can look for.
#ifdef _WIN32
  EXPECT_EQ(window.column("超级列表框1", 4), (std::vector<std::string>{"缺少程序", "缺少程序"}));
#else
  EXPECT_EQ(window.column("超级列表框1", 4), (std::vector<std::string>{"缺少程序", "双击查看"}));
#endif

  EXPECT_EQ(window.positions["外形框1"], std::make_pair(0, 0));
  EXPECT_EQ(window.positions["外形框4"], std::make_pair(0, 0));
  EXPECT_EQ(window.holder_colours["外形框1"], std::make_pair(0x373737u, 0x373737u));
  std::vector<std::pair<int, int>> slots = {{0, 0}, {57, 0}, {122, 0}};
  EXPECT_EQ(window.icon_slots["动画框1"], slots);
  EXPECT_EQ(window.icon_slots["动画框2"], slots);
  EXPECT_EQ(window.timers["时钟1"], 1000);
  EXPECT_EQ(shell->countdown(), 10);
}

// Started through PATH from inside a toolbox: the program's folder holds no toolbox, the
// working directory does, and its tables open.
TEST_F(ShellTest, AWorkingDirectoryThatIsAToolboxServesAProgramFromElsewhere) {
  box.create("CPU工具", {sample_tool("甲")});
  Toolbox elsewhere;  // a folder of its own, without List and Skin
  std::filesystem::remove_all(fs_path(elsewhere.dir() + "/List"));
  // Any entry named so counts, in any case: a plain file too.
  std::filesystem::remove(fs_path(box.dir() + "/Skin"));
  { std::ofstream(fs_path(box.dir() + "/skin")) << "x"; }
  app::Shell s(window, db, {elsewhere.dir(), box.dir()});
  ASSERT_FALSE(s.start().has_value());
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"甲"});
}

// A toolbox folder copied from a system that ignores case may spell its folder "list".
TEST_F(ShellTest, TheListFolderIsFoundWhateverItsCase) {
  box.create("CPU工具", {sample_tool("甲")});
  std::filesystem::rename(fs_path(box.dir() + "/List"), fs_path(box.dir() + "/list"));
  ASSERT_FALSE(make_shell().start().has_value());
  EXPECT_TRUE(window.messages.empty());
  EXPECT_TRUE(db.has_current_table());
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲"}));
}

// Both lookups go through the file layer the tables are opened in, so a toolbox held in
// memory (or on a system with its own file calls) serves them as well.
TEST_F(ShellTest, TheStartUpTestAndTheListFolderGoThroughTheFileLayer) {
  storage::MemoryFileSystem memory;
  memory.add("/box/list", "");  // the folders, as entries of any kind
  memory.add("/box/SKIN", "");
  std::string table, side, error;
  ASSERT_TRUE(storage::make_table_bytes(Toolbox::fields(), "kestrova907", &table, &side, &error));
  memory.add("/box/list/CPU工具.edb", table);
  memory.add("/box/list/CPU工具.edt", side);
  {
    storage::Database writer(memory);
    ASSERT_TRUE(writer.open_table("/box/list/CPU工具.edb", "kestrova907"));
    ASSERT_TRUE(writer.append_record());
    ASSERT_TRUE(writer.write_field(gbk("工具名"), storage::Value::text(gbk("甲"))));
  }
  storage::Database in_memory(memory);
  app::Shell s(window, in_memory, {"/box", "/box", &memory});
  ASSERT_FALSE(s.start().has_value());
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(s.table_path("CPU工具"), "/box/list/CPU工具.edb");
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲"}));

  memory.files.erase("/box/SKIN");
  FakeWindow w;
  storage::Database d(memory);
  app::Shell refused(w, d, {"/box", "/box", &memory});
  EXPECT_EQ(refused.start(), std::optional<int>(0));
  EXPECT_EQ(w.message_texts(),
            (std::vector<std::string>{"本工具需放到岚澄工具箱运行目录才能运行。"}));
}

TEST_F(ShellTest, EveryCategoryMenuItemOpensItsOwnTable) {
  box.create_all(all_bases());
  ASSERT_FALSE(make_shell().start().has_value());
  for (const app::Category& c : app::kCatalogue) {
    ASSERT_TRUE(shell->events().dispatch(c.label, Event::clicked)) << c.label;
    EXPECT_EQ(shell->open_category(), c.base_name);
    EXPECT_EQ(window.checked_items.size(), 1u);
    EXPECT_TRUE(window.checked_items.count(c.label)) << c.label;
    EXPECT_EQ(utf8(window.title), "岚澄工具箱工具管理器 - " + std::string(c.label));
    EXPECT_EQ(window.column("超级列表框1", 0),
              std::vector<std::string>{std::string(c.base_name) + "-工具"})
        << c.label;
  }
  // The two labels that differ from their files.
  shell->events().dispatch("磁盘工具", Event::clicked);
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"硬盘工具-工具"});
  shell->events().dispatch("综合工具", Event::clicked);
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"综合检测-工具"});
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ShellTest, TheCategoryComboSwitchesByRow) {
  box.create_all(all_bases());
  make_shell().start();
  window.set_current_index("组合框1", 3);
  shell->events().dispatch("组合框1", Event::item_selected, 3);
  EXPECT_EQ(shell->open_category(), "显卡工具");
  for (int outside : {-1, 11}) {
    window.set_current_index("组合框1", outside);
    shell->on_category_combo_selected();
    EXPECT_EQ(shell->open_category(), "显卡工具");
  }
}

TEST_F(ShellTest, ReselectingTheOpenCategoryRebuildsTheListAndLosesTheSelection) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  make_shell().start();
  window.select_row("超级列表框1", 1);
  int clears = window.clears;
  shell->events().dispatch("CPU工具", Event::clicked);
  EXPECT_EQ(window.clears, clears + 1);
  EXPECT_EQ(window.selected_row("超级列表框1"), -1);
  EXPECT_EQ(window.row_count("超级列表框1"), 2);
}

TEST_F(ShellTest, AMissingTableEmptiesTheListAndLeavesNoTable) {
  box.create("CPU工具", {sample_tool("甲")});
  make_shell().start();
  shell->events().dispatch("主板工具", Event::clicked);
  ASSERT_EQ(window.messages.size(), 1u);
  // The box's fixed words first, then what happened and what to do.
  EXPECT_EQ(window.messages[0].text.rfind("打开数据库失败。\n\n", 0), 0u);
  EXPECT_NE(window.messages[0].text.find("List 文件夹"), std::string::npos);
  EXPECT_EQ(window.messages[0].caption, "错误");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::error);
  EXPECT_EQ(shell->open_category(), "主板工具");
  EXPECT_FALSE(shell->has_table());
  EXPECT_TRUE(window.column("超级列表框1", 0).empty());
  EXPECT_FALSE(window.close_requested);
}

// Another program holding the table files: an open of a table file meets a sharing conflict
// while `busy_opens` lasts. Time passes only by sleeping.
class BusyFileSystem final : public storage::FileSystemWrapper {
 public:
  BusyFileSystem() : FileSystemWrapper(storage::native_file_system()) {}
  int busy_opens = 0;
  uint32_t ticks = 0;

  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    if (busy_opens > 0 && path.ends_with(".edb")) {
      --busy_opens;
      return storage::kSharingViolation;
    }
    return inner().open(path, mode, share, out);
  }
  uint32_t tick_count() override { return ticks; }
  void sleep_ms(int ms) override { ticks += static_cast<uint32_t>(ms); }
};

// The host holds the table for a moment after a delete: the reload waits for it, and a delete
// shows only its question. Held for good, the box says the table is in use.
TEST_F(ShellTest, AnOpenWaitsForATableInUseThenSaysItIsInUse) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  BusyFileSystem busy;
  storage::Database held_db(busy);
  app::ShellOptions options = app_test::settled_options(box.dir(), box.dir());
  options.file_system = &busy;
  app::Shell s(window, held_db, options);
  ASSERT_FALSE(s.start().has_value());

  window.select_row("超级列表框1", 0);
  window.answers = {view::MessageAnswer::yes};
  busy.busy_opens = 5;
  s.events().dispatch("删除", Event::clicked);
  EXPECT_EQ(window.message_texts().size(), 1u);  // the question
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"乙"});
  EXPECT_EQ(busy.busy_opens, 0);
  EXPECT_GT(busy.ticks, 0u);

  window.messages.clear();
  busy.busy_opens = 1000000;
  busy.ticks = 0;
  s.reload_category();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  EXPECT_GE(busy.ticks, 2000u);
  EXPECT_LT(busy.ticks, 2100u);
  EXPECT_FALSE(s.has_table());
  EXPECT_TRUE(window.column("超级列表框1", 0).empty());
}

// A drive that answers nothing of its folders: the list shows at once, the window goes on
// working, and the rows are marked as the check's results come, the timer ticking quickly
// meanwhile and once a second again after.
TEST_F(ShellTest, TheListShowsAtOnceAndIsMarkedAsTheCheckOfItsProgramsGoes) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  box.create("主板工具", {sample_tool("主板")});
  std::filesystem::create_directories(fs_path(box.dir()) / "Tools");
  std::ofstream(fs_path(box.dir()) / fs_path("Tools/甲.exe")) << "MZ";
  test_support::TestFolders slow;
  slow.hold();
  storage::Database slow_db(slow);
  app::ShellOptions options = app_test::settled_options(box.dir(), box.dir());
  options.file_system = &slow;
  options.program_check_wait_ms = 0;
  app::Shell s(window, slow_db, options);
  // Let go before the shell goes, whatever fails: its check waits in a call.
  struct LetGo {
    test_support::TestFolders& folders;
    ~LetGo() { folders.let_go(); }
  } let_go{slow};

  ASSERT_FALSE(s.start().has_value());
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(window.column("超级列表框1", 4), (std::vector<std::string>{"双击查看", "双击查看"}));
  EXPECT_TRUE(window.warnings["超级列表框1"].empty());
  EXPECT_EQ(window.timer_interval("时钟1"), 50);
  // The window is not held: another category and back, a tick, each answered while the drive
  // still holds the check.
  s.select_category("主板工具");
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"主板"});
  s.select_category("CPU工具");
  s.events().dispatch("时钟1", Event::tick);
  for (int i = 0; i < 60000 && !slow.waiting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(slow.waiting());
  EXPECT_EQ(s.missing_count(), 0);

  slow.let_go();
  for (int i = 0; i < 60000 && window.timer_interval("时钟1") != 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.events().dispatch("时钟1", Event::tick);
  }
  EXPECT_EQ(window.timer_interval("时钟1"), 1000);
  EXPECT_EQ(window.column("超级列表框1", 4), (std::vector<std::string>{"双击查看", "缺少程序"}));
  ASSERT_EQ(window.warnings["超级列表框1"].size(), 1u);
  EXPECT_TRUE(window.warnings["超级列表框1"].count(1));
  EXPECT_EQ(s.missing_count(), 1);
  EXPECT_EQ(window.menu_item_text("只显示缺少程序的工具"), "只显示缺少程序的工具 (1)");

  // Read again, the list shows at once what the last check found, before its own check ends.
  slow.hold();
  s.reload_category();
  EXPECT_EQ(window.column("超级列表框1", 4), (std::vector<std::string>{"双击查看", "缺少程序"}));
  EXPECT_EQ(s.missing_count(), 1);

  // Only the missing ones shown: a tool the check finds missing later shows up when it is found.
  s.toggle_only_missing();
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"乙"});
  {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(1));
    ASSERT_TRUE(host.write_field(gbk("路径"),
                                 storage::Value::text(gbk("岚澄工具箱目录\\Tools\\没有.exe"))));
  }
  s.reload_category();
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"乙"});
  slow.let_go();
  for (int i = 0; i < 60000 && window.timer_interval("时钟1") != 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.events().dispatch("时钟1", Event::tick);
  }
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(s.missing_count(), 2);
}

// Write-protected table files: opening them for writing is refused.
class WriteProtectedFileSystem final : public storage::FileSystemWrapper {
 public:
  WriteProtectedFileSystem() : FileSystemWrapper(storage::native_file_system()) {}
  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    if (mode == storage::OpenMode::read_write) return storage::kAccessDenied;
    return inner().open(path, mode, share, out);
  }
};

// A write-protected table is listed, says it can only be read, and a change fails and writes
// nothing.
TEST_F(ShellTest, AWriteProtectedTableIsBrowsedReadOnly) {
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  WriteProtectedFileSystem protected_files;
  storage::Database read_only_db(protected_files);
  app::ShellOptions options = app_test::settled_options(box.dir(), box.dir());
  options.file_system = &protected_files;
  app::Shell s(window, read_only_db, options);
  ASSERT_FALSE(s.start().has_value());
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(
      window.message_texts(),
      std::vector<std::string>{
          "这个分类的数据库没有写入权限（文件只读，或在只读的磁盘上），只能查看，无法修改。"});

  for (const char* item : {"删除", "上移", "下移"}) {
    window.messages.clear();
    window.select_row("超级列表框1", 1);
    s.events().dispatch(item, Event::clicked);
    EXPECT_EQ(
        window.message_texts(),
        std::vector<std::string>{
            "这个分类的数据库没有写入权限（文件只读，或在只读的磁盘上），只能查看，无法修改。"})
        << item;
  }
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{sample_tool("甲"), sample_tool("乙")}));
}

TEST_F(ShellTest, AWrongPasswordOrDamagedTableIsAFailedOpen) {
  std::string error;
  ASSERT_TRUE(storage::create_table(box.table("CPU工具"), Toolbox::fields(), "other", &error));
  { std::ofstream(fs_path(box.table("主板工具"))) << "not a table at all"; }
  make_shell().start();
  shell->select_category("主板工具");
  const auto texts = window.message_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("密码与工具箱的数据库不符"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("不是数据库文件"), std::string::npos) << texts[1];
  EXPECT_FALSE(shell->has_table());
}

// Where a change cut off by a crash and overtaken by another program may have left a cut
// value: by the tool's number and the field's own name.
TEST(TableMessagesTest, ANoticeNamesTheToolsAndFields) {
  storage::Notice n;
  n.kind = storage::Notice::Kind::journal_set_aside;
  n.journal = "/x/List/CPU工具.edb.journal-set-aside";
  storage::NoticePlace icon;
  icon.record = 3;
  icon.field = "\xcd\xbc\xb1\xea";  // 图标 in GBK
  storage::NoticePlace appended;
  appended.what = storage::NoticePlace::What::appended_record;
  appended.record = 9;
  n.places = {icon, appended};
  const std::string text = app::notice_message(n);
  EXPECT_NE(text.find("其他程序"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  第 3 个工具的“图标”\n  新添加的第 9 个工具"), std::string::npos) << text;
  EXPECT_NE(text.find("“CPU工具.edb.journal-set-aside”"), std::string::npos) << text;
  n.kind = storage::Notice::Kind::values_lost;
  EXPECT_NE(app::notice_message(n).find("已丢失"), std::string::npos);
  // A read-only open shows a change a crash cut off as finished (an older journal: undone).
  n.kind = storage::Notice::Kind::shown_finished;
  EXPECT_NE(app::notice_message(n).find("完成那次修改之后的内容"), std::string::npos);
  n.kind = storage::Notice::Kind::shown_before_change;
  EXPECT_NE(app::notice_message(n).find("修改之前的内容"), std::string::npos);
}

// A journal a crash left that could not be used is set aside; the open goes on and the
// window says what happened and where the journal went.
TEST_F(ShellTest, AnOpenThatSetsAJournalAsideSaysSo) {
  box.create("CPU工具", {sample_tool("甲")});
  { std::ofstream(fs_path(box.table("CPU工具") + ".journal")) << "not a journal"; }
  make_shell().start();
  EXPECT_TRUE(shell->has_table());
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"甲"});
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  EXPECT_NE(window.messages[0].text.find("恢复记录已损坏"), std::string::npos);
  EXPECT_NE(window.messages[0].text.find("“CPU工具.edb.journal-set-aside”"), std::string::npos)
      << window.messages[0].text;
  EXPECT_TRUE(std::filesystem::exists(fs_path(box.table("CPU工具") + ".journal-set-aside")));
}

TEST_F(ShellTest, TablesOfFewerThanSixFieldsEndTheProgram) {
  box.create("CPU工具", {sample_tool("甲")}, 6);
  box.create("主板工具", {sample_tool("乙")}, 5);
  make_shell().start();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"甲"});

  shell->select_category("主板工具");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "岚澄工具箱版本太低，请更新。");
  EXPECT_EQ(window.messages[0].caption, "信息：");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  EXPECT_TRUE(window.close_requested);
  EXPECT_EQ(window.column("超级列表框1", 0), std::vector<std::string>{"甲"});  // not listed
}

TEST_F(ShellTest, AnEmptyCategoryGivesAnEmptyListThatIgnoresClicks) {
  box.create("CPU工具", {});
  make_shell().start();
  int views = 0;
  shell->hooks().open_view_panel = [&] { ++views; };
  EXPECT_EQ(window.row_count("超级列表框1"), 0);
  shell->events().dispatch("超级列表框1", Event::right_clicked);
  shell->events().dispatch("超级列表框1", Event::double_clicked);
  EXPECT_TRUE(window.popups.empty());
  EXPECT_EQ(views, 0);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ShellTest, StartAndStopHooksRunAtTheEndsOfTheSequence) {
  box.create("CPU工具", {});
  make_shell();
  std::vector<std::string> order;
  auto state = [&](const char* step) {
    order.push_back(std::string(step) + ", timer " + std::to_string(window.timers["时钟1"]) +
                    (imaging::imaging_started() ? ", imaging" : ", no imaging"));
  };
  shell->hooks().started = [&] { state("started"); };
  shell->hooks().stopping = [&] { state("stopping"); };
  shell->start();
  shell->shutdown();
  EXPECT_EQ(order, (std::vector<std::string>{"started, timer 1000, imaging",
                                             "stopping, timer 1000, no imaging"}));
}

}  // namespace
}  // namespace app_test

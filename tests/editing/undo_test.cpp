// 撤销 and 重做 through the fake window: each user action is one step, taken back and made
// again byte for byte, refused when another program changed the tool since.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "panels_fixture.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

constexpr const char* kList = "超级列表框1";

class UndoTest : public PanelsTest {
 protected:
  void restart(const std::vector<Tool>& tools) {
    manager.reset();
    std::filesystem::remove_all(fs_path(box.dir() + "/List"));
    std::filesystem::create_directory(fs_path(box.dir() + "/List"));
    start_with(tools);
  }
  void host_renames(int record, const std::string& name) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk(name))));
  }
  void host_deletes(int record) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.mark_deleted());
    ASSERT_TRUE(host.pack_table());
  }
  void host_describes(const char* base, int record, const std::string& description) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(gbk("说明"), storage::Value::text(gbk(description))));
  }
  // Appends `t` as the host does: a record, then its fields.
  void host_appends(const char* base, const Tool& t) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    write_all(host, t);
  }
  // The host's own 上移: the two records' fields written over each other.
  void host_swaps(int a, int b) {
    const std::vector<Tool> now = tools();
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(a));
    write_all(host, now[b - 1]);
    ASSERT_TRUE(host.go_to_record(b));
    write_all(host, now[a - 1]);
  }
  static void write_all(storage::Database& host, const Tool& t) {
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
  }
  std::vector<std::string> names() { return window.column(kList, 0); }
  bool can(const char* item) { return window.menu_enabled(item); }

  // The user actions, each starting on the list of three().
  struct Action {
    const char* what;
    std::function<void()> run;
    int selected_after_undo;  // the tool's row once its change is taken back
  };
  std::vector<Action> actions() {
    return {
        {"add",
         [this] {
           shell->hooks().open_add_panel({});
           type("添加_工具名", "新工具");
           type("添加_路径", "D:\\new.exe");
           type("添加_目录", "D:\\");
           click("保存修改按钮1");
         },
         -1},
        {"save",
         [this] {
           window.select_row(kList, 1);
           click("修改");
           type("修改_工具名", "乙改");
           type("修改_说明", "改过");
           click("保存修改按钮");
         },
         1},
        {"rename",
         [this] {
           window.select_row(kList, 1);
           click("修改");
           dispatch("标签6", Event::double_clicked);
           type("修改_工具箱内显示的工具名", "新显示名");
           click("保存修改按钮2");
         },
         1},
        {"icon change",
         [this] {
           window.select_row(kList, 1);
           click("修改");
           window.answers = {MessageAnswer::yes};  // the file is missing: blank icons
           click("一键提取图标按钮");
           click("保存修改按钮");
         },
         1},
        {"delete",
         [this] {
           window.select_row(kList, 1);
           window.answers = {MessageAnswer::yes};
           click("删除");
         },
         1},
        {"move up",
         [this] {
           window.select_row(kList, 2);
           click("上移");
         },
         2},
        {"move down",
         [this] {
           window.select_row(kList, 0);
           click("下移");
         },
         0},
        {"move to top",
         [this] {
           window.select_row(kList, 2);
           click("移到顶部");
         },
         2},
        {"move to bottom",
         [this] {
           window.select_row(kList, 0);
           click("移到底部");
         },
         0},
        {"drag", [this] { window.drag(kList, 2, 0); }, 2},
        {"relink",
         [this] {
           window.select_row(kList, 1);
           window.chosen_files = {write_file(box.dir(), "新/乙.exe", "MZ")};
           window.answers = {MessageAnswer::yes};  // its icons too
           click("重新定位…");
         },
         1},
        {"batch add",
         [this] {
           drop_source.receiver({write_file(box.dir(), "批/一.exe", "MZ"),
                                 write_file(box.dir(), "批/二.exe", "MZ")});
         },
         -1},
        {"move to another category",
         [this] {
           window.select_row(kList, 1);
           click("移动到/主板工具");
         },
         1},
    };
  }
};

std::vector<Tool> three() {
  return {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")};
}

TEST_F(UndoTest, EveryActionIsOneStepUndoneAndRedoneByteForByte) {
  for (const Action& a : actions()) {
    SCOPED_TRACE(a.what);
    restart(three());
    const std::vector<Tool> before = tools();
    EXPECT_FALSE(can("撤销"));
    EXPECT_FALSE(can("重做"));
    a.run();
    const std::vector<Tool> after = tools();
    ASSERT_NE(after, before);
    EXPECT_TRUE(can("撤销"));
    window.messages.clear();

    ASSERT_TRUE(window.press("Ctrl+Z"));
    EXPECT_EQ(tools(), before);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_EQ(window.selected_row(kList), a.selected_after_undo);
    EXPECT_FALSE(can("撤销"));
    EXPECT_TRUE(can("重做"));

    ASSERT_TRUE(window.press("Ctrl+Y"));
    EXPECT_EQ(tools(), after);
    EXPECT_TRUE(can("撤销"));
    EXPECT_FALSE(can("重做"));
    // And back once more: the step still knows where its tool stands after the redo.
    ASSERT_TRUE(window.press("Ctrl+Z"));
    EXPECT_EQ(tools(), before);
  }
}

TEST_F(UndoTest, StepsGoBackInOrderAndANewActionDropsTheRedoList) {
  restart(three());
  const std::vector<Tool> start = tools();
  window.drag(kList, 2, 0);  // 丙 甲 乙
  window.select_row(kList, 1);
  window.answers = {MessageAnswer::yes};
  click("删除");  // 丙 乙
  const std::vector<Tool> two = tools();
  click("撤销");
  click("撤销");
  EXPECT_EQ(tools(), start);
  click("重做");
  window.select_row(kList, 0);
  click("移到底部");  // 甲 乙 丙 -> after the redone drag 丙 甲 乙 -> 甲 乙 丙
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
  EXPECT_FALSE(can("重做"));
  click("撤销");
  click("撤销");
  EXPECT_EQ(tools(), start);
  EXPECT_NE(two, start);
}

// While a panel is open its edit is the user's: Ctrl+Z and Ctrl+Y leave the table alone.
TEST_F(UndoTest, APanelKeepsTheKeysFromTheHistory) {
  restart(three());
  window.select_row(kList, 2);
  click("移到顶部");
  const std::vector<Tool> moved = tools();
  window.select_row(kList, 0);
  click("修改");
  ASSERT_TRUE(window.visible("外形框1"));
  EXPECT_FALSE(window.press("Ctrl+Z"));
  EXPECT_FALSE(window.press("Ctrl+Y"));
  EXPECT_EQ(tools(), moved);
  click("取消按钮_查看修改");
  EXPECT_TRUE(window.press("Ctrl+Z"));
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
}

// The tool changed by another program since the step: nothing is written, the tool is named.
TEST_F(UndoTest, AnUndoOfAToolAnotherProgramChangedIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> action, host;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"save",
       [this] {
         window.select_row(kList, 1);
         click("修改");
         type("修改_说明", "改过");
         click("保存修改按钮");
       },
       [this] { host_renames(2, "别的"); }, "乙"},
      {"move to top",
       [this] {
         window.select_row(kList, 2);
         click("移到顶部");
       },
       [this] { host_deletes(1); }, "丙"},
      {"add",
       [this] {
         shell->hooks().open_add_panel({});
         type("添加_工具名", "新工具");
         type("添加_路径", "D:\\new.exe");
         type("添加_目录", "D:\\");
         click("保存修改按钮1");
       },
       [this] { host_renames(4, "别的"); }, "新工具"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(three());
    c.action();
    c.host();
    const std::vector<Tool> hosts = tools();
    window.messages.clear();
    click("撤销");
    EXPECT_EQ(tools(), hosts);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "“" + std::string(c.named) + "”已被其他程序修改，无法撤销，未做任何更改。");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
    EXPECT_EQ(window.column(kList, 0).size(), hosts.size());  // the list shows the host's table
    EXPECT_FALSE(can("撤销"));
  }
}

std::vector<Tool> four() {
  return {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"), sample_tool("丁")};
}

std::vector<Tool> sample_tools(const std::vector<std::string>& names) {
  std::vector<Tool> out;
  for (const std::string& n : names) out.push_back(sample_tool(n));
  return out;
}

// Another program deleted, moved or put in tools between our steps: a step finds its tool by
// its record's id and fields wherever it stands, puts a tool back between the neighbours it
// had, and puts in nothing that is there already.
TEST_F(UndoTest, AStepFindsItsToolsByIdentityNotByRow) {
  struct Case {
    const char* what;
    std::function<void()> action, host;
    bool redo;  // the action undone before the host's change, and made again after it
    std::vector<std::string> after;  // the sample tools left; empty: as the host left them
    std::string message;             // "" for none
  };
  auto delete_row = [this](int row) {
    window.select_row(kList, row);
    window.answers = {MessageAnswer::yes};
    click("删除");
  };
  const std::vector<Case> cases = {
      {"delete, the host deleted an earlier tool",
       [&] { delete_row(2); },
       [this] { host_deletes(1); },
       false,
       {"乙", "丙", "丁"},
       ""},
      {"save, the host deleted an earlier tool",
       [this] {
         window.select_row(kList, 2);
         click("修改");
         type("修改_说明", "改过");
         click("保存修改按钮");
       },
       [this] { host_deletes(1); },
       false,
       {"乙", "丙", "丁"},
       ""},
      {"save, the host swapped it with another",
       [this] {
         window.select_row(kList, 1);
         click("修改");
         type("修改_说明", "改过");
         click("保存修改按钮");
       },
       [this] { host_swaps(1, 2); },
       false,
       {"乙", "甲", "丙", "丁"},
       ""},
      {"move to top, the host deleted a tool it passed",
       [this] {
         window.select_row(kList, 3);
         click("移到顶部");
       },
       [this] { host_deletes(2); },
       false,
       {"乙", "丙", "丁"},
       ""},
      {"delete, the host put the tool back",
       [&] { delete_row(2); },
       [this] { host_appends("CPU工具", sample_tool("丙")); },
       false,
       {},
       "“CPU工具”中已有“丙”（工具名和路径相同），无法撤销，未做任何更改。"},
      {"delete, then 撤销本次全部修改: its steps go with what they changed",
       [&] { delete_row(2); },
       [this] {
         window.answers = {MessageAnswer::yes};
         click("撤销本次全部修改");
         EXPECT_FALSE(can("撤销"));
       },
       false,
       {},
       ""},
      {"add, the host added the same tool",
       [this] {
         shell->hooks().open_add_panel({});
         type("添加_工具名", "新工具");
         type("添加_路径", "D:\\new.exe");
         type("添加_目录", "D:\\");
         click("保存修改按钮1");
       },
       [this] {
         host_appends("CPU工具", Tool{"新工具", "d:\\NEW.exe", "D:\\", "", "", "", "", ""});
       },
       true,
       {},
       "“CPU工具”中已有“新工具”（工具名和路径相同），无法重做，未做任何更改。"},
      {"copy, the host copied the same tool",
       [this] {
         window.select_row(kList, 1);
         click("复制到/主板工具");
       },
       [this] { host_appends("主板工具", sample_tool("乙")); },
       true,
       {},
       "“主板工具”中已有“乙”（工具名和路径相同），无法重做，未做任何更改。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(four());
    c.action();
    if (c.redo) {
      window.answers = {MessageAnswer::yes};
      click("撤销");
    }
    c.host();
    const std::vector<Tool> hosts = tools(), hosts_other = tools("主板工具");
    window.messages.clear();
    window.answers = {MessageAnswer::yes};  // a copy's step is asked about: 主板工具 is not shown
    click(c.redo ? "重做" : "撤销");
    window.answers.clear();
    std::erase_if(window.messages, [](const auto& m) { return m.icon == MessageIcon::question; });
    EXPECT_EQ(tools(), c.after.empty() ? hosts : sample_tools(c.after));
    EXPECT_EQ(tools("主板工具"), hosts_other);
    if (c.message.empty()) {
      EXPECT_TRUE(window.messages.empty());
    } else {
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages[0].text, c.message);
    }
  }
}

// A step of several tools or tables is checked whole before anything is written; a tool found
// changed is named, nothing is written, and a batch's other tools stay to be taken back.
TEST_F(UndoTest, AStepIsCheckedWholeBeforeAnythingIsWritten) {
  restart(three());
  drop_source.receiver({write_file(box.dir(), "批/一.exe", "MZ"),
                        write_file(box.dir(), "批/二.exe", "MZ"),
                        write_file(box.dir(), "批/三.exe", "MZ")});
  ASSERT_EQ(tools().size(), 6u);
  const std::string edited = tools()[4].name;
  host_describes("CPU工具", 5, "主机改过");
  const std::vector<Tool> hosts = tools();
  window.messages.clear();
  click("撤销");
  EXPECT_EQ(tools(), hosts);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "“" + edited +
                                         "”已被其他程序修改，无法撤销，未做任何更改。"
                                         "其余 2 个工具仍可撤销。");
  ASSERT_TRUE(can("撤销"));
  click("撤销");
  EXPECT_EQ(tools(), (std::vector<Tool>{hosts[0], hosts[1], hosts[2], hosts[4]}));

  // A move to another category whose tool the host changed in the target: neither table.
  restart(three());
  window.select_row(kList, 1);
  click("移动到/主板工具");
  host_describes("主板工具", 2, "主机改过");
  const std::vector<Tool> source = tools(), target = tools("主板工具");
  window.messages.clear();
  click("撤销");
  EXPECT_EQ(tools(), source);
  EXPECT_EQ(tools("主板工具"), target);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "“乙”已被其他程序修改，无法撤销，未做任何更改。");
  EXPECT_FALSE(can("撤销"));
}

// A write that fails part-way through a step says what was taken back and what was not, and
// keeps the rest to be taken back.
TEST_F(UndoTest, AStepStoppedPartWaySaysWhatItDidAndKeepsTheRest) {
  restart(three());
  drop_source.receiver(
      {write_file(box.dir(), "批/一.exe", "MZ"), write_file(box.dir(), "批/二.exe", "MZ")});
  const std::vector<Tool> added = tools();
  // Each tool of the batch goes out in a change of its own: the syncs of one.
  faults.arm(int64_t{1} << 40, storage::FaultFileSystem::kSync);
  click("撤销");
  const int64_t per_tool = faults.calls() / 2;
  ASSERT_GT(per_tool, 0);
  click("重做");
  ASSERT_EQ(tools(), added);
  window.messages.clear();
  faults.arm_from(per_tool + 1, storage::FaultFileSystem::kSync);
  click("撤销");
  faults.arm(0);
  EXPECT_EQ(tools(), (std::vector<Tool>{added.begin(), added.end() - 1}));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "撤销只完成了一部分：已撤销 1 个工具，其余 1 个工具写入失败，仍可再次撤销。"
            "请确保程序有对应数据库的写入权限。");
  ASSERT_TRUE(can("撤销"));
  click("撤销");
  EXPECT_EQ(tools(), three());
  ASSERT_TRUE(can("重做"));
  click("重做");
  EXPECT_EQ(names().size(), 4u);
}

// The step remembers its table: undone from another category, once the user says yes, that
// table goes back and the open list stays the open category's.
TEST_F(UndoTest, AStepOfAnotherCategoryIsAskedAboutAndUndoesThere) {
  restart(three());
  const std::vector<Tool> before = tools();
  window.select_row(kList, 0);
  window.answers = {MessageAnswer::yes};
  click("删除");
  const std::vector<Tool> deleted = tools();
  click("主板工具");
  ASSERT_EQ(names(), std::vector<std::string>{"主板"});
  window.select_row(kList, 0);
  const std::string question = "要撤销的是“CPU工具”中的删除“甲”，不在当前显示的分类中。是否撤销？";
  for (MessageAnswer answer : {MessageAnswer::no, MessageAnswer::yes}) {
    window.messages.clear();
    window.answers = {answer};
    click("撤销");
    EXPECT_EQ(tools(), answer == MessageAnswer::yes ? before : deleted);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, question);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::question);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"主板"});
  EXPECT_EQ(window.selected_row(kList), 0);
  // The open category's own steps are not asked about.
  window.messages.clear();
  window.select_row(kList, 0);
  click("修改");
  type("修改_说明", "改过");
  click("保存修改按钮");
  click("撤销");
  EXPECT_TRUE(window.messages.empty());
}

// 撤销 and 重做 name the step they take and its category; greyed, they say only what they do.
TEST_F(UndoTest, TheMenuItemsNameTheirStepAndCategory) {
  restart(three());
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销");
  window.select_row(kList, 1);
  window.answers = {MessageAnswer::yes};
  click("删除");
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销 删除“乙”（CPU工具）");
  EXPECT_EQ(window.menu_item_text("重做"), "重做");
  window.select_row(kList, 0);
  click("移动到/主板工具");
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销 移动“甲”（主板工具、CPU工具）");
  click("撤销");
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销 删除“乙”（CPU工具）");
  EXPECT_EQ(window.menu_item_text("重做"), "重做 移动“甲”（主板工具、CPU工具）");
  click("撤销");
  EXPECT_EQ(window.menu_item_text("撤销"), "撤销");
}

// The stick pulled: a change that fails names the folder gone, not a permission, and the step
// stays to be made once it is back.
TEST_F(UndoTest, AGoneToolboxFolderIsNamed) {
  restart(three());
  window.select_row(kList, 1);
  window.answers = {MessageAnswer::yes};
  click("删除");
  click("撤销");
  const std::vector<Tool> before = tools();
  std::filesystem::rename(fs_path(box.dir() + "/List"), fs_path(box.dir() + "/List-pulled"));
  faults.arm_from(1, storage::FaultFileSystem::kAll);
  const std::string gone =
      "找不到工具箱文件夹“" + box.dir() +
      "”中的 List 文件夹（U 盘可能已被拔出），未做任何更改。请重新插入后再试。";
  window.messages.clear();
  click("重做");
  window.select_row(kList, 0);
  window.answers = {MessageAnswer::yes};
  click("删除");
  faults.arm(0);
  EXPECT_EQ(window.message_texts(), (std::vector<std::string>{gone, "是否确定删除“甲”？", gone}));
  std::filesystem::rename(fs_path(box.dir() + "/List-pulled"), fs_path(box.dir() + "/List"));
  EXPECT_EQ(tools(), before);
  click("重做");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "丙"}));
}

// The add, save and rename panels name the gone folder too, where they blamed permissions, and
// stay open with what was typed, to be saved once the stick is back.
TEST_F(UndoTest, ThePanelsNameAGoneToolboxFolderToo) {
  restart(three());
  window.select_row(kList, 1);
  window.answers = {MessageAnswer::yes};
  click("删除");  // this run's backup of the table is taken
  const std::vector<Tool> before = tools();
  const std::string gone =
      "找不到工具箱文件夹“" + box.dir() +
      "”中的 List 文件夹（U 盘可能已被拔出），未做任何更改。请重新插入后再试。";
  auto pull = [&] {
    std::filesystem::rename(fs_path(box.dir() + "/List"), fs_path(box.dir() + "/List-pulled"));
    faults.arm_from(1, storage::FaultFileSystem::kAll);
    window.messages.clear();
  };
  auto put_back = [&] {
    faults.arm(0);
    std::filesystem::rename(fs_path(box.dir() + "/List-pulled"), fs_path(box.dir() + "/List"));
  };

  shell->hooks().open_add_panel({});
  type("添加_工具名", "新工具");
  type("添加_路径", "D:\\new.exe");
  type("添加_目录", "D:\\");
  pull();
  click("保存修改按钮1");
  put_back();
  EXPECT_EQ(window.message_texts(), std::vector<std::string>{gone});
  EXPECT_TRUE(window.visible("外形框1"));
  EXPECT_EQ(text("添加_工具名"), "新工具");
  window.answers = {MessageAnswer::discard};
  click("取消按钮_查看修改3");

  window.select_row(kList, 0);
  click("修改");
  type("修改_说明", "改过");
  dispatch("标签6", Event::double_clicked);
  type("修改_工具箱内显示的工具名", "新显示名");
  pull();
  click("保存修改按钮2");  // the rename panel's
  click("关闭按钮_查看修改2");
  click("保存修改按钮");  // the view panel's
  put_back();
  EXPECT_EQ(window.message_texts(), (std::vector<std::string>{gone, gone}));
  EXPECT_TRUE(window.visible("外形框1"));
  EXPECT_EQ(tools(), before);
  click("保存修改按钮");
  EXPECT_EQ(tools()[0].description, "改过");
}

TEST_F(UndoTest, AFailedUndoWritesNothingAndKeepsTheStep) {
  restart(three());
  window.select_row(kList, 2);
  click("移到顶部");
  const std::vector<Tool> moved = tools();
  faults.arm_from(1, storage::FaultFileSystem::kWrite);
  click("撤销");
  faults.arm(0);
  EXPECT_EQ(tools(), moved);
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text,
            "撤销失败，未做任何更改。请确保程序有对应数据库的写入权限。");
  EXPECT_TRUE(can("撤销"));
  click("撤销");
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "丙"}));
}

}  // namespace
}  // namespace app_test

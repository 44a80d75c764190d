// Naming a tool by its row or its exact name, removing one, and the backups the runs that
// change a table take: shared by runs minutes apart, listed oldest first, compared with the
// table, put back byte for byte; the settings saying when they are taken.
#include <nlohmann/json.hpp>

#include "command_fixture.h"

namespace app_test {
namespace {

class ToolboxKeepingTest : public ToolboxTest {
 protected:
  void SetUp() override {
    make_empty(box, {"CPU工具"});
    Tool twin = sample_tool("甲");
    twin.path = "岚澄工具箱目录\\Tools\\另一个甲.exe";
    box.create("CPU工具", {sample_tool("甲"), sample_tool("乙"), twin, sample_tool("丙")});
  }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.end(), {"--dir", box.dir()});
    return toolbox(args);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Tool& t : box.read("CPU工具")) out.push_back(t.name);
    return out;
  }
  Toolbox box;
};

TEST_F(ToolboxKeepingTest, ToolsAreNamedByRowOrByExactName) {
  ProcessResult r = run({"list", "CPU工具", "--numbers"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("category\trow\tname\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nCPU工具\t3\t甲\t"), std::string::npos) << r.out;
  r = run({"list", "CPU工具", "--numbers", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["categories"][0]["tools"][3]["row"], 4);

  struct Refusal {
    const char* tool;
    const char* said;
  } refusals[] = {
      {"甲",
       "2 tools are named 甲; give the row number of one: row 1 甲 "
       "(岚澄工具箱目录\\Tools\\甲.exe); row 3 甲 ("},
      {"丁", "no tool is named 丁"},
      {"5", "there is no row 5; the table has 4 tools"},
      {"0", "there is no row 0"},
      {"甲 ",
       "no tool is named 甲 ; tools with names like it: row 1 甲 (岚澄工具箱目录\\Tools\\甲.exe); "
       "row 3 甲"},
  };
  for (const Refusal& c : refusals) {
    r = run({"remove", "CPU工具", c.tool});
    EXPECT_EQ(r.status, 2) << c.tool;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.tool << ": " << r.err;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"甲", "乙", "甲", "丙"}));
  EXPECT_FALSE(fs::exists(fs_path(box.dir() + "/ToolManagerBackups")));  // nothing changed

  r = run({"remove", "CPU工具", "乙"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "removed CPU工具: 乙 (岚澄工具箱目录\\Tools\\乙.exe), row 2\n");
  r = run({"remove", "CPU工具", "2"});  // the second 甲, now in row 2
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{sample_tool("甲"), sample_tool("丙")}));
  expect_sound(box.dir());
}

TEST_F(ToolboxKeepingTest, ScriptedRunsShareABackupTheSettingsSayWhenAndRestorePutsOneBack) {
  const std::string before = read_text(box.table("CPU工具"));
  // Runs a minute apart share the backup the first took.
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);
  const std::string before_third = read_text(box.table("CPU工具"));
  ProcessResult r = run({"backups", "CPU工具"});
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

  // Backed up on every change, as the keeper set it: the next run takes one.
  r = run({"settings", "backups.interval_minutes", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("backups.interval_minutes = 0\t# ", 0), 0u) << r.out;
  EXPECT_EQ(run({"settings", "backups.interval_minutes", "-5"}).status, 2);
  EXPECT_EQ(run({"settings", "backups.nothing"}).status, 2);
  r = run({"settings"});
  EXPECT_NE(r.out.find("backups.interval_minutes = 0\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("backups.daily_days = 30\t"), std::string::npos) << r.out;
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);  // 丙 left

  r = run({"backups", "CPU工具"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find(" UTC\t4 tools\tCPU工具"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" UTC\t2 tools\tCPU工具"), std::string::npos) << lines[1];
  const std::string oldest = lines[0].substr(0, lines[0].find('\t'));
  const std::string newest = lines[1].substr(0, lines[1].find('\t'));
  EXPECT_LT(oldest, newest);
  EXPECT_EQ(read_text(box.dir() + "/ToolManagerBackups/CPU工具/" + newest + ".EDB"), before_third);

  // What changed since a backup, tool by tool.
  r = run({"backups", "CPU工具", "--diff", oldest});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" 4 tools): 1 tool now\n  removed: 甲, 乙, 甲\n"), std::string::npos)
      << r.out;
  r = run({"backups", "CPU工具", "--diff", newest, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json d = nlohmann::json::parse(r.out);
  EXPECT_EQ(d["tools_then"], 2);
  EXPECT_EQ(d["removed"], nlohmann::json::array({"甲"}));
  EXPECT_TRUE(d["added"].empty());
  EXPECT_EQ(run({"backups", "--diff", newest}).status, 2);  // which category?

  r = run({"backups", "--json"});  // every category: only CPU工具 has any
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out)["backups"];
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["name"], oldest);
  EXPECT_EQ(j[0]["category"], "CPU工具");
  EXPECT_EQ(j[0]["tools"], 4);

  r = run({"restore", "CPU工具", oldest, "--force"});  // the two removed tools come back
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(box.table("CPU工具")), before);
  EXPECT_EQ(read_text(box.dir() + "/List/CPU工具.edt"),
            read_text(box.dir() + "/ToolManagerBackups/CPU工具/" + oldest + ".EDT"));
  r = run({"backups", "CPU工具"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;  // what it replaced
  expect_sound(box.dir());

  r = run({"restore", "CPU工具", "20200101-000000-1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no backup 20200101-000000-1 of CPU工具"), std::string::npos) << r.err;
}

// A restore first lists, by 工具名, the tools added, changed or removed since the backup (the
// host's work among them) and refuses without --force; with it, it puts the backup back.
TEST_F(ToolboxKeepingTest, RestoreListsWhatItWouldLoseAndNeedsForce) {
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);  // 乙 甲 丙, after the backup
  {
    // The host, another program: adds 戊 and changes 丙's 说明.
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table("CPU工具"), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    ASSERT_TRUE(host.write_field(gbk("工具名"), storage::Value::text(gbk("戊"))));
    ASSERT_TRUE(host.write_field(gbk("路径"), storage::Value::text(gbk("D:\\戊.exe"))));
    ASSERT_TRUE(host.go_to_record(3));
    ASSERT_TRUE(host.write_field(gbk("说明"), storage::Value::text(gbk("主机改过"))));
  }
  const std::string backup = run({"backups", "CPU工具"}).out.substr(0, 17);
  const std::string table = read_text(box.table("CPU工具"));

  ProcessResult r = run({"restore", "CPU工具", backup});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "restoring CPU工具 from " + backup +
                       " would lose what changed since:\n"
                       "  added since, would be removed: 戊\n"
                       "  changed since, would be as in the backup: 丙\n"
                       "  removed since, would come back: 甲\n");
  EXPECT_NE(r.err.find("toolbox: not restored: it would lose the changes above; nothing was "
                       "changed (--force restores it all the same)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_text(box.table("CPU工具")), table);
  const std::string listed = run({"backups", "CPU工具"}).out;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;  // none taken

  r = run({"restore", "CPU工具", backup, "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("would lose what changed since:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restored CPU工具 from " + backup + " (4 tools)"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_text(box.table("CPU工具")),
            read_text(box.dir() + "/ToolManagerBackups/CPU工具/" + backup + ".EDB"));
  expect_sound(box.dir());

  // Nothing to lose: no --force needed, nothing listed.
  r = run({"restore", "CPU工具", backup});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("would lose"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace app_test

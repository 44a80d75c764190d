// Naming a tool by its row or its exact name, removing one, and the backups each run that
// changes a table takes: listed oldest first and put back byte for byte.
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

TEST_F(ToolboxKeepingTest, EachRunThatChangesATableBacksItUpAndRestorePutsOneBack) {
  const std::string before = read_text(box.table("CPU工具"));
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);
  const std::string after_first = read_text(box.table("CPU工具"));
  ASSERT_EQ(run({"remove", "CPU工具", "1"}).status, 0);

  ProcessResult r = run({"backups", "CPU工具"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find(" UTC\t4 tools\tCPU工具"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" UTC\t3 tools\tCPU工具"), std::string::npos) << lines[1];
  const std::string oldest = lines[0].substr(0, lines[0].find('\t'));
  const std::string newest = lines[1].substr(0, lines[1].find('\t'));
  EXPECT_LT(oldest, newest);
  EXPECT_EQ(read_text(box.dir() + "/ToolManagerBackups/CPU工具/" + newest + ".EDB"), after_first);
  r = run({"backups", "--json"});  // every category: only CPU工具 has any
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out)["backups"];
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["name"], oldest);
  EXPECT_EQ(j[0]["category"], "CPU工具");
  EXPECT_EQ(j[0]["tools"], 4);

  r = run({"restore", "CPU工具", oldest});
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

}  // namespace
}  // namespace app_test

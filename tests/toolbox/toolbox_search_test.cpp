// find and duplicates: tools across every category, with Chinese names and hostile text.
#include <nlohmann/json.hpp>

#include "command_fixture.h"

namespace app_test {
namespace {

using Json = nlohmann::json;

// Only the description differs from a stock tool, so a search can match a tool by its note alone.
Tool noted_tool(const std::string& name, const std::string& path, const std::string& note) {
  Tool t = stock_tool(name, path);
  t.description = note;
  return t;
}

class ToolboxSearchTest : public ToolboxTest {
 protected:
  // CPU工具 and 硬盘工具 (the category 磁盘工具) keep the same partition tool, its path's
  // letter case apart; a name holds a tab and a terminal's escape.
  static void make_searchable(Toolbox& box) {
    // The category names passed to make_empty are table names; find and duplicates report the
    // second table as 磁盘工具.
    make_empty(box, {"CPU工具", "硬盘工具"});
    box.create("CPU工具",
               {noted_tool("分区助手", "岚澄工具箱目录\\Tools\\Part\\part.exe", "调整分区"),
                noted_tool("恶意\t名\x1b[31m", "岚澄工具箱目录\\Tools\\x.exe", "PART of it")});
    box.create("硬盘工具",
               {noted_tool("坏道扫描", "岚澄工具箱目录\\Tools\\scan.exe", "硬盘检查"),
                noted_tool("分区助手", "岚澄工具箱目录\\TOOLS\\PART\\Part.exe", "另一份")});
  }
};

// For "part", CPU工具 row 1 matches by path, row 2 by its description "PART of it", and 磁盘工具 row 2
// by its upper-case path; 坏道扫描 matches nothing.
TEST_F(ToolboxSearchTest, FindLooksInEveryCategoryIgnoringLetterCase) {
  Toolbox box;
  make_searchable(box);
  ProcessResult r = toolbox({"find", "part", "--json", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["matches"], Json::parse(R"([
      {"category":"CPU工具","row":1,"name":"分区助手",
       "path":"岚澄工具箱目录\\Tools\\Part\\part.exe","description":"调整分区"},
      {"category":"CPU工具","row":2,"name":"恶意\t名\u001b[31m",
       "path":"岚澄工具箱目录\\Tools\\x.exe","description":"PART of it"},
      {"category":"磁盘工具","row":2,"name":"分区助手",
       "path":"岚澄工具箱目录\\TOOLS\\PART\\Part.exe","description":"另一份"}])"));

  // On a terminal the hostile name is shown, never obeyed.
  r = toolbox({"find", "恶意", "--dir", box.dir()});
  // Terminal output has one tab-separated line per match; the count of matches goes to stderr.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("CPU工具\t2\t恶意"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 tool found"), std::string::npos) << r.err;

  // Each case gives the search text, the expected exit status and the expected number of output
  // lines.
  struct Case {
    std::string text;
    int status;
    size_t lines;
  } cases[] = {{"硬盘", 0, 1}, {"没有这个", 0, 0}, {"", 0, 0}, {"😀", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    r = toolbox({"find", c.text, "--dir", box.dir()});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.lines);
  }
  // A missing search text is a usage error with status 2.
  EXPECT_EQ(toolbox({"find", "--dir", box.dir()}).status, 2);
}

TEST_F(ToolboxSearchTest, DuplicatesNamesEveryCopyAndFailsWhileThereAreAny) {
  Toolbox box;
  make_searchable(box);
  ProcessResult r = toolbox({"duplicates", "--json", "--dir", box.dir()});
  // The two 分区助手 copies count as one tool because their paths differ only in letter case; the
  // entry shows the first copy's path.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Json::parse(r.out)["duplicates"], Json::parse(R"([
      {"name":"分区助手","path":"岚澄工具箱目录\\Tools\\Part\\part.exe",
       "copies":[{"category":"CPU工具","row":1},{"category":"磁盘工具","row":2}]}])"));
  r = toolbox({"duplicates", "--dir", box.dir()}, Language::chinese);
  // Each copy's line starts with the number of its duplicate group.
  EXPECT_EQ(r.out,
            "1\tCPU工具\t1\t分区助手\t岚澄工具箱目录\\Tools\\Part\\part.exe\n"
            "1\t磁盘工具\t2\t分区助手\t岚澄工具箱目录\\TOOLS\\PART\\Part.exe\n");
  EXPECT_NE(r.err.find("1 个工具不止一份，多出 1 份"), std::string::npos) << r.err;

  // With one copy removed, duplicates exits 0 and prints nothing.
  r = toolbox({"remove", "磁盘工具", "2", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = toolbox({"duplicates", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // duplicates takes no category argument, so one is refused with status 2.
  EXPECT_EQ(toolbox({"duplicates", "CPU工具", "--dir", box.dir()}).status, 2);
}

}  // namespace
}  // namespace app_test

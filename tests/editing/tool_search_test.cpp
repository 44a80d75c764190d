// Finding tools across categories and the tools kept twice, over an index filled by hand (the
// tables' part is the tool table's own list).
#include "editing/tool_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_text.h"

namespace editing {
namespace {

struct Row {
  int category;
  const char* name;
  const char* path;
  const char* description;
};

ToolIndex index_of(const std::vector<Row>& rows) {
  ToolIndex index;
  int64_t record = 0;
  for (const Row& r : rows)
    index.add(r.category, ToolRef{++record, 0, G(r.name), G(r.path)}, G(r.description));
  return index;
}

std::vector<std::string> names(const std::vector<const IndexedTool*>& tools) {
  std::vector<std::string> out;
  for (const IndexedTool* t : tools) out.push_back(platform::gbk_to_utf8(t->ref.name));
  return out;
}

const std::vector<Row> kToolbox = {
    {0, "分区助手", R"(岚澄工具箱目录\Tools\Part\PartHelper.exe)", "调整分区大小"},
    {0, "機器資訊", R"(岚澄工具箱目录\Tools\Info.exe)", "旧版说明"},
    {3, "Ｍｅｍ测试", R"(岚澄工具箱目录\Tools\MEMTEST.EXE)", "内存检测"},
    {5, "坏道扫描", R"(岚澄工具箱目录\Tools\Scan\scan.exe /quick)", "硬盘 partition 检查"},
};

TEST(ToolIndexFind, MatchesNamesNotesAndPathsIgnoringCaseOnWholeCharacters) {
  const ToolIndex index = index_of(kToolbox);
  struct Case {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"", {}},
      {"part", {"分区助手", "坏道扫描"}},  // a path, and a note, in another category
      {"PARTHELPER.exe", {"分区助手"}},
      {"memtest", {"Ｍｅｍ测试"}},
      {"ｍｅｍ", {"Ｍｅｍ测试"}},  // full-width letters have their capitals too
      {"硬盘", {"坏道扫描"}},
      {"c", {"坏道扫描"}},  // 機 ends in the byte 'C', which starts no character
      {"機", {"機器資訊"}},
      {"无此工具", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(names(index.find(G(c.text), 100)), c.found);
  }
}

TEST(ToolIndexFind, KeepsToTheLimitAndSaysMoreWereLeftOut) {
  const ToolIndex index = index_of(kToolbox);
  bool more = false;
  EXPECT_EQ(names(index.find(G("工具箱"), 2, &more)),
            (std::vector<std::string>{"分区助手", "機器資訊"}));
  EXPECT_TRUE(more);
  EXPECT_EQ(index.find(G("工具箱"), 4, &more).size(), 4u);
  EXPECT_FALSE(more);
}

TEST(ToolIndexFind, ACategoryDroppedIsNoLongerFound) {
  ToolIndex index = index_of(kToolbox);
  index.drop_category(0);
  EXPECT_EQ(names(index.find(G("part"), 10)), (std::vector<std::string>{"坏道扫描"}));
  EXPECT_EQ(index.size(), 2u);
}

TEST(ToolIndexDuplicates, GroupsTheSameToolWhereverItIsKept) {
  const ToolIndex index = index_of({
      {0, "分区助手", R"(岚澄工具箱目录\Tools\Part.exe)", "a"},
      {4, "分区助手", R"(岚澄工具箱目录\TOOLS\part.EXE)", "b"},  // Windows ignores the case
      {4, "分区助手", R"(岚澄工具箱目录\Tools\Other.exe)", ""},  // same name, another program
      {2, "分区工具", R"(岚澄工具箱目录\Tools\Part.exe)", ""},   // same program, another name
      {2, "坏道扫描", R"(Scan.exe)", ""},
      {2, "坏道扫描", R"(Scan.exe)", ""},  // twice in one category
      {7, "", "", ""},
      {8, "", "", ""},  // no name and no path: no tool to compare
      {9, "分区助手", R"(岚澄工具箱目录\Tools\part.exe)", "c"},
  });
  const std::vector<DuplicateGroup> groups = index.duplicates();
  ASSERT_EQ(groups.size(), 2u);
  std::vector<std::pair<int, int64_t>> first, second;
  for (const IndexedTool* t : groups[0].copies) first.emplace_back(t->category, t->ref.record);
  for (const IndexedTool* t : groups[1].copies) second.emplace_back(t->category, t->ref.record);
  EXPECT_EQ(first, (std::vector<std::pair<int, int64_t>>{{0, 1}, {4, 2}, {9, 9}}));
  EXPECT_EQ(second, (std::vector<std::pair<int, int64_t>>{{2, 5}, {2, 6}}));
}

}  // namespace
}  // namespace editing

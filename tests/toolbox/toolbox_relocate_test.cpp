// move --to and relink from outside: fields carried byte for byte, refusals that write nothing.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "imaging/imaging.h"

namespace app_test {
namespace {

using RelocateTest = ToolboxTest;

// Moving or copying a tool appends its stored record to the target table unchanged, so whole
// records are compared rather than decoded fields.
TEST_F(RelocateTest, MoveAndCopyCarryEveryFieldByteForByte) {
  Toolbox box;
  make_empty(box, {"CPU工具", "主板工具"});
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  box.create("主板工具", {sample_tool("主板")});
  const Records cpu = stored(box.table("CPU工具"));

  // A copy must leave the source table exactly as it was, checked against the snapshot taken
  // before.
  ProcessResult r =
      toolbox({"move", "CPU工具", "1", "--to", "主板工具", "--copy", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("copied CPU工具: 甲"), std::string::npos) << r.out;
  EXPECT_EQ(stored(box.table("CPU工具")), cpu);
  r = toolbox({"move", "CPU工具", "2", "--to", "主板工具", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("moved CPU工具: 乙"), std::string::npos) << r.out;

  // The target keeps its own 主板 in row 1, then gains the copied 甲 and the moved 乙 in the order the
  // commands ran.
  const Records board = stored(box.table("主板工具"));
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[1], cpu[0]);
  EXPECT_EQ(board[2], cpu[1]);
  EXPECT_EQ(stored(box.table("CPU工具")), (Records{cpu[0]}));

  // Refused, writing nothing: the same tool there already, no such row, the same category.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // By now CPU工具 holds only 甲, so row 2 is gone and 甲 is already in 主板工具; that duplicate is the
  // only refusal with status 1, the rest are usage errors with status 2.
  const std::vector<Case> cases = {
      {{"move", "CPU工具", "1", "--to", "主板工具"}, 1, "主板工具 has 甲"},
      {{"move", "CPU工具", "2", "--to", "主板工具"}, 2, "there is no row 2"},
      {{"move", "CPU工具", "x", "--to", "主板工具"}, 2, "no tool is named x"},
      {{"move", "CPU工具", "1", "--to", "CPU工具"}, 2, "the category the tool is in"},
      {{"move", "CPU工具", "1"}, 2, "move takes CATEGORY TOOL TO"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dir", box.dir()});
    r = toolbox(args);
    EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Both tables must match their state from before the refused commands.
  EXPECT_EQ(stored(box.table("主板工具")), board);
  EXPECT_EQ(stored(box.table("CPU工具")), (Records{cpu[0]}));
  expect_sound(box.dir());
}

TEST_F(RelocateTest, RelinkWritesPathAndDirectoryAndIconsOnlyWithIcons) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  box.create("CPU工具", {sample_tool("甲"), sample_tool("乙")});
  const std::string file = box.dir() + "/Tools/新/甲.exe";
  touch(file);

  // Without --icons, only path and directory change: they are written relative to the toolbox
  // folder with backslashes, and the directory ends in one.
  ProcessResult r = toolbox({"relink", "CPU工具", "1", file, "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  Tool expected = sample_tool("甲");
  expected.path = "岚澄工具箱目录\\Tools\\新\\甲.exe";
  expected.directory = "岚澄工具箱目录\\Tools\\新\\";
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{expected, sample_tool("乙")}));

  // With --icons, the icons are rebuilt from the file at 32, 40 and 48 pixels square, while the
  // tool's name stays as it was.
  r = toolbox({"relink", "CPU工具", "2", file, "--icons", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Tool yi = box.read("CPU工具")[1];
  EXPECT_EQ(yi.path, expected.path);
  EXPECT_EQ(yi.name, "乙");
  for (auto [size, icon] : {std::pair{32, &yi.icon32}, {40, &yi.icon40}, {48, &yi.icon48}})
    EXPECT_EQ(imaging::read_image_size_from_bytes(*icon), (imaging::ImageSize{size, size}));

  const Records before = stored(box.table("CPU工具"));
  // A file that does not exist is refused with status 2 and no record changes.
  r = toolbox({"relink", "CPU工具", "1", box.dir() + "/nothing.exe", "--dir", box.dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(stored(box.table("CPU工具")), before);
  // A path the tool table cannot hold whole.
  const std::string deep = box.dir() + "/" + std::string(250, 'd') + "/x.exe";
  touch(deep);
  r = toolbox({"relink", "CPU工具", "1", deep, "--dir", box.dir()});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(stored(box.table("CPU工具")), before);
  expect_sound(box.dir());
}

}  // namespace
}  // namespace app_test

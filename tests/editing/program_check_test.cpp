// Looking for tools' programs: each folder read once and again only when it changed, and the
// check on its own thread giving its results in order, a newer check dropping an older one.
#include "editing/program_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "editing/tool_file_check.h"
#include "platform/gbk.h"
#include "test_folders.h"

namespace editing {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

class ProgramCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("program-check-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_ / "Tools");
    write("Tools/a.exe");
    write("Tools/b.exe");
  }
  void TearDown() override {
    folders.let_go();
    fs::remove_all(dir_);
  }
  void write(const std::string& relative) { std::ofstream(dir_ / relative) << "MZ"; }
  ToolboxDir box() { return toolbox_dir(dir_.string()); }
  static std::string stored(const std::string& name) {
    return platform::gbk_literal("岚澄工具箱目录\\Tools\\") + name;
  }
  // Which of the stored names are found, as 1 (found) or 0.
  std::string found(ToolFileChecker& checker, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
      out += checker.locate(stored(n)).state == ProgramFile::State::found ? '1' : '0';
    return out;
  }

  fs::path dir_;
  test_support::TestFolders folders;
};

TEST_F(ProgramCheckTest, AFolderIsReadOnceAndAgainOnlyWhenItsStampMoves) {
  folders.set_stamp(dir_.filename().string(), "box-1");
  folders.set_stamp("Tools", "tools-1");
  ToolFileChecker checker(box(), folders);
  const std::vector<std::string> names = {"A.EXE", "b.exe", "gone.exe"};
  EXPECT_EQ(found(checker, names), "110");
  EXPECT_EQ(folders.listings, 2);  // the toolbox folder and Tools
  // Windows is asked once about a name the folder lacks: it matches short names too.
  const int kinds = kWindows ? 3 : 2;
  EXPECT_EQ(folders.kinds, kinds);

  // Unchanged: nothing but the stamps is looked at.
  checker.look_again();
  EXPECT_EQ(found(checker, names), "110");
  EXPECT_EQ(folders.listings, 2);
  EXPECT_EQ(folders.kinds, kinds);

  // Tools changed: read again, and what is gone or new is seen.
  fs::remove(dir_ / "Tools/b.exe");
  write("Tools/Gone.exe");
  checker.look_again();
  EXPECT_EQ(found(checker, names), "110") << "the stamp still says Tools is as it was";
  folders.set_stamp("Tools", "tools-2");
  checker.look_again();
  EXPECT_EQ(found(checker, names), "101");
  EXPECT_EQ(folders.listings, 3);

  // A folder that keeps no stamp is read at every look.
  folders.set_stamp("Tools", "");
  checker.look_again();
  EXPECT_EQ(found(checker, names), "101");
  checker.look_again();
  EXPECT_EQ(found(checker, names), "101");
  EXPECT_EQ(folders.listings, 5);
}

TEST_F(ProgramCheckTest, ResultsComeInOrderAndANewerCheckDropsTheOlder) {
  ProgramCheck check(box(), folders);
  EXPECT_TRUE(check.done());

  // The first check stays in its first file call until the second has started.
  folders.hold();
  check.start({stored("a.exe"), stored("b.exe")});
  while (!folders.waiting()) std::this_thread::yield();
  EXPECT_FALSE(check.done());
  EXPECT_FALSE(check.wait(0));
  check.start({stored("b.exe"), "", stored("gone.exe"), stored("A.exe")});
  folders.let_go();
  ASSERT_TRUE(check.wait(600000));

  const std::vector<ProgramCheck::Result> results = check.take();
  ASSERT_EQ(results.size(), 4u);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].index, i);
  EXPECT_EQ(results[0].tip, "");
  EXPECT_EQ(results[1].tip, "");  // no path: nothing to look for
  EXPECT_NE(results[2].tip.find(platform::gbk_literal("找不到这个工具的程序")), std::string::npos);
  EXPECT_EQ(results[3].tip, "");
  EXPECT_TRUE(check.take().empty());
  EXPECT_TRUE(check.done());

  // Stopped: nothing more is given.
  folders.hold();
  check.start({stored("a.exe")});
  while (!folders.waiting()) std::this_thread::yield();
  check.stop();
  folders.let_go();
  EXPECT_TRUE(check.done());
  EXPECT_TRUE(check.take().empty());
}

}  // namespace
}  // namespace editing

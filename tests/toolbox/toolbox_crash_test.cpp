// A real toolbox process killed just before each write call of an add and of an import (a
// library preloaded into it, as pulling the plug would stop it there): after the next open the
// category holds each tool whole or not at all, never half a tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace app_test {
namespace {

// An empty table for every category but CPU工具 when `tools` are given.
void make_box(Toolbox& box, const std::vector<Tool>& tools = {}) {
  for (const std::string& base : kBases)
    box.create(base, base == "CPU工具" ? tools : std::vector<Tool>{});
}

// Runs toolbox with its arguments, killed before its k-th write (0: never): true when killed.
bool toolbox_killed_at(const std::vector<std::string>& args, int64_t k) {
  std::string cmd = "TOOLMGR_KILL_AT_WRITE=" + std::to_string(k) +
                    " LD_PRELOAD=" + CRASH_SHIM_PATH +
                    " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + TOOLBOX_PATH;
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_NE(status, -1);
  return (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Kills `args` at its first, second, ... write until a run ends by itself; after each kill the
// category, once opened again, is a prefix of what the whole run leaves: whole tools only.
void expect_whole_tools_at_every_kill(
    const std::function<void(Toolbox&)>& prepare,
    const std::function<std::vector<std::string>(Toolbox&)>& args) {
  std::vector<Tool> whole;
  {
    Toolbox box;
    prepare(box);
    ASSERT_FALSE(toolbox_killed_at(args(box), 0));
    whole = box.read("CPU工具");
    ASSERT_FALSE(whole.empty());
  }
  int kills = 0;
  for (int64_t k = 1; k < 10000; ++k) {
    Toolbox box;
    prepare(box);
    if (!toolbox_killed_at(args(box), k)) break;
    ++kills;
    const std::vector<Tool> left = box.read("CPU工具");  // the open puts a cut change back
    ASSERT_LE(left.size(), whole.size()) << "killed at write " << k;
    EXPECT_TRUE(std::equal(left.begin(), left.end(), whole.begin())) << "killed at write " << k;
  }
  EXPECT_GT(kills, 3);
}

TEST(ToolboxCrashTest, AnAddKilledAtAnyWriteLeavesTheToolWholeOrAbsent) {
  expect_whole_tools_at_every_kill(
      [](Toolbox& box) {
        make_box(box);
        write_file(box.dir() + "/Tools/Probe/probe.exe", "MZ probe");
      },
      [](Toolbox& box) {
        return std::vector<std::string>{"add",
                                        "CPU工具",
                                        box.dir() + "/Tools/Probe/probe.exe",
                                        "--dir",
                                        box.dir(),
                                        "--note",
                                        std::string(150, 'n')};
      });
}

TEST(ToolboxCrashTest, AnImportKilledAtAnyWriteLeavesOnlyWholeTools) {
  Toolbox source;
  make_box(source, {sample_tool("甲"), sample_tool("乙"), sample_tool("丙")});
  const std::string exported = source.dir() + "/export";
  ASSERT_FALSE(toolbox_killed_at({"export", "CPU工具", exported, "--dir", source.dir()}, 0));
  expect_whole_tools_at_every_kill(
      [](Toolbox& box) { make_box(box); },
      [&](Toolbox& box) {
        return std::vector<std::string>{"import", exported, "CPU工具", "--dir", box.dir()};
      });
}

// Where no journal can be made, add still makes its change, says once that it is not
// crash-safe, and is done.
TEST(ToolboxCrashTest, AnAddWithoutAJournalIsSaidNotCrashSafe) {
  Toolbox box;
  make_box(box);
  write_file(box.dir() + "/Tools/Probe/probe.exe", "MZ probe");
  const std::string err = box.dir() + "/err.txt";
  std::string cmd =
      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 "
      "TOOLMGR_REFUSE_JOURNAL=1 LD_PRELOAD=" +
      std::string(CRASH_SHIM_PATH) + " " + TOOLBOX_PATH + " add CPU工具 '" + box.dir() +
      "/Tools/Probe/probe.exe' --dir '" + box.dir() + "' >/dev/null 2>'" + err + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string said = read_text(err);
  size_t count = 0;
  for (size_t at = 0; (at = said.find("not crash-safe", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << said;
  EXPECT_EQ(box.read("CPU工具").size(), 1u);
  EXPECT_FALSE(fs::exists(fs_path(box.dir() + "/List/CPU工具.edb.journal")));
}

}  // namespace
}  // namespace app_test

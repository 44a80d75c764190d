// Display names computed on both systems: the Linux toolbox measures in the Qt window's font,
// toolbox.exe under Wine through GDI in the Win32 window's; both must cut the same names at
// the same places, or a tool imported on one system would be drawn otherwise by the host
// than the same tool imported on the other. Runs when the Windows build is there
// (TOOLMGR_WINDOWS_BUILD, as the lock tests).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"

namespace {

using test_process::ProcessResult;

// Names of every kind the rule treats apart: short and long, Chinese, Latin, digits and
// mixed, full-width letters and spaces, some just around the width where a name is cut.
const char* const kNames[] = {
    "鲁大师",
    "CPU-Z绿色汉化版",
    "ChipView处理器信息",
    "AIDA64 Extreme极致版",
    "HWiNFO64硬件信息检测工具",
    "磁盘健康检测工具DiskHealth专业版",
    "3DMark",
    "FurMark显卡烤机",
    "内存测试MemTest64",
    "Prime95烤鸡",
    "超长的工具名字用来测试两行显示是否一致",
    "ＡＢＣ全角字母工具",
    "Ａ　全角空格",
    "WWWWWWWWWWWWWWWW",
    "iiiiiiiiiiiiiiiiiiiiiiii",
    "显示器坏点检测",
    "GPU-Z显卡识别工具",
    "CrystalDiskMark硬盘跑分",
    "CrystalDiskInfo硬盘信息",
    "一二三四五六七八九十",
    "一二三四五六七八九十一",
    "MemTest86+内存检测",
    "OCCT 电源烤机",
    "x",
};

class DisplayNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TOOLMGR_WINDOWS_BUILD");
    if (dir == nullptr || *dir == '\0')
      GTEST_SKIP() << "TOOLMGR_WINDOWS_BUILD names no Windows build";
    windows_ = dir;
    scratch_ =
        std::filesystem::temp_directory_path() / ("toolmgr-names-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "export");
    // An export of the names without display names: import computes them.
    nlohmann::json tools = nlohmann::json::array();
    int i = 0;
    for (const char* name : kNames)
      tools.push_back({{"工具名", name},
                       {"路径", "岚澄工具箱目录\\Tools\\t" + std::to_string(++i) + ".exe"},
                       {"目录", "岚澄工具箱目录\\Tools\\"}});
    std::ofstream(scratch_ / "export" / "CPU工具.json")
        << nlohmann::json{{"category", "CPU工具"}, {"tools", tools}}.dump(2);
  }
  void TearDown() override {
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
  }

  // A fresh sample toolbox, the names imported by `toolbox` (a Linux or a Windows program);
  // the display names as the Linux toolbox lists them.
  std::map<std::string, std::string> imported_by(const std::string& folder, bool windows) {
    const std::string dir = (scratch_ / folder).string();
    const ProcessResult made = test_process::run_process(
        test_process::beside_test_program(SAMPLE_TOOLBOX_FROM_TEST), {dir});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string in = (scratch_ / "export").string();
    const ProcessResult imported =
        windows ? test_process::run_process(
                      TOOLMGR_WINE_RUN,
                      {"--prefix", windows_ + "/wine", windows_ + "/tools/toolbox/toolbox.exe",
                       "import", wine_path(in), "CPU工具", "--replace", "--dir", wine_path(dir)})
                : test_process::run_process(linux_toolbox(),
                                            {"import", in, "CPU工具", "--replace", "--dir", dir});
    EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
    const ProcessResult listed =
        test_process::run_process(linux_toolbox(), {"list", "CPU工具", "--dir", dir, "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, std::string> names;
    const nlohmann::json list = nlohmann::json::parse(listed.out);
    for (const auto& tool : list["categories"][0]["tools"])
      names[tool["name"].get<std::string>()] = tool["display_name"].get<std::string>();
    return names;
  }

  static std::string linux_toolbox() {
    return test_process::beside_test_program(TOOLBOX_FROM_TEST);
  }
  static std::string wine_path(const std::string& native) {
    std::string w = "Z:" + native;
    for (char& c : w)
      if (c == '/') c = '\\';
    return w;
  }

  std::string windows_;
  std::filesystem::path scratch_;
};

TEST_F(DisplayNamesTest, BothSystemsCutEveryNameAlike) {
  const std::map<std::string, std::string> on_linux = imported_by("linux", false);
  const std::map<std::string, std::string> on_windows = imported_by("windows", true);
  int long_names = 0;
  for (const char* name : kNames) {
    ASSERT_TRUE(on_linux.count(name)) << name;
    ASSERT_TRUE(on_windows.count(name)) << name;
    EXPECT_EQ(on_linux.at(name), on_windows.at(name)) << name;
    if (on_linux.at(name).find("/换行/") != std::string::npos) ++long_names;
  }
  // The set holds names on both sides of the width limit.
  EXPECT_GT(long_names, 3);
  EXPECT_LT(long_names, static_cast<int>(std::size(kNames)) - 3);
}

}  // namespace

// The toolbox's settings file: what is read from it, what is refused and said, and writing it
// whole so that a crash leaves the old file or the new.
#include "editing/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "storage/testing/fault_file.h"

namespace editing {
namespace {

namespace fs = std::filesystem;

// Each case feeds a whole file text to parse_settings and checks the values and the problem list.
// Comment lines starting with ; or #, blank lines, CRLF endings and spaces around name and value
// are accepted. A repeated name keeps its last value, so 3 then 4 gives 4. A bad value, a name
// before any section (shown with an empty section part), an unknown setting and a line without =
// each add one message with its line number, and the value stays at its default.
TEST(Settings, LinesAreReadAndWhatCannotBeUsedIsNamedAndLeftAtItsDefault) {
  struct Case {
    const char* text;
    int interval, weeks;
    std::vector<std::string> problems;
  };
  // A default BackupPolicy supplies the expected defaults, so the cases do not restate their
  // numbers.
  const BackupPolicy d;
  const Case cases[] = {
      {"", d.interval_minutes, d.weekly_weeks, {}},
      {"; comment\n# another\n\n[backups]\r\n  interval_minutes = 3 \r\nweekly_weeks=12\n",
       3,
       12,
       {}},
      {"[backups]\ninterval_minutes = 3\ninterval_minutes = 4\n", 4, d.weekly_weeks, {}},
      {"[backups]\ninterval_minutes = -1\nweekly_weeks = 12x\n",
       d.interval_minutes,
       d.weekly_weeks,
       {"settings.ini 第 2 行：backups.interval_minutes 须是 0 到 10080 之间的整数，而不是“-1”，按"
        "默认值处理",
        "settings.ini 第 3 行：backups.weekly_weeks 须是 0 到 5200 之间的整数，而不是“12x”，"
        "按默认值处理"}},
      {"interval_minutes = 3\n[other]\nkeep = 1\n[backups]\nno equals sign\n",
       d.interval_minutes,
       d.weekly_weeks,
       {"settings.ini 第 1 行：没有名为 .interval_minutes 的设置，按默认值处理",
        "settings.ini 第 3 行：没有名为 other.keep 的设置，按默认值处理",
        "settings.ini 第 5 行：不是“名称 = 值”"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> problems;
    const Settings s = parse_settings(c.text, &problems);
    EXPECT_EQ(s.backups.interval_minutes, c.interval);
    EXPECT_EQ(s.backups.weekly_weeks, c.weeks);
    EXPECT_EQ(problems, c.problems);
  }
}

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("toolmgr-settings-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // read_settings and write_settings take the directory as a std::string, so the UTF-8 path is
  // copied byte by byte out of the char8_t string.
  std::string dir() const {
    const std::u8string u = dir_.u8string();
    return std::string(u.begin(), u.end());
  }
  fs::path dir_;
};

TEST_F(SettingsFileTest, WrittenWholeAndReadBack) {
  std::vector<std::string> problems;
  // A missing file yields the defaults and adds no problem.
  EXPECT_EQ(read_settings(storage::native_file_system(), dir(), &problems).backups.daily_days,
            BackupPolicy{}.daily_days);  // no file yet
  EXPECT_TRUE(problems.empty());

  Settings s;
  std::string why;
  // set_setting checks each value against its own name: daily_days takes 7 but refuses 0, and an
  // unknown name is refused, while interval_minutes accepts 0 further down, so the ranges differ
  // per setting.
  ASSERT_TRUE(set_setting(&s, "backups.daily_days", "7", &why)) << why;
  EXPECT_FALSE(set_setting(&s, "backups.daily_days", "0", &why));
  EXPECT_FALSE(set_setting(&s, "backups.days", "7", &why));
  ASSERT_TRUE(write_settings(storage::native_file_system(), dir(), s, &why)) << why;
  ASSERT_TRUE(set_setting(&s, "backups.interval_minutes", "0", &why)) << why;
  ASSERT_TRUE(write_settings(storage::native_file_system(), dir(), s, &why)) << why;
  const Settings back = read_settings(storage::native_file_system(), dir(), &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(back.backups.daily_days, 7);
  EXPECT_EQ(back.backups.interval_minutes, 0);
  EXPECT_EQ(back.backups.keep_all_days, BackupPolicy{}.keep_all_days);
  size_t files = 0;
  // The file lands in a ToolManager folder under the directory; exactly one regular file after two
  // writes shows that each write replaces it without leaving a temporary copy behind.
  for (const auto& e : fs::directory_iterator(dir_ / "ToolManager")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left";

  // A write that cannot be made durable leaves the old file as it was.
  std::ifstream in(dir_ / "ToolManager" / "settings.ini", std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  storage::FaultFileSystem faults(storage::native_file_system());
  // The wrapper makes a sync call fail, so the new content cannot be made durable and
  // write_settings has to report failure.
  faults.arm(1, storage::FaultFileSystem::kSync);
  ASSERT_TRUE(set_setting(&s, "backups.daily_days", "9", &why)) << why;
  EXPECT_FALSE(write_settings(faults, dir(), s, &why));
  EXPECT_NE(why.find("settings.ini"), std::string::npos) << why;
  // The old value 7 is still read and the bytes match, so the failed write changed nothing on
  // disk.
  EXPECT_EQ(read_settings(storage::native_file_system(), dir(), &problems).backups.daily_days, 7);
  std::ifstream again(dir_ / "ToolManager" / "settings.ini", std::ios::binary);
  std::stringstream now;
  now << again.rdbuf();
  EXPECT_EQ(now.str(), old.str());
}

TEST_F(SettingsFileTest, AnOversizedFileIsNotReadButSaid) {
  fs::create_directories(dir_ / "ToolManager");
  // One comment line of 100 KiB would parse with no problem, so the single problem reported can
  // only come from the file's size; all settings fall back to their defaults.
  std::ofstream(dir_ / "ToolManager" / "settings.ini") << std::string(100 * 1024, ';');
  std::vector<std::string> problems;
  const Settings s = read_settings(storage::native_file_system(), dir(), &problems);
  EXPECT_EQ(s.backups.interval_minutes, BackupPolicy{}.interval_minutes);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("settings.ini"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace editing

// The sample toolbox from outside: the folder, the eleven tables and their tools, on Linux
// and under Wine alike.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/catalogue.h"
#include "child_process.h"
#include "editing/tool_table.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "storage/database.h"
#include "support.h"

namespace {

// The usage's first words in the user's language (the programs run with the test's own).
std::string usage_start() {
  return platform::user_reads_chinese() ? "用法：sample_toolbox 目录" : "usage: sample_toolbox DIR";
}

using storage::testing::fs_path;

TEST(SampleToolbox, MakesAToolboxFolderOnce) {
  storage::testing::TempDir tmp;
  const std::string box = platform::native_join(tmp.path(), "样例 工具箱");
  const std::string program = test_process::beside_test_program(SAMPLE_TOOLBOX_FROM_TEST);
  test_process::ProcessResult r = test_process::run_process(program, {box});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, box + "\n");
  EXPECT_TRUE(std::filesystem::is_directory(fs_path(platform::native_join(box, "Skin"))));
  const std::string list = platform::native_join(box, "List");
  for (const app::Category& c : app::kCatalogue) {
    const std::string table = platform::native_join(list, std::string(c.base_name) + ".edb");
    EXPECT_TRUE(storage::testing::table_is_sound(table, editing::kTablePassword)) << table;
  }
  storage::Database db;
  const std::string cpu = platform::native_join(list, "CPU工具.edb");
  ASSERT_TRUE(db.open_table(cpu, editing::kTablePassword));
  EXPECT_EQ(db.record_count(), 4);
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_EQ(platform::gbk_to_utf8(db.read_field(1).data), "ChipView处理器信息");
  ASSERT_TRUE(imaging::start_imaging());
  EXPECT_EQ(imaging::read_image_size_from_bytes(db.read_field(8).data),
            (imaging::ImageSize{48, 48}));
  imaging::stop_imaging();
  db.close_table();

  // A second run finds the tables there and replaces none of them.
  const std::string before = storage::testing::read_file(cpu);
  r = test_process::run_process(program, {box});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sample_toolbox:"), std::string::npos) << r.err;
  EXPECT_EQ(storage::testing::read_file(cpu), before);
}

// --help, -h, help and --version are the program's, not a folder's name, and so is any word
// that looks like an option; "--" lets a folder start with "-" (or be called help).
TEST(SampleToolbox, TakesHelpAndVersionAndMakesNoFolderOfThem) {
  storage::testing::TempDir tmp;
  const std::string program = test_process::beside_test_program(SAMPLE_TOOLBOX_FROM_TEST);
  for (const char* asked : {"--help", "-h", "help"}) {
    const test_process::ProcessResult r = test_process::run_process(program, {asked});
    EXPECT_EQ(r.status, 0) << asked;
    EXPECT_EQ(r.out.rfind(usage_start(), 0), 0u) << r.out;
    EXPECT_FALSE(std::filesystem::exists(fs_path(asked))) << asked;
  }
  test_process::ProcessResult r = test_process::run_process(program, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("sample_toolbox 0.", 0), 0u) << r.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a", "b"}, {"--bogus"}, {"-x"}, {"-v"}}) {
    r = test_process::run_process(program, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(usage_start()), std::string::npos) << r.err;
    if (!args.empty()) {
      EXPECT_FALSE(std::filesystem::exists(fs_path(args[0]))) << args[0];
    }
  }
  const std::string dashed = platform::native_join(tmp.path(), "-样例");
  r = test_process::run_process(program, {"--", dashed});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(fs_path(platform::native_join(dashed, "List"))));
}

}  // namespace

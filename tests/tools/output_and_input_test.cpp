// What the programs print of texts they did not write, what they parse of files they are
// handed, and what they say of a table another program holds or a crash cut off.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "bounded_json.h"
#include "platform/command_line.h"
#include "storage/error.h"
#include "table_wait.h"
#include "terminal_text.h"

namespace tools {
namespace {

TEST(TerminalText, ControlCharactersBecomeTheirPictures) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\tb\nc\r", "a␉b␊c␍"},
      {"\x1b[31m红\x1b]0;title\x07", "␛[31m红␛]0;title␇"},
      {std::string("\0\x7f", 2), "␀␡"},
      {"\xc2\x9b"
       "1m",
       "\xef\xbf\xbd"
       "1m"},  // U+009B, the C1 control sequence introducer
      {"岚澄工具箱目录\\Tools\\a b.exe ©", "岚澄工具箱目录\\Tools\\a b.exe ©"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_text(c.in), c.out) << c.out;
}

// The limits stop a file on a scan, before anything is built.
TEST(BoundedJson, RefusesWhatIsTooLargeTooDeepOrTooMany) {
  JsonLimits small;
  small.max_bytes = 64;
  small.max_depth = 3;
  small.max_values = 5;
  struct Case {
    std::string text, why;
  };
  const Case cases[] = {
      {R"({"a":[1,2]})", ""},
      {std::string(65, ' '), "is larger than 0 MiB"},
      {"[[[[1]]]]", "nests deeper than 3 levels"},
      {"[1,2,3,4,5]", "holds more than 5 values"},
      {"[1,", "is not valid JSON"},
      {"", "is not valid JSON"},
  };
  for (const Case& c : cases) {
    nlohmann::ordered_json j;
    std::string why;
    EXPECT_EQ(parse_bounded_json(c.text, &j, &why, small), c.why.empty()) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
  // The defaults let an export through and stop megabytes of "[" at once.
  nlohmann::ordered_json j;
  std::string why;
  EXPECT_FALSE(parse_bounded_json(std::string(8 << 20, '['), &j, &why));
  EXPECT_EQ(why, "nests deeper than 16 levels");
}

// The one place that names what to do about a table in use or a damaged side file.
TEST(StorageErrorText, SaysWhatToDo) {
  EXPECT_EQ(storage_error_text(storage::kFileSizeWrong, "T.edb"), "-48 数据库文件尺寸错误");
  const std::string in_use = platform::user_reads_chinese()
                                 ? "表正被另一个程序使用"
                                 : "the table is in use by another program";
  EXPECT_NE(storage_error_text(storage::kLockViolation, "T.edb").find(in_use), std::string::npos);
  const std::string wait = platform::user_reads_chinese() ? "--wait 秒数" : "--wait SECONDS";
  EXPECT_NE(storage_error_text(storage::kSharingViolation, "T.edb").find(wait), std::string::npos);
  const std::string said = storage_error_text(storage::kSideFileDamaged, "List/CPU工具.edb");
  EXPECT_NE(said.find("edb repair List/CPU工具.edb "), std::string::npos) << said;
}

// A lock or sharing conflict is tried again until the wait is over; any other failure at once.
TEST(TableWait, TriesAgainOnlyWhileAnotherProgramHoldsTheTable) {
  using std::chrono::milliseconds;
  TableWait none(milliseconds(0));
  EXPECT_FALSE(none.again(storage::kLockViolation));
  TableWait some(milliseconds(300));
  EXPECT_FALSE(some.again(storage::kFileSizeWrong));
  int attempts = 0;
  EXPECT_TRUE(some.retry([&] { return ++attempts == 3; }, [] { return storage::kLockViolation; }));
  EXPECT_EQ(attempts, 3);
  const auto start = std::chrono::steady_clock::now();
  TableWait bounded(milliseconds(200));
  EXPECT_FALSE(bounded.retry([] { return false; }, [] { return storage::kSharingViolation; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  EXPECT_FALSE(bounded.again(storage::kLockViolation));  // the wait is over
  bounded.succeeded();  // until something goes through: then a conflict waits again
  EXPECT_TRUE(bounded.again(storage::kLockViolation));
}

}  // namespace
}  // namespace tools

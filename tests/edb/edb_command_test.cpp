// The edb command from outside: its commands, options, output and exit codes. The program
// runs with its arguments as given, no shell between, so the same cases run on Linux and
// under Wine; table paths and file names hold Chinese characters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "storage/database.h"
#include "storage/format.h"
#include "support.h"

namespace {

// The tests read edb's messages in English, whatever the machine's language.
constexpr test_process::Language kEnglish = test_process::Language::english;

std::string usage_start() {
  return "usage: edb COMMAND";
}

using storage::testing::fs_path;
using storage::testing::TempDir;
using test_process::ProcessResult;

class EdbTest : public ::testing::Test {
 protected:
  ProcessResult edb(std::initializer_list<std::string> args) {
    ProcessResult r = test_process::run_process(program_, args, kEnglish);
    err_ = r.err;
    return r;
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(fs_path(dir_.file(name)));
  }

  const std::string program_ = test_process::beside_test_program(EDB_FROM_TEST);
  TempDir dir_;
  const std::string t = dir_.file("工具.edb");
  std::string err_;
};

TEST_F(EdbTest, MakesChangesAndShowsThem) {
  ASSERT_EQ(edb({"create", t, "--password", "pw", "--field", "名称:10:8", "--field", "数:3",
                 "--field", "图:11", "--field", "注:12"})
                .status,
            0)
      << err_;
  EXPECT_EQ(edb({"append", t, "--password", "pw"}).out, "1\n");
  EXPECT_EQ(edb({"append", "--password", "pw", t}).out, "2\n");  // options anywhere
  EXPECT_EQ(edb({"set", t, "1", "名称", "中文名字", "--password", "pw"}).status, 0);
  EXPECT_EQ(edb({"set", t, "1", "数", "-5", "--password", "pw"}).status, 0);  // a negative value
  EXPECT_EQ(edb({"set", t, "1", "图", "--hex", "00ff10", "--password", "pw"}).status, 0);
  // After "--" even "--password" is a value: one too many here.
  EXPECT_EQ(edb({"set", t, "1", "注", "--", "--memo--", "--password"}).status, 2);
  EXPECT_EQ(edb({"set", "--password", "pw", t, "1", "注", "--", "--memo--"}).status, 0);
  EXPECT_EQ(edb({"delete", t, "2", "--password", "pw"}).status, 0);
  ProcessResult d = edb({"dump", t, "--password", "pw", "--json"});
  ASSERT_EQ(d.status, 0) << err_;
  EXPECT_EQ(d.out,
            "{\"fields\":[{\"name\":\"名称\",\"type\":10,\"size\":8,\"offset\":4},"
            "{\"name\":\"数\",\"type\":3,\"size\":4,\"offset\":12},"
            "{\"name\":\"图\",\"type\":11,\"size\":4,\"offset\":16},"
            "{\"name\":\"注\",\"type\":12,\"size\":4,\"offset\":20}],\"records\":["
            "{\"number\":1,\"id\":1,\"deleted\":false,\"values\":{"
            "\"名称\":{\"hex\":\"d6d0cec4c3fbd7d6\",\"text\":\"中文名字\"},"
            "\"数\":{\"hex\":\"fbffffff\",\"value\":-5},"
            "\"图\":{\"hex\":\"00ff10\"},"
            "\"注\":{\"hex\":\"2d2d6d656d6f2d2d\",\"text\":\"--memo--\"}}},"
            "{\"number\":2,\"id\":2,\"deleted\":true,\"values\":{"
            "\"名称\":{\"hex\":\"\",\"text\":\"\"},\"数\":{\"hex\":\"00000000\",\"value\":0},"
            "\"图\":{\"hex\":\"\"},\"注\":{\"hex\":\"\",\"text\":\"\"}}}]}\n");
  EXPECT_EQ(edb({"check", t, "--password", "pw"}).status, 0);
  EXPECT_EQ(edb({"pack", t, "--password", "pw"}).status, 0);
  std::string info = edb({"info", t, "--password", "pw"}).out;
  EXPECT_NE(info.find("table: protected, format_version 65536, next_record_id 3, record_size 24"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("records: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("side file: block_count 3,"), std::string::npos) << info;
  EXPECT_EQ(edb({"set", t, "1", "图", "--empty", "--password", "pw"}).status, 0);
  EXPECT_EQ(edb({"check", t, "--password", "pw"}).status, 0);
}

TEST_F(EdbTest, ReportsErrorsWithTheirExitCodes) {
  ASSERT_EQ(edb({"create", t, "--field", "a:10:4"}).status, 0) << err_;
  ProcessResult r = edb({"dump", t, "--password", "wrong"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err_.find("-78"), std::string::npos);
  EXPECT_EQ(edb({"dump", dir_.file("none.edb")}).status, 1);
  EXPECT_NE(err_.find("-3 指定文件未找到"), std::string::npos) << err_;
  EXPECT_EQ(edb({"frobnicate", t}).status, 2);
  EXPECT_NE(err_.find("unknown command frobnicate"), std::string::npos);
  EXPECT_EQ(edb({"dump", t, "--bogus"}).status, 2);
  // An option of another command is no option of this one.
  EXPECT_EQ(edb({"info", t, "--json"}).status, 2);
  EXPECT_NE(err_.find("info does not take --json\n" + usage_start()), std::string::npos) << err_;
  EXPECT_EQ(edb({"set", t, "x", "a", "v"}).status, 2);
  EXPECT_EQ(edb({"append", t}).status, 0);
  EXPECT_EQ(edb({"set", t, "1", "a", "😀"}).status, 2);  // no GBK form: refused
  EXPECT_NE(err_.find("😀"), std::string::npos) << err_;
  EXPECT_EQ(edb({"set", t, "1", "nope", "v"}).status, 1);
  EXPECT_NE(err_.find("-61"), std::string::npos);
  EXPECT_EQ(edb({"set", t, "1", "a", "--file", dir_.file("没有.bin")}).status, 2);
  EXPECT_NE(err_.find("没有.bin"), std::string::npos) << err_;
  // A damaged side of the table shows in the check.
  const std::string u = dir_.file("u.edb");
  ASSERT_EQ(edb({"create", u, "--field", "b:11"}).status, 0);
  EXPECT_EQ(edb({"append", u}).status, 0);
  EXPECT_EQ(edb({"set", u, "1", "b", "--hex", std::string(2400, 'a')}).status, 0);
  std::filesystem::resize_file(fs_path(dir_.file("u.edt")), 512 * 2);
  r = edb({"check", u});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("block_count"), std::string::npos) << r.out;
}

// edb repair mends a side file's structure and a table's length and says what it did;
// recover --force is gone.
TEST_F(EdbTest, RepairTakesLeakedBlocksBackAndSaysSo) {
  ASSERT_EQ(edb({"create", t, "--field", "名:10:8", "--field", "图:11", "--password", "pw"}).status,
            0)
      << err_;
  for (const char* r : {"1", "2"}) {
    EXPECT_EQ(edb({"append", t, "--password", "pw"}).status, 0);
    EXPECT_EQ(edb({"set", t, r, "图", "--hex", std::string(2400, 'a'), "--password", "pw"}).status,
              0);
  }
  // Record 1's icon reference lost, as a change cut off and overtaken may leave it.
  std::string plain = storage::testing::plain_bytes(t, "pw");
  const size_t ref = storage::kDescriptorsOffset + 2 * storage::kDescriptorSize + 12;
  std::memset(plain.data() + ref, 0, 4);
  storage::testing::write_enciphered(t, plain, "pw");
  ProcessResult r = edb({"check", t, "--password", "pw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("(leaked)"), std::string::npos) << r.out;
  r = edb({"repair", t, "--password", "pw"});
  EXPECT_EQ(r.status, 0) << err_;
  EXPECT_EQ(r.out, "freed: 3 block(s) in no chain\n");
  EXPECT_EQ(edb({"check", t, "--password", "pw", "--created"}).status, 0);
  EXPECT_EQ(edb({"repair", t, "--password", "pw"}).out, "nothing to repair\n");
  EXPECT_EQ(edb({"repair", t, "--password", "wrong"}).status, 1);
  EXPECT_EQ(edb({"recover", t, "--force"}).status, 2);
  EXPECT_NE(err_.find("--force is gone"), std::string::npos) << err_;
  EXPECT_EQ(edb({"recover", t}).out, "no journal: nothing to roll back\n");
  // A table cut mid-record: changes are refused; the repair cuts it as the open would, says
  // so, and the blocks the lost record named are free again.
  std::filesystem::resize_file(fs_path(t), std::filesystem::file_size(fs_path(t)) - 5);
  EXPECT_EQ(edb({"append", t, "--password", "pw"}).status, 1);
  EXPECT_NE(err_.find("edb repair " + t), std::string::npos) << err_;
  r = edb({"repair", t, "--password", "pw"});
  EXPECT_EQ(r.status, 0) << err_;
  EXPECT_NE(r.out.find("would drop 1 record; the open did so\n"), std::string::npos) << r.out;
  EXPECT_EQ(edb({"check", t, "--password", "pw", "--created"}).status, 0) << err_;
}

// Values from files, by names in Chinese, byte for byte.
TEST_F(EdbTest, SetsValuesFromFiles) {
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  storage::testing::write_file(dir_.file("图标 一.png"), bytes);
  storage::testing::write_file(dir_.file("说明.txt"), "\xd6\xd0\xce\xc4");  // 中文 in GBK
  ASSERT_EQ(edb({"create", t, "--field", "图:11", "--field", "注:12"}).status, 0) << err_;
  ASSERT_EQ(edb({"append", t}).status, 0) << err_;
  EXPECT_EQ(edb({"set", t, "1", "图", "--file", dir_.file("图标 一.png")}).status, 0) << err_;
  EXPECT_EQ(edb({"set", t, "1", "注", "--file", dir_.file("说明.txt")}).status, 0) << err_;
  ProcessResult d = edb({"dump", t, "--json"});
  ASSERT_EQ(d.status, 0) << err_;
  EXPECT_NE(d.out.find("\"图\":{\"hex\":\"89504e470d0a1a0a00ff\"}"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("\"注\":{\"hex\":\"d6d0cec4\",\"text\":\"中文\"}"), std::string::npos)
      << d.out;
}

// get gives each field's value as set --file takes it: to standard output or a new file,
// never over an existing one.
TEST_F(EdbTest, GetGivesAValueAsSetTakesIt) {
  ASSERT_EQ(edb({"create", t, "--field", "名:10:8", "--field", "数:3", "--field", "图:11",
                 "--field", "注:12"})
                .status,
            0)
      << err_;
  ASSERT_EQ(edb({"append", t}).status, 0) << err_;
  ASSERT_EQ(edb({"set", t, "1", "名", "中文"}).status, 0) << err_;
  ASSERT_EQ(edb({"set", t, "1", "数", "-5"}).status, 0) << err_;
  ASSERT_EQ(edb({"set", t, "1", "图", "--hex", "00ff0a0d"}).status, 0) << err_;
  ASSERT_EQ(edb({"set", t, "1", "注", "memo text"}).status, 0) << err_;
  const struct {
    std::string field, bytes;
  } cases[] = {{"名", "\xd6\xd0\xce\xc4"},
               {"数", std::string("\xfb\xff\xff\xff", 4)},
               {"图", std::string("\0\xff\n\r", 4)},
               {"注", "memo text"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ProcessResult r = edb({"get", t, "1", c.field});
    EXPECT_EQ(r.status, 0) << err_;
    EXPECT_EQ(r.out, c.bytes);
    const std::string out = dir_.file("值 " + std::to_string(++n));
    EXPECT_EQ(edb({"get", t, "1", c.field, "--file", out}).status, 0) << err_;
    EXPECT_EQ(storage::testing::read_file(out), c.bytes);
    EXPECT_EQ(edb({"get", t, "1", c.field, "--file", out}).status, 2);
    EXPECT_NE(err_.find("there already"), std::string::npos) << err_;
    EXPECT_EQ(storage::testing::read_file(out), c.bytes);
  }
  EXPECT_EQ(edb({"get", t, "2", "图"}).status, 2);
  EXPECT_EQ(edb({"get", t, "1", "无"}).status, 1);
}

// A value past 64 MiB goes in from a file and comes out to one a piece at a time, byte for
// byte; a file longer than any side file holds is refused before a byte is read.
TEST_F(EdbTest, LargeValuesGoInAndOutFromFiles) {
  ASSERT_EQ(edb({"create", t, "--password", "pw", "--field", "图:11"}).status, 0) << err_;
  ASSERT_EQ(edb({"append", t, "--password", "pw"}).status, 0) << err_;
#ifdef _WIN32
  // Past a megabyte it streams as any size does; 64 MiB through Wine outlasts a child's time.
  std::string value(static_cast<size_t>(3 << 20) + 777, '\0');
#else
  std::string value(static_cast<size_t>(64 << 20) + 777, '\0');
#endif
  uint32_t x = 12345;
  for (char& c : value) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  storage::testing::write_file(dir_.file("大.bin"), value);
  EXPECT_EQ(edb({"set", t, "1", "图", "--file", dir_.file("大.bin"), "--password", "pw"}).status, 0)
      << err_;
  EXPECT_EQ(edb({"get", t, "1", "图", "--file", dir_.file("出.bin"), "--password", "pw"}).status, 0)
      << err_;
  EXPECT_TRUE(storage::testing::read_file(dir_.file("出.bin")) == value);
  EXPECT_EQ(edb({"check", t, "--password", "pw"}).status, 0) << err_;
#ifndef _WIN32
  // Sparse: no disk space taken.
  const std::string table_before = storage::testing::read_file(t);
  { std::ofstream(fs_path(dir_.file("巨.bin"))).put('x'); }
  std::filesystem::resize_file(fs_path(dir_.file("巨.bin")),
                               static_cast<uintmax_t>(storage::kMaxChainBytes) + 1);
  EXPECT_EQ(edb({"set", t, "1", "图", "--file", dir_.file("巨.bin"), "--password", "pw"}).status,
            2);
  EXPECT_NE(err_.find("more than a side file can hold"), std::string::npos) << err_;
  EXPECT_EQ(storage::testing::read_file(t), table_before);
#endif
}

// A record number outside the table is refused: the engine would take it to the nearest
// record, and a typo would change another tool. Nothing is written.
TEST_F(EdbTest, RecordNumbersOutsideTheTableAreRefused) {
  const std::string u = dir_.file("T");
  ASSERT_EQ(edb({"create", u, "--field", "a:10:20", "--field", "b:3"}).status, 0) << err_;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(edb({"append", u}).status, 0);
  const std::string before = storage::testing::read_file(dir_.file("T.EDB"));
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"delete", u, "99"}, "RECORD must be a whole number from 1 to 4: 99"},
      {{"delete", u, "0"}, "from 1 to 4: 0"},
      {{"set", u, "5", "b", "1"}, "from 1 to 4: 5"},
      {{"set", u, "-9223372036854775808", "b", "1"}, "from 1 to 4: -9223372036854775808"},
      {{"set", u, "-9223372036854775809", "b", "1"}, "from 1 to 4"},
      {{"set", u, "1x", "b", "1"}, "from 1 to 4: 1x"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = test_process::run_process(program_, c.args, kEnglish);
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(storage::testing::read_file(dir_.file("T.EDB")), before);
  EXPECT_EQ(edb({"delete", u, "4"}).status, 0) << err_;
}

// A text the field would keep cut (longer than the field, or holding a 0 byte) is refused.
TEST_F(EdbTest, ATextTheFieldWouldCutIsRefused) {
  ASSERT_EQ(edb({"create", t, "--field", "名:10:260", "--field", "注:12"}).status, 0) << err_;
  auto chinese = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "中";
    return s;
  };
  ASSERT_EQ(edb({"append", t}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"set", t, "1", "名", std::string(400, 'x')},
       2,
       "the text takes 400 bytes and the field keeps 260; nothing was written"},
      {{"set", t, "1", "名", chinese(131)}, 2, "the text takes 262 bytes"},  // in GBK
      {{"set", t, "1", "名", "--hex", "610062"}, 2, "holds a 0 byte"},
      {{"set", t, "1", "注", "--hex", "610062"}, 2, "holds a 0 byte"},
      {{"set", t, "1", "名", std::string(260, 'x')}, 0, ""},
  };
  for (const Case& c : cases) {
    const ProcessResult r = test_process::run_process(program_, c.args, kEnglish);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_NE(edb({"dump", t}).out.find("名: " + std::string(260, 'x') + "\n"), std::string::npos);
}

// create checks every field before it writes anything, and never replaces a table.
TEST_F(EdbTest, CreateChecksItsFieldsAndReplacesNothing) {
  struct Case {
    std::string field;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a:10:4294967297", "SIZE in --field a:10:4294967297 must be a whole number from 1 to 65536"},
      {"a:10:0", "SIZE in --field a:10:0 must be"},
      {"a:13", "TYPE in --field a:13 must be a whole number from 1 to 12"},
      {"a:x", "TYPE in --field a:x must be"},
      {"a:10", "a text field needs a size"},
      {"a:b:c:d", "--field is NAME:TYPE[:SIZE]"},
  };
  for (const Case& c : cases) {
    const ProcessResult r =
        test_process::run_process(program_, {"create", t, "--field", c.field}, kEnglish);
    EXPECT_EQ(r.status, 2) << c.field;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(exists("工具.edb"));
    EXPECT_FALSE(exists("工具.edt"));
  }
  ASSERT_EQ(edb({"create", t, "--field", "a:11"}).status, 0) << err_;
  const std::string before = storage::testing::read_file(t);
  const ProcessResult r =
      test_process::run_process(program_, {"create", t, "--field", "b:3"}, kEnglish);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("工具.edb exists already; nothing was written"), std::string::npos) << r.err;
  EXPECT_EQ(storage::testing::read_file(t), before);
}

// A stored text that would drive the terminal is shown by its control pictures, and raw in
// JSON.
TEST_F(EdbTest, DumpShowsControlCharactersAsPictures) {
  ASSERT_EQ(edb({"create", t, "--field", "名:10:40"}).status, 0) << err_;
  ASSERT_EQ(edb({"append", t}).status, 0);
  ASSERT_EQ(edb({"set", t, "1", "名", "a\tb\n\x1b[2J"}).status, 0) << err_;
  EXPECT_EQ(edb({"dump", t}).out, "record 1 id 1\n  名: a␉b␊␛[2J\n");
  EXPECT_NE(edb({"dump", t, "--json"}).out.find(R"("text":"a\tb\n\u001b[2J")"), std::string::npos);
}

// One rule names a table's two files: "t." is the table t.EDB with its side file t.EDT.
TEST_F(EdbTest, APathEndingInADotNamesOneTableEverywhere) {
  const std::string u = dir_.file("t.");
  ASSERT_EQ(edb({"create", u, "--field", "b:11"}).status, 0) << err_;
  EXPECT_TRUE(exists("t.EDB"));
  EXPECT_TRUE(exists("t.EDT"));
  // Windows drops a name's last dot, so there "t." is the name t.
  EXPECT_FALSE(exists("t."));
  EXPECT_FALSE(exists("t"));
  EXPECT_EQ(edb({"append", u}).status, 0) << err_;
  EXPECT_EQ(edb({"set", u, "1", "b", "--hex", "00ff"}).status, 0) << err_;
  ProcessResult i = edb({"info", u});
  EXPECT_EQ(i.status, 0) << err_;
  EXPECT_NE(i.out.find("side file: block_count 2,"), std::string::npos) << i.out;
  EXPECT_EQ(edb({"check", u, "--created"}).status, 0);
  EXPECT_EQ(edb({"check", dir_.file("t")}).status, 0);
  ProcessResult d = edb({"dump", u});
  EXPECT_EQ(d.status, 0) << err_;
  EXPECT_NE(d.out.find("b: 2 bytes 00ff"), std::string::npos) << d.out;
}

}  // namespace

namespace {

// Sets (or with nullptr clears) an environment variable of this process and its children.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
#endif
}

// The usage and the version on standard output; the password also from a file or the
// environment, where the list of processes does not show it.
TEST_F(EdbTest, HelpVersionAndAPasswordOffTheCommandLine) {
  for (const char* asked : {"--help", "-h", "help"}) {
    const ProcessResult r = edb({asked});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(usage_start(), 0), 0u) << r.out;
  }
  ProcessResult r = edb({"dump", "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("edb 0.", 0), 0u) << r.out;

  // ASCII: Windows hands a narrow environment value over in its code page.
  ASSERT_EQ(edb({"create", t, "--field", "a:3", "--password", "s3cret"}).status, 0) << err_;
  const std::string file = dir_.file("口令.txt");
  storage::testing::write_file(file, "s3cret\r\n");
  EXPECT_EQ(edb({"append", t, "--password-file", file}).out, "1\n") << err_;
  set_variable("EDB_PASSWORD", "s3cret");
  EXPECT_EQ(edb({"append", t}).out, "2\n") << err_;
  r = edb({"append", t, "--password", "wrong"});  // the command line comes first
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err_.find("-78"), std::string::npos) << err_;
  set_variable("EDB_PASSWORD", nullptr);
  EXPECT_EQ(edb({"append", t, "--password", "a", "--password-file", file}).status, 2);
}

// A table another program holds is waited for within --wait, then named as in use.
TEST_F(EdbTest, ATableInUseIsWaitedFor) {
  ASSERT_EQ(edb({"create", t, "--field", "a:3"}).status, 0) << err_;
  for (const bool released : {false, true}) {
    storage::Database host;
    storage::OpenOptions holds;
    holds.share = storage::ShareMode::deny_write;
    ASSERT_TRUE(host.open_table(t, "", holds));
    std::thread release;
    if (released)
      release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        host.close_table();
      });
    const ProcessResult r = edb({"append", t, "--wait", released ? "20" : "0"});
    if (release.joinable()) release.join();
    EXPECT_EQ(r.status, released ? 0 : 1) << r.err;
    EXPECT_EQ(r.err.find("in use by another program") != std::string::npos, !released) << r.err;
  }
}

}  // namespace

namespace {

// Journals set aside beside a table are named where it is checked, listed with their size and
// time, and removed on request; options may stand before the command.
TEST_F(EdbTest, SetAsideJournalsAreNamedListedAndDropped) {
  ASSERT_EQ(edb({"create", t, "--field", "a:3"}).status, 0) << err_;
  ProcessResult r = edb({"check", t});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(edb({"recover", t, "--list"}).out, "no journals set aside\n");
  const std::string first = t + ".journal-set-aside", second = t + ".journal-set-aside-2";
  storage::testing::write_file(first, std::string(92, 'j'));
  storage::testing::write_file(second, "jj");

  r = edb({"check", t});
  EXPECT_EQ(r.status, 0);  // the table itself is sound
  EXPECT_NE(r.err.find("2 journals set aside"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(first + ", " + second), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("edb recover --list"), std::string::npos) << r.err;

  r = edb({"--password", "", "recover", t, "--list"});
  ASSERT_EQ(r.status, 0) << err_;
  const std::string lines[] = {r.out.substr(0, r.out.find('\n')),
                               r.out.substr(r.out.find('\n') + 1)};
  EXPECT_EQ(lines[0].rfind(first + "\t92 bytes\t20", 0), 0u) << r.out;
  EXPECT_EQ(lines[1].rfind(second + "\t2 bytes\t20", 0), 0u) << r.out;
  EXPECT_NE(lines[1].find(" UTC\n"), std::string::npos) << r.out;

  EXPECT_EQ(edb({"recover", t, "--list", "--drop"}).status, 2);
  r = edb({"recover", t, "--drop"});
  EXPECT_EQ(r.status, 0) << err_;
  EXPECT_EQ(r.out, "removed " + first + "\nremoved " + second + "\n");
  EXPECT_FALSE(exists("工具.edb.journal-set-aside"));
  EXPECT_FALSE(exists("工具.edb.journal-set-aside-2"));
  EXPECT_TRUE(exists("工具.edb"));
  EXPECT_EQ(edb({"check", t}).err, "");
}

#ifndef _WIN32
// What cannot reach standard output (a full disk) fails the command, said on standard error.
TEST_F(EdbTest, OutputToAFullDiskIsAFailure) {
  ASSERT_EQ(edb({"create", t, "--field", "a:3"}).status, 0) << err_;
  ASSERT_EQ(edb({"append", t}).status, 0) << err_;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", t},
                                               {"dump", t, "--json"},
                                               {"info", t},
                                               {"append", t},
                                               {"get", t, "1", "a"}}) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", program_};
    shell.insert(shell.end(), args.begin(), args.end());
    const ProcessResult r =
        test_process::run_process("/bin/sh", shell, test_process::Language::english);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("edb: cannot write standard output"), std::string::npos)
        << args[0] << ": " << r.err;
  }
}
#endif

}  // namespace

// The edb command from outside: its commands, options, output and exit codes. The program
// runs with its arguments as given, no shell between, so the same cases run on Linux and
// under Wine; table paths and file names hold Chinese characters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "child_process.h"
#include "storage/format.h"
#include "support.h"

namespace {

using storage::testing::fs_path;
using storage::testing::TempDir;
using test_process::ProcessResult;

class EdbTest : public ::testing::Test {
 protected:
  ProcessResult edb(std::initializer_list<std::string> args) {
    ProcessResult r = test_process::run_process(program_, args);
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
  EXPECT_EQ(edb({"set", t, "1", "名称", "中文名字很长", "--password", "pw"}).status, 0);
  EXPECT_EQ(edb({"set", t, "1", "数", "-5", "--password", "pw"}).status, 0);  // a negative value
  EXPECT_EQ(edb({"set", t, "1", "图", "--hex", "00ff10", "--password", "pw"}).status, 0);
  // After "--" even "--password" is a value: one too many here.
  EXPECT_EQ(edb({"set", t, "0", "注", "--", "--memo--", "--password"}).status, 2);
  EXPECT_EQ(edb({"set", "--password", "pw", t, "-3", "注", "--", "--memo--"}).status, 0);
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
  EXPECT_EQ(edb({"dump", t, "--bogus"}).status, 2);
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

// edb repair mends a side file's structure and says what it did; recover --force is gone.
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

// The smallest 64-bit number once overflowed "n - 1" and the record position with it: with
// 28-byte records the write landed in a field descriptor's reserved bytes.
TEST_F(EdbTest, ExtremeRecordNumbersPickTheFirstAndLastRecords) {
  const std::string u = dir_.file("T");
  ASSERT_EQ(edb({"create", u, "--field", "a:10:20", "--field", "b:3"}).status, 0) << err_;
  ASSERT_EQ(edb({"append", u}).status, 0);
  ASSERT_EQ(edb({"append", u}).status, 0);
  EXPECT_EQ(edb({"set", u, "-9223372036854775808", "b", "12345"}).status, 0) << err_;
  EXPECT_EQ(edb({"set", u, "9223372036854775807", "b", "678"}).status, 0) << err_;
  EXPECT_EQ(edb({"set", u, "-9223372036854775809", "b", "1"}).status, 2);  // not a 64-bit number
  ProcessResult d = edb({"dump", u, "--json"});
  ASSERT_EQ(d.status, 0) << err_;
  EXPECT_NE(d.out.find("{\"number\":1,\"id\":1,\"deleted\":false,\"values\":{"
                       "\"a\":{\"hex\":\"\",\"text\":\"\"},"
                       "\"b\":{\"hex\":\"39300000\",\"value\":12345}}}"),
            std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("\"b\":{\"hex\":\"a6020000\",\"value\":678}"), std::string::npos) << d.out;
  ProcessResult c = edb({"check", u, "--created"});
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_EQ(c.out, "");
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

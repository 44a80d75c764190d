// The toolbox command against what could hurt a keeper: texts that would drive the terminal,
// a damaged table the engine would "repair" by dropping tools, links in an export folder, one
// unreadable table among eleven, and a table another program holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../storage/crash_file.h"
#include "command_fixture.h"
#include "storage/check.h"
#include "storage/database.h"

namespace app_test {
namespace {

constexpr bool kWindows = fs::path::preferred_separator == '\\';

// Stored texts with a tab, line ends and a terminal's escape sequence come out of every listing
// as their control pictures, one tool to a line, and raw in JSON.
TEST_F(ToolboxTest, ControlCharactersInTextsArePrintedAsPictures) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  Tool t = stock_tool("a\tb\x1b[31m红", "岚澄工具箱目录\\x\ny.exe\r");
  t.description = "第一行\n第二行";
  t.directory = "岚澄工具箱目录\\x\\";
  box.create("CPU工具", {t});

  ProcessResult r = toolbox({"list", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "category\tname\tdisplay_name\tpath\tdirectory\tdescription\ticons\n"
            "CPU工具\ta␉b␛[31m红\ta␉b␛[31m红\t岚澄工具箱目录\\x␊y.exe␍\t岚澄工具箱目录\\x\\\t"
            "第一行␊第二行\t\n");
  r = toolbox({"list", "--json", "--dir", box.dir()});
  EXPECT_EQ(nlohmann::json::parse(r.out)["categories"][0]["tools"][0]["name"], t.name);
  r = toolbox({"missing", "--dir", box.dir()});
  EXPECT_EQ(r.out, "CPU工具\ta␉b␛[31m红\t岚澄工具箱目录\\x␊y.exe␍\n");

  Toolbox next;
  make_empty(next);
  r = toolbox({"carry", box.dir(), next.dir()});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("would carry CPU工具: a␉b␛[31m红 (岚澄工具箱目录\\x␊y.exe␍)"),
            std::string::npos)
      << r.out;
}

// A table whose file does not hold the records its header counts: a read-write open would
// lower the count and cut the file, losing tools for good. Every command that writes refuses
// it, names edb check and edb repair, and leaves every byte; the bytes of a record never
// counted are no loss and do not stop a write.
TEST_F(ToolboxTest, WritesRefuseATableWhoseRepairWouldDropRecords) {
  const std::string table = sample_table("CPU工具");
  const std::string original = read_text(table);
  const std::string side = sample_dir() + "/List/CPU工具.edt";
  const std::string original_side = read_text(side);
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "CPU工具", exported, "--dir", sample_dir()}).status, 0);
  const std::string file = sample_dir() + "/Tools/新/新.exe";
  touch(file);
  // The header is enciphered with a stream cipher: a flipped bit stays one flipped bit.
  auto flipped = [&](int byte, char bit) {
    std::string bytes = original;
    bytes[byte] ^= bit;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes, loss;
  };
  const std::vector<Case> cases = {
      {"record_size grown", flipped(25, 0x08), "would drop 3 records"},
      {"record_size shrunk", flipped(25, 0x04), "would cut off 113 records past them"},
      {"cut mid-record", original.substr(0, original.size() - 100), "would drop 1 record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(table, c.bytes);
    const std::vector<std::vector<std::string>> writes = {
        {"add", "CPU工具", file, "--dir", sample_dir()},
        {"import", exported, "--replace", "--dir", sample_dir()},
    };
    for (const std::vector<std::string>& args : writes) {
      const ProcessResult r = toolbox(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_NE(r.err.find(c.loss), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing was written (edb check " + table +
                           " shows the damage, edb "
                           "repair " +
                           table + " repairs it)"),
                std::string::npos)
          << r.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"append", table}, {"set", table, "1", "说明", "x"}}) {
      std::vector<std::string> with_password = args;
      with_password.insert(with_password.end(), {"--password", "kestrova907"});
      const ProcessResult r = test_process::run_process(edb_, with_password);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_NE(r.err.find("edb repair " + table), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_text(table), c.bytes);
  }
  // What an append cut off leaves (part of its record, or the record before its count) is cut
  // away as the engine does.
  const int32_t record_size = 1060;  // the sample's eight fields
  for (const std::string& left : {std::string(100, '\x55'), std::string(record_size, '\0')}) {
    write_file(table, original + left);
    write_file(side, original_side);
    const ProcessResult r = toolbox({"add", "CPU工具", file, "--dir", sample_dir(), "--name",
                                     "新" + std::to_string(left.size())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Toolbox::read_table(table).size(), 5u);
    expect_sound(sample_dir());
  }
}

// An export folder may hold links (version control keeps them): import follows none of them,
// and export writes through none.
TEST_F(ToolboxTest, LinksInAnExportAreNeitherFollowedNorWrittenThrough) {
  if (kWindows) GTEST_SKIP() << "making links needs rights a Windows user may lack";
  const std::string secret = scratch_.dir() + "/秘密.txt";
  write_file(secret, "not for the toolbox");
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  const std::string good = read_text(exported + "/CPU工具.json");
  const nlohmann::json cpu = nlohmann::json::parse(good);
  const std::string icon = exported + "/" + cpu["tools"][0]["图标"].get<std::string>();

  struct Case {
    const char* what;
    std::string link, to, message;
  };
  const std::vector<Case> cases = {
      {"an icon", icon, secret, "names a link, which is not followed"},
      {"the export file", exported + "/CPU工具.json", secret, "is a link, which is not followed"},
      {"the icons' folder", exported + "/CPU工具", scratch_.dir(),
       "names a link, which is not followed"},
  };
  Toolbox target;
  make_empty(target);
  const auto before = files_below(target.dir() + "/List");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string moved = c.link + ".moved";
    fs::rename(fs_path(c.link), fs_path(moved));
    fs::create_symlink(fs_path(c.to), fs_path(c.link));
    ProcessResult r = toolbox({"import", exported, "--dir", target.dir()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(files_below(target.dir() + "/List"), before);
    // An export over it writes nothing through it.
    r = toolbox({"export", "CPU工具", exported, "--dir", sample_dir()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.link + " is a link; the export is not written through it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_text(secret), "not for the toolbox");
    fs::remove(fs_path(c.link));
    fs::rename(fs_path(moved), fs_path(c.link));
  }
}

// One category whose table cannot be read (a side file cut to nothing) is named, and every
// other is still listed, checked and exported; the status says something was left out.
TEST_F(ToolboxTest, OneUnreadableTableDoesNotStopTheOthers) {
  fs::resize_file(fs_path(sample_dir() + "/List/主板工具.edt"), 0);
  ProcessResult r = toolbox({"list", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("CPU工具\tRenderMark"), std::string::npos);
  EXPECT_NE(r.out.find("烤鸡工具\tHeatStorm满载烤机"), std::string::npos);
  EXPECT_NE(r.err.find("cannot open " + sample_table("主板工具")), std::string::npos) << r.err;

  r = toolbox({"list", "--json", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["categories"].size(), 10u);
  EXPECT_EQ(j["unreadable"][0]["category"], "主板工具");

  r = toolbox({"missing", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("9 tools missing; 1 category could not be read"), std::string::npos)
      << r.err;

  const std::string exported = scratch_.dir() + "/导出";
  r = toolbox({"export", "--all", exported, "--dir", sample_dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(fs_path(exported + "/烤鸡工具.json")));
  EXPECT_FALSE(fs::exists(fs_path(exported + "/主板工具.json")));
}

// A table another program holds (opened denying others, as the host may): the command waits
// for it within --wait, and past that says it is in use.
TEST_F(ToolboxTest, ATableInUseIsWaitedForThenNamed) {
  const std::string file = sample_dir() + "/Tools/新/新.exe";
  touch(file);
  // A backup to restore: the one a change takes.
  ASSERT_EQ(toolbox({"remove", "CPU工具", "1", "--dir", sample_dir()}).status, 0);
  const std::string backups = toolbox({"backups", "CPU工具", "--dir", sample_dir()}).out;
  const std::string backup = backups.substr(0, backups.find('\t'));
  struct Case {
    const char* what;
    storage::ShareMode held;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"toolbox add",
       storage::ShareMode::deny_write,
       {"add", "CPU工具", file, "--dir", sample_dir()}},
      {"toolbox list", storage::ShareMode::exclusive, {"list", "CPU工具", "--dir", sample_dir()}},
      {"toolbox remove",
       storage::ShareMode::deny_write,
       {"remove", "CPU工具", "1", "--dir", sample_dir()}},
      {"toolbox restore",
       storage::ShareMode::deny_write,
       {"restore", "CPU工具", backup, "--force", "--dir", sample_dir()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool released : {false, true}) {
      storage::Database host;
      storage::OpenOptions holds;
      holds.share = c.held;
      ASSERT_TRUE(host.open_table(sample_table("CPU工具"), "kestrova907", holds));
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--wait", released ? "20" : "1"});
      std::thread release;
      if (released)
        release = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          host.close_table();
        });
      const ProcessResult r = toolbox(args);
      if (release.joinable()) release.join();
      EXPECT_EQ(r.status, released ? 0 : 1) << r.err;
      if (!released) {
        EXPECT_NE(r.err.find("(the table is in use by another program; try again when it is "
                             "closed, or wait longer with --wait SECONDS)"),
                  std::string::npos)
            << r.err;
      }
    }
  }
  expect_sound(sample_dir());
}

// A pack cut off after it counted the kept records but before it cut the file: the file still
// holds them all, and the journal finishes the pack. The journal is judged before the lengths,
// so a write finishes the pack and is made, where it once refused the table as damaged.
TEST_F(ToolboxTest, APackCutOffBeforeItsCutIsFinishedNotRefused) {
  const std::string table = sample_table("CPU工具");
  const std::string side = sample_dir() + "/List/CPU工具.edt";
  {
    storage::Database db;
    ASSERT_TRUE(db.open_table(table, "kestrova907"));
    for (int r : {1, 2}) {
      ASSERT_TRUE(db.go_to_record(r));
      ASSERT_TRUE(db.mark_deleted());
    }
  }
  const std::string marked = read_text(table), marked_side = read_text(side);
  const auto pack_stopped_before = [&](int64_t k) {
    write_file(table, marked);
    write_file(side, marked_side);
    storage::testing::CrashFileSystem crashing(storage::native_file_system(), k);
    storage::Database db(crashing);
    EXPECT_TRUE(db.open_table(table, "kestrova907"));
    db.pack_table();
    return crashing.writes();
  };
  const int64_t writes = pack_stopped_before(0);
  int64_t k = 1;
  for (; k <= writes; ++k) {
    pack_stopped_before(k);
    const std::vector<std::string> problems =
        storage::check_table(storage::native_file_system(), table, "kestrova907");
    const bool counted_not_cut = std::any_of(problems.begin(), problems.end(), [](const auto& p) {
      return p.find("but record_count 2 needs") != std::string::npos;
    });
    if (counted_not_cut) break;
  }
  ASSERT_LE(k, writes) << "no write of the pack leaves the count below the records";
  const std::string file = sample_dir() + "/Tools/新/新.exe";
  touch(file);
  const ProcessResult r = toolbox({"add", "CPU工具", file, "--dir", sample_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("would"), std::string::npos) << r.err;
  EXPECT_EQ(Toolbox::read_table(table).size(), 3u);  // the two the pack kept, and the new one
  expect_sound(sample_dir());
}

}  // namespace
}  // namespace app_test

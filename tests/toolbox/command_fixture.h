// The toolbox command from outside, on the sample toolbox and on made-up toolboxes: running it,
// reading every table and file it leaves, and checking that every table stays sound.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "storage/database.h"
#include "toolbox_fixture.h"

namespace app_test {

namespace fs = std::filesystem;
using test_process::Language;
using test_process::ProcessResult;

// The catalogue's labels and, in the same order, the base names of their tables.
inline const std::vector<std::string> kLabels = {"CPU工具",  "主板工具", "内存工具", "显卡工具",
                                                 "磁盘工具", "屏幕工具", "综合工具", "外设工具",
                                                 "烤鸡工具", "游戏工具", "其他工具"};
inline const std::vector<std::string> kBases = {"CPU工具",  "主板工具", "内存工具", "显卡工具",
                                                "硬盘工具", "屏幕工具", "综合检测", "外设工具",
                                                "烤鸡工具", "游戏工具", "其他工具"};

// Every field of every record, as stored.
using Records = std::vector<std::vector<std::string>>;
inline Records stored(const std::string& table) {
  storage::Database db;
  Records out;
  EXPECT_TRUE(db.open_table(table, "kestrova907")) << table;
  for (int r = 1; r <= db.record_count(); ++r) {
    db.go_to_record(r);
    std::vector<std::string> fields;
    for (int f = 1; f <= db.field_count(); ++f) fields.push_back(db.read_field(f).data);
    out.push_back(std::move(fields));
  }
  return out;
}

// Paths here are native UTF-8 strings; std::filesystem takes them through fs_path.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline std::string read_text(const std::string& native) {
  return read_text(fs_path(native));
}

// Every file below `dir` by its relative path ('/' between folders), with its bytes.
inline std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(fs_path(dir)))
    if (e.is_regular_file()) {
      const std::u8string name = fs::relative(e.path(), fs_path(dir)).generic_u8string();
      out[std::string(name.begin(), name.end())] = read_text(e.path());
    }
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs_path(path).parent_path());
  std::ofstream(fs_path(path), std::ios::binary) << bytes;
}

inline void touch(const std::string& path) {
  write_file(path, "x");
}

inline Tool stock_tool(const std::string& name, const std::string& path) {
  return {name, path, "", "", "", name, "", ""};
}

class ToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample toolbox, as scripts/run makes it.
    const ProcessResult made = test_process::run_process(sample_, {sample_dir()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  std::string sample_dir() const { return scratch_.dir() + "/sample"; }
  std::string sample_table(const std::string& base) const {
    return sample_dir() + "/List/" + base + ".edb";
  }

  // The tests read toolbox's messages in English, whatever the machine's language.
  ProcessResult toolbox(const std::vector<std::string>& args,
                        Language language = Language::english) {
    return test_process::run_process(program_, args, language);
  }
  // All tables of a folder by label; a missing one is left out.
  std::map<std::string, Records> tables(const std::string& dir) {
    std::map<std::string, Records> out;
    for (size_t i = 0; i < kBases.size(); ++i) {
      const std::string table = dir + "/List/" + kBases[i] + ".edb";
      if (fs::exists(fs_path(table))) out[kLabels[i]] = stored(table);
    }
    return out;
  }
  // edb check passes on every table of the folder.
  void expect_sound(const std::string& dir) {
    for (const std::string& base : kBases) {
      const std::string table = dir + "/List/" + base + ".edb";
      if (!fs::exists(fs_path(table))) continue;
      const ProcessResult r =
          test_process::run_process(edb_, {"check", table, "--password", "kestrova907"});
      EXPECT_EQ(r.status, 0) << table << ": " << r.out;
    }
  }
  // An empty table for every category but those of `left_out`.
  static void make_empty(Toolbox& box, const std::set<std::string>& left_out = {}) {
    for (const std::string& base : kBases)
      if (!left_out.contains(base)) box.create(base, {});
  }
  // A new version of the sample toolbox: other stock tools, ChipView under another name at
  // the same path, DiskHealth by its name at another path, and no 烤鸡工具 table.
  static void make_new_version(Toolbox& box) {
    make_empty(box, {"CPU工具", "硬盘工具", "烤鸡工具"});
    box.create("CPU工具",
               {sample_tool("新工具"),
                stock_tool("ChipView 2", "岚澄工具箱目录\\Tools\\ChipView\\chipview.exe")});
    box.create("硬盘工具",
               {stock_tool("DiskHealth硬盘健康", "岚澄工具箱目录\\Tools\\DH2\\dh.exe")});
  }

  Toolbox scratch_;  // a temporary folder for the sample and the exports
  const std::string program_ = test_process::beside_test_program(TOOLBOX_FROM_TEST);
  const std::string edb_ = test_process::beside_test_program(EDB_FROM_TEST);
  const std::string sample_ = test_process::beside_test_program(SAMPLE_TOOLBOX_FROM_TEST);
};

}  // namespace app_test

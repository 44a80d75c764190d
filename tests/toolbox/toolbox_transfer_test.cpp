// Export, import and carry from outside: what they write, what they refuse, and how a run that
// fails part-way leaves every table sound and says how to finish it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "storage/database.h"

namespace app_test {
namespace {

// Export, then import into an empty toolbox: every field byte for byte, undecodable texts
// and icons included, and the same export again; a second import is refused as conflicts,
// or skips or replaces.
TEST_F(ToolboxTest, ExportThenImportGivesTheSameBytes) {
  {
    storage::Database db;
    ASSERT_TRUE(db.open_table(sample_table("CPU工具"), "kestrova907"));
    db.go_to_record(2);
    // Cut in half by a field's width, and a byte outside the code page.
    ASSERT_TRUE(db.write_field(gbk("说明"), storage::Value::text(gbk("核心") + "\xba")));
    ASSERT_TRUE(db.write_field(gbk("工具名"), storage::Value::text("\xff" + gbk("热度计"))));
  }
  const std::string exported = scratch_.dir() + "/导出";
  ProcessResult r = toolbox({"export", "--all", exported, "--dir", sample_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("exported CPU工具: 4 tools to " + exported + "/CPU工具.json"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(fs::exists(fs_path(exported + "/磁盘工具.json")));
  const nlohmann::json cpu = nlohmann::json::parse(read_text(exported + "/CPU工具.json"));
  EXPECT_EQ(cpu["tools"][0]["工具名"], "ChipView处理器信息");
  EXPECT_TRUE(cpu["tools"][1]["说明"].contains("file"));
  EXPECT_TRUE(cpu["tools"][1]["工具名"].contains("file"));
  EXPECT_EQ(read_text(exported + "/" + cpu["tools"][1]["说明"]["file"].get<std::string>()),
            gbk("核心") + "\xba");
  EXPECT_TRUE(fs::exists(fs_path(exported + "/" + cpu["tools"][0]["图标48"].get<std::string>())));

  Toolbox target;
  make_empty(target);
  r = toolbox({"import", exported, "--dir", target.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("imported CPU工具: 4 added, 0 replaced, 0 skipped"), std::string::npos);
  const auto source = tables(sample_dir());
  EXPECT_EQ(tables(target.dir()), source);
  const std::string again = scratch_.dir() + "/再导出";
  ASSERT_EQ(toolbox({"export", "--all", again, "--dir", target.dir()}).status, 0);
  EXPECT_EQ(files_below(again), files_below(exported));

  r = toolbox({"import", exported, "--dir", target.dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("conflict in CPU工具: ChipView处理器信息"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << r.err;
  EXPECT_EQ(tables(target.dir()), source);
  for (const char* option : {"--skip-existing", "--replace"}) {
    r = toolbox({"import", exported, "CPU工具", option, "--dir", target.dir()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tables(target.dir()), source) << option;
  }
  expect_sound(target.dir());
}

// One category's export is its file (with the files of its texts and icons) alone, as --all
// writes it; 磁盘工具's table has another name.
TEST_F(ToolboxTest, ExportOfOneCategoryWritesItsFileAlone) {
  const std::string all = scratch_.dir() + "/全部", one = scratch_.dir() + "/一个";
  ASSERT_EQ(toolbox({"export", "--all", all, "--dir", sample_dir()}).status, 0);
  const ProcessResult r = toolbox({"export", "磁盘工具", one, "--dir", sample_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Tool> tools = Toolbox::read_table(sample_table("硬盘工具"));
  ASSERT_FALSE(tools.empty());
  EXPECT_EQ(r.out, "exported 磁盘工具: " + std::to_string(tools.size()) + " tools to " + one +
                       "/磁盘工具.json\n");
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : files_below(all))
    if (name.starts_with("磁盘工具")) expected[name] = bytes;
  EXPECT_GT(expected.size(), 1u);  // icons too
  EXPECT_EQ(files_below(one), expected);
  const nlohmann::json disk = nlohmann::json::parse(read_text(one + "/磁盘工具.json"));
  EXPECT_EQ(disk["category"], "磁盘工具");
  ASSERT_EQ(disk["tools"].size(), tools.size());
  for (size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(disk["tools"][i]["工具名"], tools[i].name);
}

// A tool the toolbox holds otherwise than the export (the same path, its own 说明 and icon)
// is a conflict that changes nothing, unless --replace takes the export's or --skip-existing
// keeps the toolbox's; a tool new to the toolbox is added either way.
TEST_F(ToolboxTest, ImportReplacesOrKeepsAToolThatDiffers) {
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  nlohmann::json cpu = nlohmann::json::parse(read_text(exported + "/CPU工具.json"));
  cpu["tools"].push_back({{"工具名", "新来的"},
                          {"路径", "岚澄工具箱目录\\Tools\\new.exe"},
                          {"目录", "岚澄工具箱目录\\Tools\\"}});
  std::ofstream(fs_path(exported + "/CPU工具.json")) << cpu.dump(2);
  const auto source = tables(sample_dir());

  struct Case {
    std::vector<std::string> options;
    int status;
    std::string said;
    bool takes_export, adds;
  };
  const std::vector<Case> cases = {
      {{},
       1,
       "conflict in CPU工具: 热度计温度监控 (岚澄工具箱目录\\Tools\\Thermo\\thermo.exe) is "
       "already there as record 2",
       false,
       false},
      {{"--skip-existing"}, 0, "imported CPU工具: 1 added, 0 replaced, 4 skipped\n", false, true},
      {{"--replace"}, 0, "imported CPU工具: 1 added, 4 replaced, 0 skipped\n", true, true},
      // A dry run says what the import would do and writes nothing.
      {{"--replace", "--dry-run"},
       0,
       "would replace CPU工具: record 2 with 热度计温度监控 (岚澄工具箱目录\\Tools\\Thermo\\"
       "thermo.exe)\nwould replace CPU工具: record 3",
       false,
       false},
      {{"--dry-run"}, 1, "conflict in CPU工具: 热度计温度监控", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Toolbox target;
    // File by file: a folder copied onto one that exists is refused on Windows.
    fs::create_directories(fs_path(target.dir() + "/List"));
    for (const auto& e : fs::directory_iterator(fs_path(sample_dir() + "/List")))
      fs::copy_file(e.path(), fs_path(target.dir() + "/List") / e.path().filename(),
                    fs::copy_options::overwrite_existing);
    {
      storage::Database db;
      ASSERT_TRUE(db.open_table(target.table("CPU工具"), "kestrova907"));
      db.go_to_record(2);
      ASSERT_TRUE(db.write_field(gbk("说明"), storage::Value::text(gbk("自己的说明"))));
      ASSERT_TRUE(db.write_field(gbk("图标"), storage::Value::bytes("not the exported icon")));
    }
    const auto own = tables(target.dir());
    ASSERT_NE(own, source);
    const auto files_before = files_below(target.dir() + "/List");

    std::vector<std::string> args = {"import", exported, "CPU工具", "--dir", target.dir()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = toolbox(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status ? r.err : r.out).find(c.said), std::string::npos) << r.out << r.err;
    if (!c.adds) {
      if (c.status) {
        EXPECT_EQ(r.out, "");
      } else {
        EXPECT_NE(r.out.find("would add CPU工具: 新来的"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("dry run: nothing was written"), std::string::npos);
      }
      EXPECT_EQ(files_below(target.dir() + "/List"), files_before);
      continue;
    }
    auto after = tables(target.dir());
    ASSERT_EQ(after["CPU工具"].size(), 5u);
    EXPECT_EQ(target.read("CPU工具").back().name, "新来的");
    after["CPU工具"].pop_back();
    EXPECT_EQ(after, c.takes_export ? source : own);
    expect_sound(target.dir());
  }
}

// An export written by hand may leave fields out: they are stored empty, and the display
// name is the one the add panel computes.
TEST_F(ToolboxTest, ImportComputesADisplayNameTheExportLacks) {
  const std::string in = scratch_.dir() + "/手写";
  fs::create_directories(fs_path(in));
  std::ofstream(fs_path(in + "/主板工具.json")) << R"({"tools":[
      {"工具名":"CPU-Z绿色汉化版","路径":"岚澄工具箱目录\\z.exe","目录":"岚澄工具箱目录\\"},
      {"工具名":"AIDA","处理后的工具名":"自己的","路径":"a.exe","目录":"\\"}]})";
  Toolbox target;
  make_empty(target);
  const ProcessResult r = toolbox({"import", in, "--dir", target.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(target.read("主板工具"),
            (std::vector<Tool>{{"CPU-Z绿色汉化版", "岚澄工具箱目录\\z.exe", "岚澄工具箱目录\\", "",
                                "", "CPU-Z 绿色汉/换行/化版", "", ""},
                               {"AIDA", "a.exe", "\\", "", "", "自己的", "", ""}}));
}

// A damaged export, or one holding a text GBK cannot hold, imports nothing at all, not even
// the categories whose files are sound.
TEST_F(ToolboxTest, ABadExportImportsNothing) {
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  const std::string good = read_text(exported + "/主板工具.json");
  std::string many_values = "[";
  for (int i = 0; i < 600000; ++i) many_values += "0,";
  many_values += "0]";
  struct Case {
    std::string content, message;
  };
  const std::vector<Case> cases = {
      {"{\"tools\": [", "is not valid JSON"},
      {"[1, 2]", "has no list of tools"},
      {R"({"category":"CPU工具","tools":[]})", "is the export of another category"},
      {R"({"tools":[{"工具名":"坏😀"}]})", "U+1F600"},
      {R"({"tools":[{"工具名":7}]})", "a text is neither a string nor {\"file\": ...}"},
      {R"({"tools":[{"说明":{"file":"/etc/passwd"}}]})", "outside the export"},
      {R"({"tools":[{"图标":"../../etc/passwd"}]})", "outside the export"},
      {R"({"tools":[{"图标":"主板工具/没有.png"}]})", "cannot be read"},
      {R"({"tools":[{"颜色":"红"}]})", "unknown field 颜色"},
      // The tables here keep 80 bytes of 工具名: a longer one, or a 0 byte, would come back cut.
      {R"({"tools":[{"路径":"a","目录":"b","工具名":")" + std::string(81, 'n') + "\"}]}",
       "工具名 takes 81 bytes and the table keeps 80"},
      {R"({"tools":[{"路径":"a","目录":"b","工具名":"a\u0000b"}]})", "工具名 holds a 0 byte"},
      // A tool the add panel would refuse.
      {R"({"tools":[{"工具名":"只有名字"}]})",
       "tool 1 (只有名字 ()): 路径 is empty, and a tool needs a 路径, a 目录 and a 工具名"},
      {R"({"tools":[{"路径":"a","目录":"b","工具名":"x"},{}]})", "tool 2 ( ()): 路径 is empty"},
      {R"({"tools":[{"路径":"a","工具名":"x"}]})", "目录 is empty"},
      // Bounded before it is parsed: size, depth, and the number of values.
      {std::string(32 << 20, '['), "is larger than 16 MiB"},
      {std::string(1 << 20, '['), "nests deeper than 16 levels"},
      {many_values, "holds more than 500000 values"},
  };
  for (const Case& c : cases) {
    Toolbox target;
    make_empty(target);
    std::ofstream(fs_path(exported + "/主板工具.json")) << c.content;
    const ProcessResult r = toolbox({"import", exported, "--dir", target.dir()});
    EXPECT_EQ(r.status, 2) << c.content;
    EXPECT_NE(r.err.find("主板工具.json: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was imported"), std::string::npos);
    for (const auto& [label, records] : tables(target.dir())) EXPECT_TRUE(records.empty()) << label;
  }
  std::ofstream(fs_path(exported + "/主板工具.json")) << good;
}

// The user's tools go over to a new version of the toolbox after a dry run; the stock tools
// it has already (same path, or same name) stay single, a category it lacks is reported, and
// carrying again adds nothing.
TEST_F(ToolboxTest, CarryAddsWhatTheNewVersionLacksOnce) {
  Toolbox next;
  make_new_version(next);
  const auto before = tables(next.dir());
  // The new version keeps 80 bytes of 工具名: a longer name stays behind, said so.
  const std::string long_name(100, 'L');
  {
    storage::Database db;
    ASSERT_TRUE(db.open_table(sample_table("其他工具"), "kestrova907"));
    ASSERT_TRUE(db.append_record());
    ASSERT_TRUE(db.write_field(gbk("工具名"), storage::Value::text(long_name)));
    ASSERT_TRUE(db.write_field(gbk("路径"), storage::Value::text("L.exe")));
    ASSERT_TRUE(db.write_field(gbk("目录"), storage::Value::text("\\")));
  }
  const std::string left_behind =
      "其他工具: " + long_name +
      " (L.exe) not carried: 工具名 takes 100 bytes and the table keeps 80";
  // The files the carried tools run: listed once each when the new version lacks them.
  touch(sample_dir() + "/Tools/Thermo/thermo.exe");
  touch(sample_dir() + "/Tools/PiRun/pirun.exe");
  touch(next.dir() + "/Tools/PIRUN/PiRun.exe");

  for (const std::vector<std::string>& dry :
       {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
    std::vector<std::string> args = {"carry", sample_dir(), next.dir()};
    args.insert(args.end(), dry.begin(), dry.end());
    const ProcessResult r = toolbox(args);
    EXPECT_EQ(r.status, 1);  // 烤鸡工具 cannot be carried
    EXPECT_NE(r.out.find("would carry CPU工具: 热度计温度监控"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("would carry 磁盘工具: DiskSpeed读写测速"), std::string::npos);
    EXPECT_EQ(r.out.find("ChipView处理器信息"), std::string::npos);  // the same path
    EXPECT_EQ(r.out.find("DiskHealth"), std::string::npos);          // the same name
    EXPECT_NE(r.err.find("note: CPU工具: ChipView处理器信息 (岚澄工具箱目录\\Tools\\ChipView\\"
                         "chipview.exe) has the path of record 2, ChipView 2"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("dry run: nothing was written"), std::string::npos);
    EXPECT_NE(r.err.find("has no table for 烤鸡工具; 1 tool not carried"), std::string::npos);
    EXPECT_NE(r.err.find(left_behind), std::string::npos) << r.err;
    EXPECT_EQ(tables(next.dir()), before);
  }

  ProcessResult r = toolbox({"carry", sample_dir(), next.dir(), "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("carried CPU工具: 热度计温度监控"), std::string::npos) << r.out;
  const std::vector<Tool> cpu = next.read("CPU工具");
  ASSERT_EQ(cpu.size(), 5u);
  EXPECT_EQ(cpu[2].name, "热度计温度监控");
  EXPECT_EQ(stored(next.table("CPU工具"))[2], stored(sample_table("CPU工具"))[1]);
  EXPECT_EQ(next.read("硬盘工具").size(), 2u);
  EXPECT_EQ(next.read("主板工具").size(), 1u);
  EXPECT_TRUE(next.read("其他工具").empty());
  EXPECT_NE(r.out.find(" lacks (not copied; copy them from " + sample_dir() +
                       "):\n  Tools\\Thermo\\thermo.exe\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("  Tools\\PiRun"), std::string::npos);       // the new version has it
  EXPECT_FALSE(fs::exists(fs_path(next.dir() + "/Tools/Thermo")));  // files are listed, not copied

  const auto carried = tables(next.dir());
  r = toolbox({"carry", sample_dir(), next.dir(), "--yes"});
  EXPECT_EQ(r.out, "nothing to carry into " + next.dir() + "\n");
  EXPECT_EQ(tables(next.dir()), carried);
  expect_sound(next.dir());
}

// A table the host holds against writing stops carry and import where they reach it: what
// was written before is whole, that table is as it was, every table is sound, and the same
// command once the table is free finishes the work without doubling anything.
TEST_F(ToolboxTest, AFailedWriteLeavesEveryTableSound) {
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  struct Case {
    const char* what;
    std::vector<std::string> first, again;  // the folder is added with --dir or as NEW
    bool as_new;
    std::vector<std::string> account;  // what the failed run says of what it wrote
  };
  const std::vector<Case> cases = {
      {"carry",
       {"carry", sample_dir(), "--yes", "--wait", "0"},
       {"carry", sample_dir(), "--yes"},
       true,
       {"the same carry again carries the rest"}},
      {"import",
       {"import", exported, "--wait", "0"},
       {"import", exported, "--skip-existing"},
       false,
       {"written: CPU工具: all 4 tools; 主板工具: all 1 tool; 内存工具: all 1 tool; 显卡工具: all "
        "1 "
        "tool\n",
        "not written: 磁盘工具: DiskHealth硬盘健康, DiskSpeed读写测速; 烤鸡工具: "
        "HeatStorm满载烤机\n",
        "the same import again with --skip-existing writes the rest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Toolbox box;
    make_empty(box);
    auto run = [&](std::vector<std::string> args) {
      if (c.as_new)
        args.insert(args.begin() + 2, box.dir());
      else
        args.insert(args.end(), {"--dir", box.dir()});
      return toolbox(args);
    };
    {
      storage::Database host;
      storage::OpenOptions holds;
      holds.share = storage::ShareMode::deny_write;
      ASSERT_TRUE(host.open_table(box.table("硬盘工具"), "kestrova907", holds));
      const ProcessResult r = run(c.first);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cannot open " + box.dir() + "/List/硬盘工具.edb: -12 "),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("(the table is in use by another program"), std::string::npos);
      for (const std::string& said : c.account)
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
      EXPECT_EQ(box.read("CPU工具").size(), 4u);  // before 硬盘工具 in the catalogue
      EXPECT_EQ(box.read("主板工具").size(), 1u);
      EXPECT_TRUE(box.read("烤鸡工具").empty());  // after it: not reached
    }
    EXPECT_TRUE(box.read("硬盘工具").empty());
    expect_sound(box.dir());
    const ProcessResult r = run(c.again);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tables(box.dir()), tables(sample_dir()));
    expect_sound(box.dir());
  }
}

// A toolbox whose tools share a path (one program under two names) or a name: its own export
// comes back as it was with --replace, a conflict per tool without it, and a tool that only
// looks like one there is added beside it and said.
TEST_F(ToolboxTest, ToolsSharingAPathOrANameSurviveTheirOwnExport) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  Tool a = sample_tool("甲"), b = a, c = sample_tool("乙");
  b.name = "甲的另一个名字";
  b.description = "同一个程序";
  c.name = a.name;  // another program under the same name
  box.create("CPU工具", {a, b, c});
  const auto before = tables(box.dir());
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "CPU工具", exported, "--dir", box.dir()}).status, 0);

  ProcessResult r = toolbox({"import", exported, "--replace", "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported CPU工具: 0 added, 3 replaced, 0 skipped\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tables(box.dir()), before);

  r = toolbox({"import", exported, "--dir", box.dir()});
  EXPECT_EQ(r.status, 1);
  for (const char* record : {"record 1\n", "record 2\n", "record 3\n"})
    EXPECT_NE(r.err.find(std::string("is already there as ") + record), std::string::npos) << r.err;
  EXPECT_EQ(tables(box.dir()), before);

  Toolbox one;
  make_empty(one, {"CPU工具"});
  one.create("CPU工具", {a});
  r = toolbox({"import", exported, "--skip-existing", "--dir", one.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "imported CPU工具: 2 added, 0 replaced, 1 skipped\n");
  EXPECT_NE(
      r.err.find("note: CPU工具: 甲的另一个名字 (岚澄工具箱目录\\Tools\\甲.exe) has the path of "
                 "record 1, 甲 (岚澄工具箱目录\\Tools\\甲.exe), but is another tool; added "
                 "beside it"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("has the name of record 1"), std::string::npos) << r.err;
  EXPECT_EQ(tables(one.dir()), before);
}

// Tools named after a Windows device (with any extension or case) export to files Windows
// can open, and import back.
TEST_F(ToolboxTest, ToolsNamedAfterADeviceExportToFilesWindowsCanOpen) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  std::vector<Tool> tools;
  for (const char* name : {"CON", "aux.工具", "Com1", "lpt9 ", "nul", "CONSOLE", "串口COM1"})
    tools.push_back(sample_tool(name));
  box.create("CPU工具", tools);
  const auto before = tables(box.dir());
  const std::string exported = scratch_.dir() + "/导出";
  ProcessResult r = toolbox({"export", "CPU工具", exported, "--dir", box.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> stems;
  for (const auto& [name, bytes] : files_below(exported)) {
    const std::string file = name.substr(name.rfind('/') + 1);
    std::string base = file.substr(0, file.find('.'));
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* device : {"CON", "AUX", "COM1", "LPT9", "NUL"})
      EXPECT_NE(base, device) << name;
    stems.insert(file.substr(0, file.find('.')));
  }
  EXPECT_TRUE(stems.count("CONSOLE"));  // not a device: kept as it is
  EXPECT_TRUE(stems.count("串口COM1"));

  // Imported into an empty toolbox, every tool comes back byte for byte.
  Toolbox other;
  make_empty(other);
  r = toolbox({"import", exported, "--dir", other.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tables(other.dir()), before);
}

// An older host's table lacks 图标40 and 图标48 (and 处理后的工具名): import refuses what it would
// lose as it refuses a text it would cut, and carry leaves such tools behind and names them.
TEST_F(ToolboxTest, WhatAnOlderTableCannotKeepIsSaidByImportAndCarry) {
  Toolbox old_host;
  for (const std::string& base : kBases) old_host.create(base, {}, 6);
  const auto before = files_below(old_host.dir() + "/List");
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);

  ProcessResult r = toolbox({"import", exported, "--dir", old_host.dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("CPU工具.json: ChipView处理器信息: 图标40 cannot be kept: the table has no "
                       "such field; nothing was imported"),
            std::string::npos)
      << r.err;
  r = toolbox({"carry", sample_dir(), old_host.dir(), "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("CPU工具: ChipView处理器信息 (岚澄工具箱目录\\Tools\\ChipView\\chipview.exe) "
                 "not carried: 图标40 cannot be kept"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(files_below(old_host.dir() + "/List"), before);
}

// With the old release's stock named as a baseline (its folder, or an export of it), carry
// takes the user's own tools only: not a stock tool the new release renamed or dropped. A
// category the new release dropped holds up only the user's tools, and the files they run are
// listed once each, without arguments.
TEST_F(ToolboxTest, CarryWithABaselineTakesTheUsersOwnToolsOnly) {
  const std::string stock = scratch_.dir() + "/原版", stock_export = scratch_.dir() + "/原版导出";
  fs::copy(fs_path(sample_dir()), fs_path(stock), fs::copy_options::recursive);
  ASSERT_EQ(toolbox({"export", "--all", stock_export, "--dir", stock}).status, 0);
  // The user's toolbox: the stock tools and two of the user's own, running one file.
  {
    storage::Database db;
    ASSERT_TRUE(db.open_table(sample_table("CPU工具"), "kestrova907"));
    for (const auto& [name, path] :
         {std::pair{"我的工具", "岚澄工具箱目录\\Tools\\Mine\\mine.exe"},
          std::pair{"我的工具带参数", "岚澄工具箱目录\\Tools\\Mine\\mine.exe -v"}}) {
      ASSERT_TRUE(db.append_record());
      ASSERT_TRUE(db.write_field(gbk("工具名"), storage::Value::text(gbk(name))));
      ASSERT_TRUE(db.write_field(gbk("路径"), storage::Value::text(gbk(path))));
      ASSERT_TRUE(
          db.write_field(gbk("目录"), storage::Value::text(gbk("岚澄工具箱目录\\Tools\\Mine\\"))));
    }
  }
  touch(sample_dir() + "/Tools/Mine/mine.exe");
  // The new release renamed ChipView and dropped RenderMark and the 烤鸡工具 category.
  Toolbox next;
  make_new_version(next);

  for (const std::string& baseline : {stock, stock_export}) {
    SCOPED_TRACE(baseline);
    const ProcessResult r = toolbox({"carry", sample_dir(), next.dir(), "--baseline", baseline});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "10 tools of " + baseline + " left out as the old release's own\n" +
                  "would carry CPU工具: 我的工具 (岚澄工具箱目录\\Tools\\Mine\\mine.exe)\n" +
                  "would carry CPU工具: 我的工具带参数 (岚澄工具箱目录\\Tools\\Mine\\mine.exe "
                  "-v)\n" +
                  "files these tools run that " + next.dir() +
                  " lacks (not copied; copy them from " + sample_dir() + "):\n" +
                  "  Tools\\Mine\\mine.exe\n" +
                  "dry run: nothing was written; give --yes to carry\n");
    EXPECT_EQ(r.err, "");
  }
  fs::create_directories(fs_path(scratch_.dir() + "/空"));
  const ProcessResult r =
      toolbox({"carry", sample_dir(), next.dir(), "--baseline", scratch_.dir() + "/空"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is neither a toolbox folder nor a folder of exports"), std::string::npos);
}

// Two imports of one export at once: each tool is checked against the table inside the change
// that writes it, so none is written twice; a program reading the table meanwhile sees every
// tool whole or not at all.
TEST_F(ToolboxTest, TwoImportsAtOnceWriteEachToolOnce) {
  Toolbox source;
  make_empty(source, {"CPU工具"});
  std::vector<Tool> tools;
  for (int i = 0; i < 40; ++i) tools.push_back(sample_tool("工具" + std::to_string(i)));
  source.create("CPU工具", tools);
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "CPU工具", exported, "--dir", source.dir()}).status, 0);

  for (const bool skip_existing : {true, false}) {
    SCOPED_TRACE(skip_existing ? "--skip-existing" : "conflicts refused");
    Toolbox target;
    make_empty(target);
    std::vector<std::string> args = {"import", exported, "--dir", target.dir(), "--wait", "60"};
    if (skip_existing) args.push_back("--skip-existing");
    std::atomic<bool> done = false;
    std::set<std::string> half_seen;
    std::thread reader([&] {
      storage::Database db;
      if (!db.open_table(target.table("CPU工具"), "kestrova907")) return;
      while (!done) {
        const int n = db.record_count();
        for (int r = 1; r <= n; ++r) {
          if (!db.go_to_record(r)) break;
          const std::string name = db.read_field(gbk("工具名")).data;
          if (db.error() != 0) continue;
          const std::string icon48 = db.read_field(gbk("图标48")).data;
          if (db.error() == 0 && (name.empty() || icon48.empty())) half_seen.insert(name);
        }
      }
    });
    ProcessResult first, second;
    std::thread other([&] { second = toolbox(args); });
    first = toolbox(args);
    other.join();
    done = true;
    reader.join();
    EXPECT_TRUE(half_seen.empty()) << *half_seen.begin();
    if (skip_existing) {
      EXPECT_EQ(first.status, 0) << first.err;
      EXPECT_EQ(second.status, 0) << second.err;
    } else {
      EXPECT_TRUE(first.status == 0 || second.status == 0) << first.err << second.err;
    }
    std::vector<Tool> got = target.read("CPU工具");
    std::sort(got.begin(), got.end(), [](const Tool& a, const Tool& b) { return a.name < b.name; });
    std::vector<Tool> want = tools;
    std::sort(want.begin(), want.end(),
              [](const Tool& a, const Tool& b) { return a.name < b.name; });
    EXPECT_EQ(got, want);
    expect_sound(target.dir());
  }
}

}  // namespace
}  // namespace app_test

// The toolbox command from outside: each command on the sample toolbox and on a made-up new
// version of it (other stock tools, one category missing), its output and exit status, and
// bad input refused with a message while every table stays as it was and sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/host_path.h"
#include "storage/database.h"
#include "toolbox_fixture.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using test_process::ProcessResult;

// The catalogue's labels and, in the same order, the base names of their tables.
const std::vector<std::string> kLabels = {"CPU工具",  "主板工具", "内存工具", "显卡工具",
                                          "磁盘工具", "屏幕工具", "综合工具", "外设工具",
                                          "烤鸡工具", "游戏工具", "其他工具"};
const std::vector<std::string> kBases = {"CPU工具",  "主板工具", "内存工具", "显卡工具",
                                         "硬盘工具", "屏幕工具", "综合检测", "外设工具",
                                         "烤鸡工具", "游戏工具", "其他工具"};

// Every field of every record, as stored.
using Records = std::vector<std::vector<std::string>>;
Records stored(const std::string& table) {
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
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string read_text(const std::string& native) {
  return read_text(fs_path(native));
}

// Every file below `dir` by its relative path ('/' between folders), with its bytes.
std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(fs_path(dir)))
    if (e.is_regular_file()) {
      const std::u8string name = fs::relative(e.path(), fs_path(dir)).generic_u8string();
      out[std::string(name.begin(), name.end())] = read_text(e.path());
    }
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs_path(path).parent_path());
  std::ofstream(fs_path(path), std::ios::binary) << bytes;
}

void touch(const std::string& path) {
  write_file(path, "x");
}

Tool stock_tool(const std::string& name, const std::string& path) {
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

  ProcessResult toolbox(const std::vector<std::string>& args) {
    return test_process::run_process(program_, args);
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

TEST_F(ToolboxTest, ListsToolsAsTextAndJson) {
  ProcessResult r = toolbox({"list", "CPU工具", "--dir", sample_dir(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  const auto& tools = j["categories"][0]["tools"];
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0]["name"], "ChipView处理器信息");
  EXPECT_EQ(tools[0]["display_name"], "ChipView处理/换行/器信息");
  EXPECT_EQ(tools[0]["path"], "岚澄工具箱目录\\Tools\\ChipView\\chipview.exe");
  EXPECT_EQ(tools[0]["directory"], "岚澄工具箱目录\\Tools\\ChipView\\");
  EXPECT_EQ(tools[0]["description"], "处理器与缓存信息");
  EXPECT_EQ(tools[0]["icons"], nlohmann::json::array({32, 40, 48}));

  r = toolbox({"list", "--dir", sample_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("磁盘工具\tDiskSpeed读写测速\tDiskSpeed /换行/读写测速\t"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);

  // A category without its table is said and left out; the others are listed.
  Toolbox next;
  make_new_version(next);
  r = toolbox({"list", "--json", "--dir", next.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no table for 烤鸡工具"), std::string::npos) << r.err;
  const nlohmann::json all = nlohmann::json::parse(r.out)["categories"];
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0]["tools"][1]["name"], "ChipView 2");
  EXPECT_EQ(all[4]["category"], "磁盘工具");
  EXPECT_EQ(all[4]["tools"][0]["icons"], nlohmann::json::array());
}

// Bad arguments, folders and tables get their message and status (2 for what was asked, 1
// for a table that cannot be used); nothing is written and every table stays sound.
TEST_F(ToolboxTest, RefusesBadInputAndChangesNothing) {
  Toolbox no_list;
  fs::remove(fs_path(no_list.dir() + "/List"));
  Toolbox damaged;
  make_new_version(damaged);
  fs::resize_file(fs_path(damaged.table("主板工具")), 100);
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  const std::string file = scratch_.dir() + "/工具.exe";
  touch(file);
  fs::create_directories(fs_path(scratch_.dir() + "/空"));

  const auto sample_before = files_below(sample_dir() + "/List");
  const auto damaged_before = files_below(damaged.dir() + "/List");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string s = sample_dir(), d = damaged.dir();
  const std::vector<Case> cases = {
      {{"list", "--dir", no_list.dir()}, 2, "is not a toolbox folder (it needs List and Skin)"},
      {{"list", "CPU", "--dir", s}, 2, "unknown category CPU; one of: CPU工具 主板工具"},
      {{"missing", "硬盘工具", "--dir", s}, 2, "unknown category 硬盘工具"},
      {{"list", "--dir"}, 2, "--dir needs a value"},
      {{"list", "--yes", "--dir", s}, 2, "list does not take --yes"},
      {{"add", "CPU工具", file, "--dir", s, "--bogus"}, 2, "unknown option --bogus"},
      {{"add", "CPU工具", file, "--name", "坏😀", "--dir", s}, 2, "U+1F600"},
      {{"add", "CPU工具", file, "--name", std::string(261, 'n'), "--dir", s},
       2,
       "工具名 takes 261 bytes and the table keeps 260; nothing was added"},
      {{"add", "CPU工具", scratch_.dir() + "/无.exe", "--dir", s}, 2, "no such file"},
      {{"add", "CPU工具", "--dir", s}, 2, "add takes CATEGORY FILE"},
      {{"export", "CPU工具", "--dir", s}, 2, "export takes CATEGORY DIR or --all DIR"},
      {{"import", "a", "b", "c", "--dir", s}, 2, "import takes DIR [CATEGORY]"},
      {{"import", exported, "--replace", "--skip-existing", "--dir", s}, 2, "exclude each other"},
      {{"import", scratch_.dir() + "/无", "--dir", s}, 2, "no export folder"},
      {{"import", scratch_.dir() + "/空", "--dir", s}, 2, "holds no export"},
      {{"carry", s, no_list.dir()}, 2, "is not a toolbox folder"},
      {{"carry", s, d, "--yes", "--dry-run"}, 2, "exclude each other"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      // A damaged table: the command stops before it writes anything anywhere.
      {{"list", "主板工具", "--dir", d}, 1, "主板工具.edb"},
      {{"list", "--dir", d}, 1, "主板工具.edb"},
      {{"add", "主板工具", file, "--dir", d}, 1, "主板工具.edb"},
      {{"import", exported, "--dir", d}, 1, "主板工具.edb: "},
      {{"carry", s, d, "--yes"}, 1, "; nothing was carried"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = toolbox(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << c.message;
    }
  }
  EXPECT_EQ(files_below(sample_dir() + "/List"), sample_before);
  EXPECT_EQ(files_below(damaged.dir() + "/List"), damaged_before);
  expect_sound(sample_dir());

  // The usage in the user's language (the programs run with the test's own).
  const std::string usage =
      platform::user_reads_chinese() ? "用法：toolbox 命令" : "usage: toolbox COMMAND";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"import", "--help"}}) {
    const ProcessResult r = toolbox(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
  }
  const ProcessResult r = toolbox({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(usage), std::string::npos);
}

// A tool is missing unless a program part of its path is a file of this toolbox: the token
// is the folder, a relative path starts there, and arguments after the program do not count.
TEST_F(ToolboxTest, MissingNamesToolsWithoutTheirFile) {
  ProcessResult r = toolbox({"missing", "CPU工具", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
  for (const char* f : {"Tools/ChipView/chipview.exe", "Tools/Thermo/thermo.exe",
                        "Tools/PiRun/pirun.exe", "Tools/RenderMark/rendermark.exe"})
    touch(sample_dir() + "/" + f);
  r = toolbox({"missing", "CPU工具", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");

  Toolbox box;
  make_empty(box, {"CPU工具"});
  touch(box.dir() + "/Tools/PiRun/pirun.exe");
  touch(box.dir() + "/Tools/A B/a b.exe");
  box.create("CPU工具", {stock_tool("带参数", "岚澄工具箱目录\\Tools\\PiRun\\pirun.exe -n 4"),
                         stock_tool("带引号", "\"岚澄工具箱目录\\Tools\\A B\\a b.exe\" -x"),
                         stock_tool("相对", "Tools\\PiRun\\pirun.exe"),
                         stock_tool("不在", "岚澄工具箱目录\\Tools\\gone.exe"),
                         stock_tool("目录", "岚澄工具箱目录\\Tools\\PiRun"), stock_tool("空", "")});
  r = toolbox({"missing", "--json", "--dir", box.dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["missing"], nlohmann::json::parse(R"([
      {"category":"CPU工具","name":"不在","path":"岚澄工具箱目录\\Tools\\gone.exe"},
      {"category":"CPU工具","name":"目录","path":"岚澄工具箱目录\\Tools\\PiRun"},
      {"category":"CPU工具","name":"空","path":""}])"));
}

// What the add panel does for a file, with the window's display-name widths.
TEST_F(ToolboxTest, AddFillsAToolFromAFile) {
  const std::string file = sample_dir() + "/Tools/新的/cpuz.x64.exe";
  touch(file);
  const auto before = stored(sample_table("CPU工具"));
  struct Case {
    std::vector<std::string> options;
    std::string name, description, display_name;
  };
  const std::vector<Case> cases = {
      {{}, "cpuz.x64", "cpuz.x64", "cpuz.x64"},
      {{"--name", "CPU-Z绿色汉化版", "--note", "说明文字"},
       "CPU-Z绿色汉化版",
       "说明文字",
       "CPU-Z 绿色汉/换行/化版"},
  };
  size_t records = before.size();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"add", "CPU工具", file, "--dir", sample_dir()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = toolbox(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("added CPU工具: " + c.name), std::string::npos) << r.out;
    const std::vector<Tool> tools = Toolbox::read_table(sample_table("CPU工具"));
    ASSERT_EQ(tools.size(), ++records);
    const Tool& t = tools.back();
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.description, c.description);
    EXPECT_EQ(t.display_name, c.display_name);
    EXPECT_EQ(t.path, "岚澄工具箱目录\\Tools\\新的\\cpuz.x64.exe");
    EXPECT_EQ(t.directory, "岚澄工具箱目录\\Tools\\新的\\");
    for (auto [size, icon] : {std::pair{32, &t.icon32}, {40, &t.icon40}, {48, &t.icon48}})
      EXPECT_EQ(imaging::read_image_size_from_bytes(*icon), (imaging::ImageSize{size, size}));
  }
  // A file without an extension gives no name: refused unless one is given.
  const std::string bare = sample_dir() + "/Tools/README";
  touch(bare);
  ProcessResult r = toolbox({"add", "CPU工具", bare, "--dir", sample_dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("不允许添加空数据。"), std::string::npos);
  EXPECT_EQ(stored(sample_table("CPU工具")).size(), records);
  expect_sound(sample_dir());
}

// A shortcut gives its target and arguments, with the token for the toolbox folder, but keeps
// its own name and icons, as a drop on the add panel does.
TEST_F(ToolboxTest, AddTakesAShortcutsTargetButItsOwnNameAndIcons) {
  auto icon_file = [](std::uint32_t argb) {
    return fixtures::ico_file({{32, 32, 32, fixtures::solid_png(32, 32, argb)},
                               {48, 48, 32, fixtures::solid_png(48, 48, argb)}});
  };
  const std::string target = sample_dir() + "/Tools/Run/run.exe";
  write_file(target, icon_file(0xFF112233u));
  write_file(sample_dir() + "/Links/own.ico", icon_file(0xFF445566u));
  std::string host_dir;
  ASSERT_TRUE(platform::native_to_host_path(sample_dir(), &host_dir));
  fixtures::Lnk k;
  k.local_base = host_dir + "\\Tools\\Run\\";
  k.suffix = "run.exe";
  k.arguments = u"-x 1";
  k.icon_location = u"own.ico";
  const std::string lnk = sample_dir() + "/Links/我的工具.lnk";
  write_file(lnk, fixtures::lnk_file(k));

  const ProcessResult r = toolbox({"add", "CPU工具", lnk, "--dir", sample_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Tool> tools = Toolbox::read_table(sample_table("CPU工具"));
  ASSERT_EQ(tools.size(), 5u);
  const Tool& t = tools.back();
  EXPECT_EQ(t.name, "我的工具");
  EXPECT_EQ(t.description, "我的工具");
  EXPECT_EQ(t.path, "岚澄工具箱目录\\Tools\\Run\\run.exe -x 1");
  EXPECT_EQ(t.directory, "岚澄工具箱目录\\Tools\\Run\\");
  ASSERT_TRUE(imaging::start_imaging());
  ASSERT_NE(imaging::extract_file_icon(lnk, 32), imaging::extract_file_icon(target, 32));
  EXPECT_EQ(t.icon32, imaging::extract_file_icon(lnk, 32));
  EXPECT_EQ(t.icon48, imaging::extract_file_icon(lnk, 48));
  imaging::stop_imaging();
  expect_sound(sample_dir());
}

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
  cpu["tools"].push_back({{"工具名", "新来的"}, {"路径", "岚澄工具箱目录\\Tools\\new.exe"}});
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
      EXPECT_EQ(r.out, "");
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
      {"工具名":"CPU-Z绿色汉化版","路径":"岚澄工具箱目录\\z.exe"},
      {"工具名":"AIDA","处理后的工具名":"自己的"}]})";
  Toolbox target;
  make_empty(target);
  const ProcessResult r = toolbox({"import", in, "--dir", target.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(target.read("主板工具"),
            (std::vector<Tool>{{"CPU-Z绿色汉化版", "岚澄工具箱目录\\z.exe", "", "", "",
                                "CPU-Z 绿色汉/换行/化版", "", ""},
                               {"AIDA", "", "", "", "", "自己的", "", ""}}));
}

// A damaged export, or one holding a text GBK cannot hold, imports nothing at all, not even
// the categories whose files are sound.
TEST_F(ToolboxTest, ABadExportImportsNothing) {
  const std::string exported = scratch_.dir() + "/导出";
  ASSERT_EQ(toolbox({"export", "--all", exported, "--dir", sample_dir()}).status, 0);
  const std::string good = read_text(exported + "/主板工具.json");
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
      {R"({"tools":[{"工具名":")" + std::string(81, 'n') + "\"}]}",
       "工具名 takes 81 bytes and the table keeps 80"},
      {R"({"tools":[{"工具名":"a\u0000b"}]})", "工具名 holds a 0 byte"},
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
  }
  const std::string left_behind =
      "其他工具: " + long_name + " not carried: 工具名 takes 100 bytes and the table keeps 80";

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
  EXPECT_NE(r.out.find("  岚澄工具箱目录\\Tools\\Thermo\\thermo.exe"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs_path(next.dir() + "/Tools")));  // files are listed, not copied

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
  };
  const std::vector<Case> cases = {
      {"carry", {"carry", sample_dir(), "--yes"}, {"carry", sample_dir(), "--yes"}, true},
      {"import", {"import", exported}, {"import", exported, "--skip-existing"}, false},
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
      EXPECT_NE(r.err.find("cannot open " + box.dir() + "/List/硬盘工具.edb: -"), std::string::npos)
          << r.err;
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

}  // namespace
}  // namespace app_test

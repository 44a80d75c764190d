// The toolbox command from outside: listing, the missing files and adding a file, their output
// and exit status, the conventions every command keeps, and bad input refused with a message
// while every table stays as it was and sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "platform/host_path.h"

namespace app_test {
namespace {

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
  EXPECT_EQ(r.out.rfind("category\tname\tdisplay_name\tpath\tdirectory\tdescription\ticons\n", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("磁盘工具\tDiskSpeed读写测速\tDiskSpeed /换行/读写测速\t"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 10);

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

// --dir and --wait stand before the command as well as after it.
TEST_F(ToolboxTest, OptionsStandBeforeTheCommandToo) {
  const ProcessResult after = toolbox({"list", "CPU工具", "--dir", sample_dir()});
  ASSERT_EQ(after.status, 0) << after.err;
  const ProcessResult before = toolbox({"--dir", sample_dir(), "--wait", "1", "list", "CPU工具"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out, after.out);
  const ProcessResult carry = toolbox({"--dir", sample_dir(), "carry", "a", "b"});
  EXPECT_EQ(carry.status, 2);
  EXPECT_NE(carry.err.find("carry does not take --dir"), std::string::npos) << carry.err;
}

// A table with journals set aside beside it names them, once a run, wherever it is opened.
TEST_F(ToolboxTest, NamesTheJournalsSetAsideBesideATable) {
  const std::string aside = sample_table("CPU工具") + ".journal-set-aside";
  write_file(aside, "journal");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "CPU工具"}, {"list"}, {"remove", "CPU工具", "1"}}) {
    std::vector<std::string> given = args;
    given.insert(given.end(), {"--dir", sample_dir()});
    const ProcessResult r = toolbox(given);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("1 journal set aside");
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(aside), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("1 journal set aside", at + 1), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(aside), "journal");
}

#ifndef _WIN32
// What cannot reach standard output (a full disk) fails the command, said on standard error.
TEST_F(ToolboxTest, OutputToAFullDiskIsAFailure) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"list", "--json"},
                                               {"backups", "--json"},
                                               {"missing", "--json"}}) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", program_};
    shell.insert(shell.end(), args.begin(), args.end());
    shell.insert(shell.end(), {"--dir", sample_dir()});
    const ProcessResult r = test_process::run_process("/bin/sh", shell, Language::english);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("toolbox: cannot write standard output"), std::string::npos) << r.err;
  }
}
#endif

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
      {{"add", "CPU工具", file, "--copy", "--dir", s, "--wait", "x"}, 2, "--wait must be"},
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
  // The folder named with a trailing separator (as a drive's root always is) is the same
  // folder: the separator after the token stays.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  ProcessResult r =
      toolbox({"add", "CPU工具", file, "--name", "分隔符", "--dir", sample_dir() + sep + sep});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Toolbox::read_table(sample_table("CPU工具")).back().path,
            "岚澄工具箱目录\\Tools\\新的\\cpuz.x64.exe");
  ++records;
#ifdef _WIN32
  // "D:\tb\" typed in a console reaches the program as D:\tb": its quote is the separator.
  r = toolbox({"add", "CPU工具", file, "--name", "引号", "--dir", sample_dir() + "\""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Toolbox::read_table(sample_table("CPU工具")).back().path,
            "岚澄工具箱目录\\Tools\\新的\\cpuz.x64.exe");
  ++records;
#endif
  // A file without an extension gives no name: refused unless one is given.
  const std::string bare = sample_dir() + "/Tools/README";
  touch(bare);
  r = toolbox({"add", "CPU工具", bare, "--dir", sample_dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("工具名 is empty, and a tool needs a 路径, a 目录 and a 工具名"),
            std::string::npos)
      << r.err;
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

// --help, -h and --version wherever the options may stand, on standard output with status 0;
// an -h that is an option's value is that value.
TEST_F(ToolboxTest, EveryCommandTakesHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const std::string usage = "usage: toolbox COMMAND";
  const std::vector<Case> cases = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"help"}, usage},
      {{"import", "--help"}, usage},
      {{"list", "x", "-h"}, usage},
      {{"--version"}, "toolbox 0."},
      {{"carry", "a", "--version"}, "toolbox 0."},
  };
  for (const Case& c : cases) {
    const ProcessResult r = toolbox(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  ProcessResult r = toolbox({"add", "CPU工具", "--name", "-h", "--dir", sample_dir()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("add takes CATEGORY FILE"), std::string::npos) << r.err;
  r = toolbox({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(usage), std::string::npos);
}

// The host on Windows finds CPUZ.EXE for a stored cpuz.exe, in a folder whose name the host's
// code page cannot write too; what cannot be looked for here, or read, is not called missing.
TEST_F(ToolboxTest, MissingIgnoresLetterCaseAndKeepsApartWhatItCouldNotTell) {
  constexpr bool kWindows = fs::path::preferred_separator == '\\';
  Toolbox made;
  make_empty(made, {"CPU工具", "主板工具"});
  made.create("CPU工具", {stock_tool("大小写", "岚澄工具箱目录\\tools\\cpu-z\\cpuz.exe -x"),
                          stock_tool("盘符", "Q:\\Tools\\gone.exe"),
                          stock_tool("没有", "岚澄工具箱目录\\Tools\\gone.exe")});
  made.create("主板工具", {});
  fs::resize_file(fs_path(made.table("主板工具")), 100);
  // The folder's name holds a character GBK has no form for.
  const std::string box = scratch_.dir() + "/工具箱😀";
  fs::create_directories(fs_path(box + "/Tools/CPU-Z"));
  touch(box + "/Tools/CPU-Z/CPUZ.EXE");
  for (const char* entry : {"/List", "/Skin"})
    fs::rename(fs_path(made.dir() + entry), fs_path(box + entry));

  ProcessResult r = toolbox({"missing", "--dir", box});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      kWindows
          ? "CPU工具\t盘符\tQ:\\Tools\\gone.exe\nCPU工具\t没有\t岚澄工具箱目录\\Tools\\gone.exe\n"
          : "CPU工具\t没有\t岚澄工具箱目录\\Tools\\gone.exe\n");
  EXPECT_NE(r.err.find("主板工具.edb"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(kWindows ? "toolbox: 2 tools missing; 1 category could not be read"
                                : "toolbox: 1 tool missing, 1 tool not checked; 1 category could "
                                  "not be read"),
            std::string::npos)
      << r.err;

  r = toolbox({"missing", "--json", "--dir", box});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["missing"].size(), kWindows ? 2u : 1u);
  EXPECT_EQ(j["missing"].back()["name"], "没有");
  EXPECT_EQ(j["unreadable"][0]["category"], "主板工具");
  if (!kWindows) {
    EXPECT_EQ(j["not_checked"][0]["name"], "盘符");
  }
}

// The same tool twice is refused; the same file under another name is said and added. A file
// outside the toolbox is said to stay outside, or with --copy copied into its Tools folder.
TEST_F(ToolboxTest, AddRefusesTheSameToolAndSaysWhereItsFileIs) {
  const std::string inside = sample_dir() + "/Tools/Z/z.exe";
  touch(inside);
  const auto add = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"add", "CPU工具"});
    args.insert(args.end(), {"--dir", sample_dir()});
    return toolbox(args);
  };
  ProcessResult r = add({inside});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto once = stored(sample_table("CPU工具"));
  r = add({inside});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("CPU工具 has z (岚澄工具箱目录\\Tools\\Z\\z.exe) already, as record 5; "
                       "nothing was added"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(stored(sample_table("CPU工具")), once);
  r = add({inside, "--name", "另一个"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("record 5, z, runs the same file"), std::string::npos) << r.err;

  const std::string outside = scratch_.dir() + "/下载/工具.exe";
  write_file(outside, "the tool");
  r = add({outside});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: " + outside + " is outside the toolbox folder"), std::string::npos)
      << r.err;
  EXPECT_FALSE(Toolbox::read_table(sample_table("CPU工具")).back().path.starts_with("岚澄"));

  r = add({outside, "--copy", "--name", "复制的"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(sample_dir() + "/Tools/工具/工具.exe"), "the tool");
  const Tool copied = Toolbox::read_table(sample_table("CPU工具")).back();
  EXPECT_EQ(copied.path, "岚澄工具箱目录\\Tools\\工具\\工具.exe");
  EXPECT_EQ(copied.directory, "岚澄工具箱目录\\Tools\\工具\\");
  // Another file of the same name is not copied over it.
  write_file(scratch_.dir() + "/别处/工具.exe", "another tool");
  r = add({scratch_.dir() + "/别处/工具.exe", "--copy", "--name", "另一个复制"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds another file"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(sample_dir() + "/Tools/工具/工具.exe"), "the tool");
  expect_sound(sample_dir());
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// move: a tool, named by its row or its name, to another row in one go, the rows between
// shifting; a row or name that names no tool changes nothing.
TEST_F(ToolboxTest, MoveTakesAToolToAnotherRow) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  const std::vector<Tool> t = {sample_tool("甲"), sample_tool("乙"), sample_tool("丙"),
                               sample_tool("丁")};
  box.create("CPU工具", t);
  ProcessResult r = toolbox({"move", "CPU工具", "4", "1", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("moved CPU工具: 丁"), std::string::npos) << r.out;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{t[3], t[0], t[1], t[2]}));
  r = toolbox({"move", "CPU工具", "1", "3", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{t[0], t[1], t[3], t[2]}));
  r = toolbox({"move", "CPU工具", "丙", "1", "--dir", box.dir()});  // by its name
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{t[2], t[0], t[1], t[3]}));

  const auto before = files_below(box.dir() + "/List");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"move", "CPU工具", "0", "1"},
                                             {"move", "CPU工具", "1", "5"},
                                             {"move", "CPU工具", "x", "1"},
                                             {"move", "CPU工具", "2x", "1"},
                                             {"move", "CPU工具", "1"}}) {
    std::vector<std::string> with_dir = args;
    with_dir.insert(with_dir.end(), {"--dir", box.dir()});
    r = toolbox(with_dir);
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_NE(toolbox({"move", "CPU工具", "5", "1", "--dir", box.dir()})
                .err.find("there is no row 5; the table has 4 tools"),
            std::string::npos);
  EXPECT_NE(toolbox({"move", "CPU工具", "1", "5", "--dir", box.dir()})
                .err.find("5 is no row of CPU工具 (it has 4 tools)"),
            std::string::npos);
  EXPECT_EQ(files_below(box.dir() + "/List"), before);
  expect_sound(box.dir());
}

// A name names the tool of exactly that name, never one it only begins or is held in.
TEST_F(ToolboxTest, MoveByNameTakesTheExactNameAmongNamesSharingAPrefix) {
  Toolbox box;
  make_empty(box, {"CPU工具"});
  const std::vector<Tool> t = {sample_tool("甲乙"), sample_tool("甲"), sample_tool("甲乙丙")};
  box.create("CPU工具", t);
  ProcessResult r = toolbox({"move", "CPU工具", "甲", "3", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("moved CPU工具: 甲 ("), std::string::npos) << r.out;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{t[0], t[2], t[1]}));
  r = toolbox({"move", "CPU工具", "甲乙", "3", "--dir", box.dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("CPU工具"), (std::vector<Tool>{t[2], t[1], t[0]}));

  const auto before = files_below(box.dir() + "/List");
  r = toolbox({"move", "CPU工具", "乙", "1", "--dir", box.dir()});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("no tool is named 乙; tools with names like it: row 1 甲乙丙"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(files_below(box.dir() + "/List"), before);
}

}  // namespace
}  // namespace app_test

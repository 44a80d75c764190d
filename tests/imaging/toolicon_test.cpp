// The toolicon command over fixtures: exit codes and outputs. It runs with its arguments as
// given, no shell between, so the same cases run on Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "test_support.h"

namespace {

// The tests read toolicon's messages in English, whatever the machine's language.
std::string usage_start() {
  return "usage: toolicon COMMAND";
}

using fixtures::TempDir;
using test_process::ProcessResult;

ProcessResult toolicon(const std::vector<std::string>& args) {
  return test_process::run_process(test_process::beside_test_program(TOOLICON_FROM_TEST), args,
                                   test_process::Language::english);
}

}  // namespace

TEST(Toolicon, Commands) {
  TempDir d;
  auto icon = [](int s) {
    return fixtures::IcoImage{s, s, 32,
                              fixtures::icon_dib32(s, s, [](int, int) { return 0xFF102030u; })};
  };
  // Chinese names: the arguments and the files reach the program as they are.
  std::string exe = d.write("程序.exe", fixtures::pe_file({{1, {icon(32), icon(48)}}}));
  std::string pic = d.write("宽 图.png", fixtures::solid_png(64, 32, 0xFF00FF00u));
  fixtures::Lnk k;
  k.local_base = "C:\\\xB9\xA4\xBE\xDF\\a.exe";  // C:\工具\a.exe
  k.arguments = u"-q";
  std::string lnk = d.write("快捷方式.lnk", fixtures::lnk_file(k));
  std::string o = d.native("出 图.png");

  EXPECT_EQ(toolicon({"size", pic}).out, "64 32\n");
  EXPECT_EQ(toolicon({"size", pic}).status, 0);

  EXPECT_EQ(toolicon({"scale", pic, "--size", "32", "-o", o}).status, 0);
  EXPECT_EQ(imaging::read_image_size(o), (imaging::ImageSize{32, 32}));
  EXPECT_EQ(toolicon({"scale", pic, "--size", "20x10", "-o", o}).status, 0);  // replaces it
  EXPECT_EQ(imaging::read_image_size(o), (imaging::ImageSize{20, 10}));
  EXPECT_EQ(toolicon({"scale", pic, "--size", "32", "-o", d.native()}).status, 1);  // a folder
  // "-o -" is standard output.
  ProcessResult piped = toolicon({"scale", pic, "--size", "16x8", "-o", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(imaging::read_image_size_from_bytes(piped.out), (imaging::ImageSize{16, 8}));
  EXPECT_FALSE(std::filesystem::exists(d.path / "-"));

  EXPECT_EQ(toolicon({"extract", exe, "--size", "48", "-o", o}).status, 0);
  EXPECT_EQ(imaging::read_image_size(o), (imaging::ImageSize{48, 48}));

  ProcessResult r = toolicon({"resolve", lnk});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "C:\\工具\\a.exe -q\n");
  EXPECT_EQ(toolicon({"resolve", pic}).status, 1);

  // What cannot be done is said, and nothing is written.
  const std::string text = d.write("说明.txt", "not a picture");
  const std::string before = d.read("出 图.png");
  struct Failed {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Failed> failed = {
      {{"extract", d.native("none.exe"), "--size", "32", "-o", o}, "no such file "},
      {{"scale", d.native("none.png"), "--size", "32", "-o", o}, "no such file "},
      {{"scale", text, "--size", "32", "-o", o}, "说明.txt is not a picture"},
      {{"size", text}, "说明.txt is not a picture"},
      {{"size", d.native("none.png")}, "no such file"},
      {{"resolve", pic}, "is not a shortcut"},
  };
  for (const Failed& f : failed) {
    const ProcessResult r = toolicon(f.args);
    EXPECT_EQ(r.status, 1) << f.said;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("toolicon: "), std::string::npos);
    EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
  }
  EXPECT_EQ(d.read("出 图.png"), before);

  const std::vector<std::vector<std::string>> bad = {
      {},
      {"size"},
      {"scale", ""},
      {"extract", "x", "--size", "0", "-o", "y"},
      {"scale", "x", "--size", "3y", "-o", "z"},
      {"extract", "x", "--size", "32"},
      {"frobnicate", "x"},
      {"size", "a", "b"},
      {"extract", "x", "--size", "999999", "-o", "y"},
      {"scale", "x", "--size", "20000x2", "-o", "y"},
      {"size", "x", "--bogus"},
      {"resolve", "x", "-o", "y"},  // an option of another command
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "]";
    const ProcessResult r = toolicon(args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_NE(r.err.find("toolicon"), std::string::npos) << shown;
  }
}

TEST(Toolicon, HelpAndVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"extract", "--help"}}) {
    const ProcessResult r = toolicon(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(usage_start(), 0), 0u) << r.out;
  }
  const ProcessResult r = toolicon({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("toolicon 0.", 0), 0u) << r.out;
}

#ifndef _WIN32
// A picture that cannot be written whole leaves nothing: no empty or partial file, an earlier
// one as it was; standard output on a full disk is a failure, said.
TEST(Toolicon, AWriteThatFailsLeavesNothing) {
  TempDir d;
  const std::string pic = d.write("图.png", fixtures::solid_png(64, 32, 0xFF00FF00u));
  const std::string fresh = d.native("新.png"), kept = d.write("旧.png", "earlier");
  const std::string program = test_process::beside_test_program(TOOLICON_FROM_TEST);
  // Files may not grow past 0 bytes, and the signal that would say so is ignored.
  const std::string no_room = "ulimit -f 0; trap '' XFSZ; exec \"$0\" \"$@\"";
  for (const std::string& out : {fresh, kept}) {
    const ProcessResult r = test_process::run_process(
        "/bin/sh", {"-c", no_room, program, "scale", pic, "--size", "16", "-o", out},
        test_process::Language::english);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(d.read("旧.png"), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path), {}), 2);  // no leftovers

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scale", pic, "--size", "16", "-o", "-"}, {"size", pic}}) {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", program};
    shell.insert(shell.end(), args.begin(), args.end());
    const ProcessResult r =
        test_process::run_process("/bin/sh", shell, test_process::Language::english);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("toolicon: cannot write standard output"), std::string::npos) << r.err;
  }
}
#endif

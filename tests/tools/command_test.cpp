// What the command-line programs share: their arguments, --help and --version, the password,
// and how a command ends.
#include "command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "command_table.h"
#include "password.h"
#include "platform/command_line.h"
#include "say.h"
#include "toolmgr_version.h"

namespace tools {
namespace {

constexpr OptionRule kOptions[] = {
    {"--password", true}, {"--json"}, {"--field", true}, {"-o", true}};
constexpr Program kProgram = {"t", {"usage\n", "usage\n"}};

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

// A message as this test process reads it: in English, or in Chinese where its user reads
// Chinese (the Windows tests' Chinese prefix).
std::string in_test_language(const std::string& english, const std::string& chinese) {
  return platform::user_reads_chinese() ? chinese : english;
}

Arguments parse(const std::vector<std::string>& argv, Shape shape = Shape::command_first) {
  return parse_arguments(kProgram, argv, kOptions, shape);
}

Stop stop_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Stop& s) {
    return s;
  }
  ADD_FAILURE() << "no stop";
  return {};
}

TEST(Arguments, OptionsStandAnywhereAfterTheCommandUntilDoubleDash) {
  const Arguments a =
      parse({"set", "--field", "a:10", "t", "--json", "--field", "b:3", "--", "--json", "-5"});
  EXPECT_EQ(a.command, "set");
  EXPECT_EQ(a.positional, (std::vector<std::string>{"t", "--json", "-5"}));
  EXPECT_TRUE(a.has("--json"));
  EXPECT_FALSE(a.has("--password"));
  EXPECT_EQ(a.value("--password"), "");
  EXPECT_EQ(a.values("--field"), (std::vector<std::string>{"a:10", "b:3"}));
  EXPECT_EQ(a.value("--field"), "b:3");  // the last one given
}

// Options may stand before the command too: the command is the first word that is no option.
TEST(Arguments, OptionsBeforeTheCommand) {
  const Arguments a = parse({"--password", "dump", "--json", "set", "t"});
  EXPECT_EQ(a.command, "set");
  EXPECT_EQ(a.value("--password"), "dump");
  EXPECT_TRUE(a.has("--json"));
  EXPECT_EQ(a.positional, std::vector<std::string>{"t"});
  EXPECT_EQ(parse({"--", "--json", "t"}).command, "--json");
}

TEST(Arguments, WhatTheyRefuseIsAUsageError) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  const std::string unknown = in_test_language("unknown option --jsn", "未知选项 --jsn");
  for (const Case& c :
       {Case{{}, ""}, Case{{"dump", "t", "--jsn"}, unknown},
        Case{{"dump", "t", "--password"},
             in_test_language("--password needs a value", "--password 需要一个值")},
        Case{{"--jsn"}, unknown}, Case{{"--json"}, ""}, Case{{"--password", "pw"}, ""}}) {
    const Stop s = stop_of([&] { parse(c.argv); });
    EXPECT_EQ(s.status, kExitUsage);
    EXPECT_EQ(s.message, c.message);
    EXPECT_TRUE(s.show_usage);
  }
  // A program without a command takes no word that looks like an option it lacks.
  for (const std::string word : {"-x", "--x"}) {
    const Stop s = stop_of([&] { parse({"dir", word}, Shape::operands_only); });
    EXPECT_EQ(s.status, kExitUsage);
    EXPECT_EQ(s.message, in_test_language("unknown option ", "未知选项 ") + word);
  }
  EXPECT_EQ(parse({"--", "-x", "-"}, Shape::operands_only).positional,
            (std::vector<std::string>{"-x", "-"}));
  EXPECT_EQ(parse({"-"}, Shape::operands_only).positional, std::vector<std::string>{"-"});
}

// --help, -h and --version stop with the usage or the version on standard output, wherever
// an option may stand; as an option's value, or after "--", they are that value.
TEST(Arguments, HelpAndVersionAnywhereBeforeDoubleDash) {
  const std::string version = std::string("t ") + toolmgr::kVersion + "\n";
  struct Case {
    std::vector<std::string> argv;
    Shape shape;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"--help"}, Shape::command_first, "usage\n"},
      {{"help"}, Shape::command_first, "usage\n"},
      {{"dump", "t", "-h"}, Shape::command_first, "usage\n"},
      {{"--version"}, Shape::command_first, version},
      {{"dump", "--version", "--bogus"}, Shape::command_first, version},
      {{"--help"}, Shape::operands_only, "usage\n"},
      {{"help"}, Shape::operands_only, "usage\n"},
      {{"--json", "help"}, Shape::command_first, "usage\n"},
  };
  for (const Case& c : cases) {
    const Stop s = stop_of([&] { parse(c.argv, c.shape); });
    EXPECT_EQ(s.status, kExitDone) << c.argv[0];
    EXPECT_EQ(s.output, c.output);
    EXPECT_EQ(s.message, "");
  }
  const Arguments a = parse({"set", "--password", "-h", "-o", "--version", "--", "--help"});
  EXPECT_EQ(a.value("--password"), "-h");
  EXPECT_EQ(a.value("-o"), "--version");
  EXPECT_EQ(a.positional, std::vector<std::string>{"--help"});
  EXPECT_EQ(parse({"--", "--help"}, Shape::operands_only).positional,
            std::vector<std::string>{"--help"});
  EXPECT_EQ(parse({"--", "help"}, Shape::operands_only).positional,
            std::vector<std::string>{"help"});
}

using RunCommand = int (*)(const Arguments&);

// A table as a program makes one: two commands, an option they share, and one each.
const CommandTable<RunCommand>& table() {
  static const CommandTable<RunCommand> kTable(
      "t", {"usage: t\n", "用法：t\n"}, {{"--password", true}},
      {
          {"dump",
           {{"--json"}},
           [](const Arguments& a) { return static_cast<int>(a.positional.size()); },
           {"  dump TABLE [--json]\n", "  dump 表 [--json]\n"}},
          {"set",
           {{"--field", true}, {"--json"}},
           [](const Arguments&) { return 7; },
           {"  set TABLE\n    and more\n", "  set 表\n    及其他\n"}},
      },
      {"options: none\n", "选项：无\n"});
  return kTable;
}

// The usage is made from the table, the parser takes its commands and their options only, and
// the command it finds is the one that runs.
TEST(CommandTable, ParsesRunsAndShowsItsCommandsOnly) {
  EXPECT_EQ(table().program().name, "t");
  EXPECT_EQ(table().program().usage.english,
            "usage: t\n  dump TABLE [--json]\n  set TABLE\n    and more\noptions: none\n");
  EXPECT_EQ(table().program().usage.chinese,
            "用法：t\n  dump 表 [--json]\n  set 表\n    及其他\n选项：无\n");
  const auto dump = table().parse({"--password", "p", "dump", "a", "b", "--json"});
  EXPECT_EQ(dump.command.name, "dump");
  EXPECT_EQ(dump.command.run(dump.arguments), 2);
  EXPECT_EQ(dump.arguments.value("--password"), "p");
  const auto set = table().parse({"set", "a", "--field", "f", "--json"});
  EXPECT_EQ(set.command.run(set.arguments), 7);
  EXPECT_EQ(set.arguments.value("--field"), "f");

  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  const Case cases[] = {
      {{"frob", "a"}, in_test_language("unknown command frob", "未知命令 frob")},
      {{"dump", "a", "--field", "f"},
       in_test_language("dump does not take --field", "dump 不接受 --field")},
      {{"--jsn", "dump"}, in_test_language("unknown option --jsn", "未知选项 --jsn")},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const Stop s = stop_of([&] { table().parse(c.argv); });
    EXPECT_EQ(s.status, kExitUsage) << c.message;
    if (!c.message.empty()) {
      EXPECT_EQ(s.message, c.message);
    }
    EXPECT_TRUE(s.show_usage);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_command(table().program(),
                        [] {
                          table().parse({"dump", "--help"});
                          return 9;
                        }),
            kExitDone);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), table().program().usage.shown());
}

// A table made wrong cannot be made: each command once, its usage lines named after it, and
// an option taking a value for every command or for none.
TEST(CommandTable, RefusesATableMadeWrong) {
  const RunCommand run = [](const Arguments&) { return 0; };
  const Usage head = {"usage\n", "usage\n"};
  const Usage a = {"  a\n", "  a 表\n"};  // nothing after the name, or a space
  EXPECT_NO_THROW(CommandTable<RunCommand>("t", head, {}, {{"a", {}, run, a}}, head));
  using Commands = std::vector<Command<RunCommand>>;
  const std::vector<std::pair<std::vector<OptionRule>, Commands>> wrong = {
      {{}, Commands{{"a", {}, run, a}, {"a", {}, run, a}}},
      {{}, Commands{{"a", {}, run, {"  ab\n", "  a 表\n"}}}},
      {{}, Commands{{"a", {}, run, {"  a x\n", "a 表\n"}}}},
      {{}, Commands{{"a", {}, run, {"  a x", "  a 表\n"}}}},
      {{}, Commands{{"help", {}, run, {"  help x\n", "  help x\n"}}}},
      {{}, Commands{{"a", {{"--x", true}}, run, a}, {"b", {{"--x"}}, run, {"  b\n", "  b\n"}}}},
      {{{"--x"}}, Commands{{"a", {{"--x", true}}, run, a}}},
  };
  for (const auto& [shared, commands] : wrong)
    EXPECT_THROW(CommandTable<RunCommand>("t", head, shared, commands, head), std::logic_error)
        << commands.front().name;
}

// The password from the command line, a file's first line, or the environment, in that order.
TEST(Password, FromTheCommandLineAFileOrTheEnvironment) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "toolmgr-password-test.txt";
  std::ofstream(file) << "from file\r\nsecond line";
  const std::string path = file.string();
  set_variable(kPasswordVariable, "from environment");
  EXPECT_EQ(password_from(parse({"dump", "--password", "given"})), "given");
  const OptionRule with_file[] = {kPasswordOptions[0], kPasswordOptions[1]};
  EXPECT_EQ(password_from(parse_arguments(kProgram, {"dump", "--password-file", path}, with_file)),
            "from file");
  EXPECT_EQ(password_from(parse({"dump"})), "from environment");
  set_variable(kPasswordVariable, nullptr);
  EXPECT_EQ(password_from(parse({"dump"})), "");
  const Stop both = stop_of([&] {
    password_from(
        parse_arguments(kProgram, {"dump", "--password", "a", "--password-file", path}, with_file));
  });
  EXPECT_EQ(both.status, kExitUsage);
  const Stop unreadable = stop_of([&] {
    password_from(
        parse_arguments(kProgram, {"dump", "--password-file", path + ".none"}, with_file));
  });
  EXPECT_EQ(unreadable.status, kExitUsage);
  std::filesystem::remove(file);
}

TEST(Command, AStopEndsTheCommandWithItsStatus) {
  EXPECT_EQ(run_command(kProgram, [] { return 0; }), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_command(kProgram, []() -> int { usage_error("bad"); }), kExitUsage);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: bad\nusage\n");
  // A message is said safely: a control character shows as its picture.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_command(kProgram, []() -> int { fail("a\x1b[2Jb"); }), kExitFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: a␛[2Jb\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_command(kProgram,
                        []() -> int {
                          parse({"--version"});
                          return 9;
                        }),
            kExitDone);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("t ") + toolmgr::kVersion + "\n");
  testing::internal::CaptureStderr();
  // A text GBK cannot hold is bad input, named without the usage text.
  EXPECT_EQ(run_command(kProgram, [] { return static_cast<int>(to_gbk("A\U0001F600").size()); }),
            kExitUsage);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("t: ", 0), 0u) << said;
  EXPECT_EQ(said.find("usage"), std::string::npos) << said;
  EXPECT_EQ(to_gbk("中"), "\xd6\xd0");
}

// Output that does not reach standard output fails a command that was done, and is said.
TEST(Command, OutputThatIsLostIsAFailure) {
  struct Case {
    std::function<int()> body;
    int status;
  };
  const Case cases[] = {
      {[] { return kExitDone; }, kExitFailed},
      {[] { return kExitUsage; }, kExitUsage},  // the first failure's status stands
      {[]() -> int { fail("broken"); }, kExitFailed},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int status = run_command(kProgram, [&] {
      std::cout << "result\n";
      std::cout.setstate(std::ios::badbit);  // as a write to a full disk leaves it
      return c.body();
    });
    std::cout.clear();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_NE(said.find(in_test_language("t: cannot write standard output", "t: 无法写入标准输出")),
              std::string::npos)
        << said;
  }
}

// A message's arguments stand where each language's word order puts them, each as given.
TEST(Say, PutsTheArgumentsWhereTheTextNamesThem) {
  struct Case {
    std::string_view text;
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {"moved {1} from row {2} to row {3}", {"甲", "1", "2"}, "moved 甲 from row 1 to row 2"},
      {"{2} 中没有 {1}；{2}", {"甲", "CPU工具"}, "CPU工具 中没有 甲；CPU工具"},
      {"{1} and {2}", {"{2}", "x"}, "{2} and x"},   // an argument is not read again
      {"{0} {3} {x} {1", {"a"}, "{0} {3} {x} {1"},  // no such argument: the text as it stands
      {"{\"file\": ...} {1}", {"a"}, "{\"file\": ...} a"},
  };
  for (const Case& c : cases) EXPECT_EQ(say_with(c.text, c.text, c.arguments), c.said) << c.text;
  EXPECT_EQ(say("{1} of {2}", "{1} of {2}", 3, std::string("x")), "3 of x");
}

#ifndef _WIN32
// The usage follows the user's language: the first of LC_ALL, LC_MESSAGES and LANG that is
// set. (On Windows it is the console's code page or the user's language, which the Windows
// tests see in their Chinese prefix.)
TEST(Usage, InTheUsersLanguage) {
  constexpr Usage kUsage = {"usage: x", "用法：x"};
  struct Case {
    const char *all, *messages, *lang;
    bool chinese;
  };
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", true}, {nullptr, nullptr, "en_US.UTF-8", false},
      {"C", nullptr, "zh_CN.UTF-8", false},    {nullptr, "zh_TW.UTF-8", "C", true},
      {nullptr, nullptr, nullptr, false},      {"", "", "zh_CN.GBK", true},
  };
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair{"LC_ALL", c.all}, std::pair{"LC_MESSAGES", c.messages},
                               std::pair{"LANG", c.lang}})
      value ? setenv(name, value, 1) : unsetenv(name);
    EXPECT_EQ(kUsage.shown(), c.chinese ? "用法：x" : "usage: x") << (c.lang ? c.lang : "-");
  }
}
#endif

}  // namespace
}  // namespace tools

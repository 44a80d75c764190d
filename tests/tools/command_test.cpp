// What the command-line programs share: their arguments and how a command ends.
#include "command.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tools {
namespace {

constexpr OptionSpec kOptions[] = {{"--password", true}, {"--json"}, {"--field", true}};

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
  const Arguments a = parse_arguments(
      {"set", "--field", "a:10", "t", "--json", "--field", "b:3", "--", "--json", "-5"}, kOptions);
  EXPECT_EQ(a.command, "set");
  EXPECT_EQ(a.positional, (std::vector<std::string>{"t", "--json", "-5"}));
  EXPECT_TRUE(a.has("--json"));
  EXPECT_FALSE(a.has("--password"));
  EXPECT_EQ(a.value("--password"), "");
  EXPECT_EQ(a.values("--field"), (std::vector<std::string>{"a:10", "b:3"}));
  EXPECT_EQ(a.value("--field"), "b:3");  // the last one given
}

TEST(Arguments, WhatTheyRefuseIsAUsageError) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  for (const Case& c : {Case{{}, ""}, Case{{"dump", "t", "--jsn"}, "unknown option --jsn"},
                        Case{{"dump", "t", "--password"}, "--password needs a value"}}) {
    const Stop s = stop_of([&] { parse_arguments(c.argv, kOptions); });
    EXPECT_EQ(s.status, kExitUsage);
    EXPECT_EQ(s.message, c.message);
    EXPECT_TRUE(s.show_usage);
  }
}

TEST(Command, AStopEndsTheCommandWithItsStatus) {
  EXPECT_EQ(run_command("t", "usage\n", [] { return 0; }), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_command("t", "usage\n", []() -> int { usage_error("bad"); }), kExitUsage);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: bad\nusage\n");
  testing::internal::CaptureStderr();
  // A text GBK cannot hold is bad input, named without the usage text.
  EXPECT_EQ(
      run_command("t", "usage\n", [] { return static_cast<int>(to_gbk("A\U0001F600").size()); }),
      kExitUsage);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("t: ", 0), 0u) << said;
  EXPECT_EQ(said.find("usage"), std::string::npos) << said;
  EXPECT_EQ(to_gbk("中"), "\xd6\xd0");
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

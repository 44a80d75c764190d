// toolbox speaks the user's language in every message, the list's header included, and
// English otherwise; its JSON is the same in both.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace app_test {
namespace {

using ToolboxLanguageTest = ToolboxTest;

TEST_F(ToolboxLanguageTest, EveryKindOfMessageIsInTheUsersLanguage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_error;  // the message is on standard error, else on standard output
    std::string english, chinese;
  };
  const std::string dir = sample_dir();
  const std::vector<Case> cases = {
      {{"move", "CPU工具", "1", "2", "--dir", dir}, 0, false, "moved CPU工具: ", "已移动CPU工具："},
      {{"list", "CPU工具", "--numbers", "--dir", dir},
       0,
       false,
       "category\trow\tname\tdisplay_name\tpath\tdirectory\tdescription\ticons\n",
       "分类\t行号\t工具名\t处理后的工具名\t路径\t目录\t说明\t图标\n"},
      {{"frob"},
       2,
       true,
       "toolbox: unknown command frob\nusage: ",
       "toolbox: 未知命令 frob\n用法："},
      {{"list", "--wait", "x", "--dir", dir},
       2,
       true,
       "--wait must be a whole number from 0 to 3600: x",
       "--wait 须是 0 到 3600 之间的整数：x"},
      {{"remove", "CPU工具", "99", "--dir", dir},
       2,
       true,
       "there is no row 99; the table has 4 tools",
       "没有第 99 行；表中有 4 个工具"},
      {{"list", "--dir", dir + "/List"}, 2, true, "is not a toolbox folder", "不是工具箱目录"},
      {{"missing", "--dir", dir},
       1,
       true,
       "toolbox: 10 tools missing\n",
       "toolbox: 缺失 10 个工具\n"},
  };
  for (const Case& c : cases)
    for (const Language language : {Language::english, Language::chinese}) {
      const bool chinese = language == Language::chinese;
      const ProcessResult r = toolbox(c.args, language);
      const std::string& said = c.on_error ? r.err : r.out;
      const std::string& meant = chinese ? c.chinese : c.english;
      const std::string& other = chinese ? c.english : c.chinese;
      EXPECT_EQ(r.status, c.status) << c.args[0] << " " << chinese << ": " << r.err;
      EXPECT_NE(said.find(meant), std::string::npos) << c.args[0] << ": " << said;
      EXPECT_EQ(said.find(other), std::string::npos) << c.args[0] << ": " << said;
    }
  // Scripts read the JSON: its keys and layout do not follow the language.
  const std::vector<std::string> json = {"list", "CPU工具", "--json", "--dir", dir};
  const ProcessResult english = toolbox(json, Language::english);
  EXPECT_NE(english.out.find("\"display_name\""), std::string::npos) << english.out;
  EXPECT_EQ(toolbox(json, Language::chinese).out, english.out);
}

}  // namespace
}  // namespace app_test

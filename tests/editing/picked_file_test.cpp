// The file that "..." hands to the add and the view/modify panel alike: what the platform's
// file dialog yields for the picked file.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "panels_fixture.h"

namespace app_test {
namespace {

using view::MessageIcon;

constexpr const char* kToken = "岚澄工具箱目录";
constexpr const char* kUnstorablePath = "该路径含有岚澄工具箱无法保存的字符，请更换文件名后再试。";

struct Browse {
  const char* button;
  const char* path_box;
};

class PickedFileTest : public PanelsTest {
 protected:
  // Opens the panel of `browse` with "kept" in its path box.
  void open_panel(const Browse& browse) {
    panels->panels().close_editor();  // the last case's changes are let go
    if (std::string_view(browse.button) == "超级按钮1") {
      shell->hooks().open_add_panel({});
    } else {
      window.select_row("超级列表框1", 0);
      click("修改");
    }
    type(browse.path_box, "kept");
  }
};

TEST_F(PickedFileTest, BothPanelsTakeWhatTheDialogYields) {
  start_with({sample_tool("甲")});
  fixtures::Lnk with_arguments;
  with_arguments.local_base = "C:\\Tools\\";
  with_arguments.suffix = "run.exe";
  with_arguments.arguments = u"-x \U0001F600";  // dropped with the arguments
  fixtures::Lnk emoji_target;
  emoji_target.local_base = "C:\\??\\a.exe";
  emoji_target.local_base_unicode = u"C:\\工具\\a\U0001F600.exe";
  fixtures::Lnk thai_in_id_list;
  thai_in_id_list.id_drive = "C:\\";
  thai_in_id_list.id_names = {u"\u0E01", u"a.exe"};

  struct Case {
    std::string file;
    std::string path;     // what the path box holds afterwards
    std::string refusal;  // the warning shown, "" for none
  };
  const std::vector<Case> cases = {
      {write_file(box.dir(), "l/args.lnk", fixtures::lnk_file(with_arguments)),
       "C:\\Tools\\run.exe", ""},
      {write_file(box.dir(), "l/emoji.lnk", fixtures::lnk_file(emoji_target)), "kept",
       kUnstorablePath},
      {write_file(box.dir(), "l/thai.lnk", fixtures::lnk_file(thai_in_id_list)), "kept",
       kUnstorablePath},
      // Not a link after all: the file itself, as picked.
      {write_file(box.dir(), "l/broken.lnk", "not a link"), std::string(kToken) + "\\l\\broken.lnk",
       ""},
      {write_file(box.dir(), "l/x😀.exe", "x"), "kept",
       "文本中含有无法保存的字符（U+1F600），请删除或更换该字符后再试。"},
  };
  for (const Browse& browse :
       {Browse{"超级按钮1", "添加_路径"}, Browse{"超级按钮2", "修改_路径"}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(browse.button) + " " + c.file);
      open_panel(browse);
      window.messages.clear();
      window.chosen_files = {c.file};
      click(browse.button);
      EXPECT_EQ(text(browse.path_box), c.path);
      if (c.refusal.empty()) {
        EXPECT_TRUE(window.messages.empty());
      } else {
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, c.refusal);
        EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
      }
      EXPECT_TRUE(window.visible("外形框1"));
    }
  }
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
}

}  // namespace
}  // namespace app_test

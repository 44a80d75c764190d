// The file drop intake: attached at the end of start-up, handing each drop's paths on
// together, detached at shutdown.
#include <gtest/gtest.h>

#include "panels_fixture.h"

namespace app_test {
namespace {

using HookTest = PanelsTest;

TEST_F(HookTest, AttachesAtStartAndDetachesAtShutdown) {
  start_with({});
  EXPECT_TRUE(drop_hook().attached());
  EXPECT_TRUE(drop_source.receiver);
  shell->shutdown();
  EXPECT_FALSE(drop_hook().attached());
  EXPECT_FALSE(drop_source.receiver);
  shell->shutdown();  // detaching twice is harmless
  EXPECT_EQ(drop_source.changes, 2);
  manager.reset();
}

TEST_F(HookTest, AttachingTwiceKeepsTheFirst) {
  app::DropHook hook;
  FakeDropSource first, second;
  std::vector<std::string> to_first, to_second;
  auto into = [](std::vector<std::string>* out) {
    return [out](const std::vector<std::string>& paths) {
      out->insert(out->end(), paths.begin(), paths.end());
    };
  };
  hook.attach_drop_hook(first, into(&to_first));
  hook.attach_drop_hook(second, into(&to_second));
  EXPECT_FALSE(second.receiver);
  // The full path arrives uncut, however long.
  const std::string long_path = "/" + std::string(1500, 'x') + "/工具.exe";
  first.receiver({"/a", long_path});
  EXPECT_EQ(to_first, (std::vector<std::string>{"/a", long_path}));
  EXPECT_TRUE(to_second.empty());
  hook.detach_drop_hook();
  hook.detach_drop_hook();
  EXPECT_FALSE(first.receiver);
  EXPECT_EQ(first.changes, 2);
}

TEST_F(HookTest, OneDroppedFileFillsTheAddPanelAndWritesNothing) {
  start_with({sample_tool("甲")});
  // Dropped while the view/modify panel is open: the overlay turns to the add panel.
  window.select_row("超级列表框1", 0);
  click("修改");
  drop_source.receiver({write_file(box.dir(), "c/三.exe", "3")});
  EXPECT_EQ(window.current_page("选择夹1"), 1);
  EXPECT_EQ(text("添加_工具名"), "三");
  EXPECT_EQ(text("添加_路径"), "岚澄工具箱目录\\c\\三.exe");
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
  EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace app_test

// The view/modify and rename panels through the fake window on real protected tables.
#include <gtest/gtest.h>

#include <functional>

#include "editing/panels.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "panels_fixture.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

// Prefix that stored paths use in place of the toolbox folder: a file written under box.dir() as
// "Other/b.exe" shows in the path box as this prefix followed by "\Other\b.exe".
constexpr const char* kToken = "岚澄工具箱目录";

class ViewPanelTest : public PanelsTest {
 protected:
  // Opens the view/modify panel the way the user does, by selecting the row and then clicking 修改.
  // With no row selected the click only warns, as NothingSelectedOpensNothing shows.
  void open_row(int row) {
    window.select_row("超级列表框1", row);
    click("修改");
  }
  // The icons the open panel holds, indexed 0, 1 and 2 for the 32, 40 and 48 px slots. These are
  // the bytes the tests compare with what a save stores, apart from the picture box's own copy.
  const std::array<std::string, 3>& held() { return panels->panels().held_icons(); }
};

// A tool with no icons and no display name, so that a save must compute the display name and fill
// in the default 40 and 48 px icons, while the 32 px slot stays empty.
Tool bare_tool() {
  return {"无图标", "C:\\t\\a.exe", "C:\\t\\", "说明", "", "", "", ""};
}

TEST_F(ViewPanelTest, NothingSelectedOpensNothing) {
  start_with({sample_tool("甲")});
  click("修改");
  ASSERT_EQ(window.message_texts(), std::vector<std::string>{"请选中需要修改的项目。"});
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  EXPECT_FALSE(window.visible("外形框1"));
}

TEST_F(ViewPanelTest, ShowsTheRecordAndSavesItBackWithDefaultIcons) {
  start_with({sample_tool("甲"), bare_tool()});
  open_row(1);
  EXPECT_TRUE(window.visible("外形框1"));
  EXPECT_EQ(window.current_page("选择夹1"), 0);
  // The menus stay greyed while panel 外形框1 is open and come back once a save closes it.
  for (const char* menu : {"分类", "编辑", "帮助"}) EXPECT_FALSE(window.menu_enabled(menu));
  EXPECT_EQ(text("修改_工具名"), "无图标");
  EXPECT_EQ(text("修改_路径"), "C:\\t\\a.exe");
  EXPECT_EQ(text("修改_目录"), "C:\\t\\");
  EXPECT_EQ(text("修改_说明"), "说明");
  // An empty 32 px icon shows empty, but the empty 40 and 48 px icons show as the defaults, and
  // the save below stores exactly those defaults.
  EXPECT_EQ(window.pictures["动画框1"][0].bytes, "");
  EXPECT_EQ(window.pictures["动画框1"][1].bytes, imaging::default_icon_40());
  EXPECT_EQ(window.pictures["动画框1"][2].bytes, imaging::default_icon_48());

  // Clearing the description stores an empty one, and column 3 of the list shows it as "".
  type("修改_说明", "");
  click("保存修改按钮");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_FALSE(window.visible("外形框1"));
  for (const char* menu : {"分类", "编辑", "帮助"}) EXPECT_TRUE(window.menu_enabled(menu));
  Tool expected = bare_tool();
  expected.description = "";
  // The save computes the display name from the tool name, giving "无图标" here.
  expected.display_name = "无图标";
  expected.icon40 = imaging::default_icon_40();
  expected.icon48 = imaging::default_icon_48();
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲"), expected}));
  EXPECT_EQ(window.column("超级列表框1", 3), (std::vector<std::string>{"甲说明", ""}));

  // Unchanged icons go back byte for byte; the display name is computed again.
  open_row(0);
  // Saving the first tool untouched changes only its display name, which is computed again as "甲".
  click("保存修改按钮");
  Tool first = sample_tool("甲");
  first.display_name = "甲";
  EXPECT_EQ(tools()[0], first);
}

TEST_F(ViewPanelTest, CancelAndCloseWriteNothing) {
  start_with({sample_tool("甲")});
  // Both buttons run through the same steps, and a discard answer is needed because the typed name
  // counts as a change.
  for (const char* button : {"取消按钮_查看修改", "关闭按钮_查看修改"}) {
    open_row(0);
    type("修改_工具名", "改");
    window.answers = {MessageAnswer::discard};
    click(button);
    EXPECT_FALSE(window.visible("外形框1"));
  }
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
}

// 取消, × and Escape on typed changes ask as closing the window does; on none they just close.
TEST_F(ViewPanelTest, CancellingTypedChangesAsksFirst) {
  start_with({sample_tool("甲")});
  const std::string question = "当前面板中的修改尚未保存，是否保存？";
  struct Panel {
    std::function<void()> open;
    const char* edit;
    std::vector<const char*> buttons;
  };
  // Each panel lists three ways to cancel, where "" stands for the Escape key, so the SCOPED_TRACE
  // below labels it "Escape".
  const Panel panels[] = {
      {[this] { open_row(0); }, "修改_说明", {"取消按钮_查看修改", "关闭按钮_查看修改", ""}},
      {[this] { shell->hooks().open_add_panel({}); },
       "添加_说明",
       {"取消按钮_查看修改3", "关闭按钮_查看修改1", ""}},
  };
  for (const Panel& p : panels) {
    for (const char* button : p.buttons) {
      SCOPED_TRACE(*button ? button : "Escape");
      auto cancel = [&] {
        if (*button)
          click(button);
        else
          ASSERT_TRUE(window.press("Escape"));
      };
      p.open();
      window.messages.clear();
      // With nothing typed, cancelling closes the panel without a question.
      cancel();
      EXPECT_FALSE(window.visible("外形框1"));
      EXPECT_TRUE(window.messages.empty());

      p.open();
      type(p.edit, "改过");
      // Answering cancel keeps the panel open with the typed text, and the discard answer after it
      // closes the panel with the table unchanged.
      window.answers = {MessageAnswer::cancel};
      cancel();
      EXPECT_EQ(window.message_texts(), std::vector<std::string>{question});
      EXPECT_TRUE(window.visible("外形框1"));
      EXPECT_EQ(text(p.edit), "改过");
      window.answers = {MessageAnswer::discard};
      cancel();
      EXPECT_FALSE(window.visible("外形框1"));
      EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));
    }
  }
  // 保存 saves as the panel's own button does.
  open_row(0);
  type("修改_说明", "改过");
  window.answers = {MessageAnswer::save};
  ASSERT_TRUE(window.press("Escape"));
  EXPECT_FALSE(window.visible("外形框1"));
  EXPECT_EQ(tools()[0].description, "改过");
}

// A save is one change: a failing write at any point of it leaves the tool as it was, with
// the message, and the panel stays open with the user's changes so that saving again does it.
TEST_F(ViewPanelTest, EveryFailedWriteIsReportedAndThePanelStaysOpen) {
  start_with({sample_tool("甲")});
  // Takes the table backup before the fault loop starts.
  take_backup();
  open_row(0);
  type("修改_工具名", "新名字");
  type("修改_路径", "D:\\new.exe");
  int failures = 0;
  // Arms the k-th write to fail for k = 1, 2, …. While the fault fires, every attempt must fail
  // with one error message, leave the panel open and leave the tool unchanged. The first k that is
  // not reached means the save needs fewer than k writes, so that attempt succeeds and ends the
  // loop.
  for (int k = 1; k < 300; ++k) {
    window.messages.clear();
    faults.arm(k, storage::FaultFileSystem::kWrite);
    click("保存修改按钮");
    const bool fired = faults.fired();
    faults.arm(0);
    if (!fired) {
      EXPECT_TRUE(window.messages.empty());
      EXPECT_FALSE(window.visible("外形框1"));
      break;
    }
    ++failures;
    ASSERT_EQ(window.messages.size(), 1u) << k;
    EXPECT_EQ(window.messages[0].icon, MessageIcon::error);
    EXPECT_TRUE(window.visible("外形框1"));
    EXPECT_EQ(window.messages[0].text,
              "写数据库失败，未进行任何操作。请检查程序是否有对应数据库的写入权限。");
    EXPECT_EQ(tools()[0], sample_tool("甲")) << k;
  }
  // More than one failure point must have been tried, so the save writes more than once.
  EXPECT_GT(failures, 1);
  // The final attempt saves the changes typed before the loop, because every failed attempt kept
  // them in the panel.
  Tool expected = sample_tool("甲");
  expected.name = "新名字";
  expected.path = "D:\\new.exe";
  expected.display_name = "新名字";
  EXPECT_EQ(tools()[0], expected);
}

// Only a GIF chosen for the 32 px slot plays; a stored one shows still when the panel opens.
TEST_F(ViewPanelTest, ChosenGifsPlayInTheFirstSlotStoredOnesShowStill) {
  // Builds a full 32×32 frame filled with the given palette index.
  auto frame = [](int colour) {
    return fixtures::GifFrame{0, 0, 32, 32, [colour](int, int) { return colour; }};
  };
  // A two-frame animated GIF sized for the 32 px slot, and a one-frame 64×64 GIF that is too large
  // for the 40 px slot.
  const std::string gif32 = fixtures::gif_file(32, 32, {0xFF0000, 0x00FF00}, {frame(0), frame(1)});
  const std::string gif64 = fixtures::gif_file(64, 64, {0xFF0000, 0x00FF00},
                                               {{0, 0, 64, 64, [](int, int) { return 1; }}});
  ASSERT_FALSE(gif32.empty());
  Tool stored = sample_tool("甲");
  stored.icon32 = gif32;
  start_with({stored});
  open_row(0);
  EXPECT_EQ(window.pictures["动画框1"][0].bytes, gif32);
  // A GIF loaded from the record shows still.
  EXPECT_FALSE(window.pictures["动画框1"][0].animate);

  const std::string f32 = write_file(box.dir(), "p/a.gif", gif32);
  const std::string f64 = write_file(box.dir(), "p/b.gif", gif64);

  window.chosen_files = {f32};
  // Picking the GIF for slot 0 through 通用对话框1 makes it play. The dialog is shown with the PNG/GIF
  // filter, and its filter is empty again afterwards.
  dispatch("动画框1", Event::slot_double_clicked, 0);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.dialogs_shown.back(),
            (std::pair<std::string, std::string>{
                "通用对话框1", "PNG图片文件(*.png)|*.png|GIF动态图片文件(*.gif)|*.gif"}));
  EXPECT_EQ(window.dialog_filter("通用对话框1"), "");
  EXPECT_EQ(window.pictures["动画框1"][0].bytes, gif32);
  EXPECT_TRUE(window.pictures["动画框1"][0].animate);

  window.chosen_files = {f64};
  // A 64 px picture for the 40 px slot asks before scaling. With a yes answer the slot holds a
  // 40×40 PNG, which is checked by the signature bytes at positions 1 to 3 and by its decoded
  // size.
  window.answers = {MessageAnswer::yes};
  dispatch("动画框1", Event::slot_double_clicked, 1);
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{
                "您选择的图片尺寸不是40*40，程序将会自动缩放，但可能会模糊，是否继续？"});
  const std::string png40 = held()[1];
  EXPECT_EQ(png40.substr(1, 3), "PNG");
  EXPECT_EQ(imaging::read_image_size_from_bytes(png40), (imaging::ImageSize{40, 40}));
  EXPECT_FALSE(window.pictures["动画框1"][1].animate);

  click("保存修改按钮");
  // The chosen GIF is stored unconverted, whereas the scaled slot stores the PNG.
  EXPECT_EQ(tools()[0].icon32, gif32);  // stored byte for byte
  EXPECT_EQ(tools()[0].icon40, png40);
}

TEST_F(ViewPanelTest, OneClickExtractionAsksWhenTheFileIsMissing) {
  const std::string exe = "Tools/有/a.exe";
  Tool t = sample_tool("甲");
  // The path uses the toolbox prefix, so extraction looks at the file written at
  // box.dir()/Tools/有/a.exe.
  t.path = std::string(kToken) + "\\Tools\\有\\a.exe";
  Tool with_args = sample_tool("乙");
  with_args.path = std::string(kToken) + "\\Tools\\有\\a.exe -x";
  start_with({t, with_args});
  const std::string native = write_file(box.dir(), exe, "x");

  open_row(0);
  click("一键提取图标按钮");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(held()[0], imaging::extract_file_icon(native, 32));
  EXPECT_EQ(held()[2], imaging::extract_file_icon(native, 48));
  // The 40 px icon is the 48 px one scaled down, not a separate extraction.
  EXPECT_EQ(held()[1], imaging::scale_image(held()[2], 40, 40));
  EXPECT_EQ(window.pictures["动画框1"][2].bytes, held()[2]);
  // Extracted icons count as unsaved changes, so closing needs a discard answer.
  window.answers = {MessageAnswer::discard};  // the icons taken are changes to let go
  click("取消按钮_查看修改");
  window.messages.clear();

  // A shortcut's arguments follow the program: its icons are the program's.
  open_row(1);
  click("一键提取图标按钮");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(held()[0], imaging::extract_file_icon(native, 32));
  window.answers = {MessageAnswer::discard};
  click("取消按钮_查看修改");
  window.messages.clear();

  open_row(1);
  // b.exe does not exist, so extraction asks first. A no answer keeps the held icons, and a yes
  // answer gives the blank file icons.
  type("修改_路径", std::string(kToken) + "\\Tools\\有\\b.exe -x");
  const auto before = held();
  window.answers = {MessageAnswer::no};
  click("一键提取图标按钮");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"文件不存在，继续将会使用系统默认的空白图标，是否继续？"});
  EXPECT_EQ(held(), before);
  window.answers = {MessageAnswer::yes};
  click("一键提取图标按钮");
  EXPECT_EQ(held()[0], imaging::blank_file_icon(32));
  EXPECT_EQ(held()[2], imaging::blank_file_icon(48));

  // A wildcard that matches an entry counts as existing, as the host's lookup has it.
  type("修改_路径", std::string(kToken) + "\\Tools\\有\\*.exe");
  window.messages.clear();
  click("一键提取图标按钮");
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ViewPanelTest, BrowsingChangesPathAndDirectoryOnly) {
  start_with({sample_tool("甲")});
  open_row(0);
  // Browsing for a program must leave the held icons and the tool name alone.
  const auto icons = held();
  window.chosen_files = {write_file(box.dir(), "Other/b.exe", "x")};
  click("超级按钮2");
  EXPECT_EQ(window.dialogs_shown.back().second,
            "程序和快捷方式(*.exe;*.com;*.bat;*.cmd;*.lnk)|*.exe;*.com;*.bat;*.cmd;*.lnk|所有文件(*"
            ".*)|*.*");
  EXPECT_EQ(text("修改_路径"), std::string(kToken) + "\\Other\\b.exe");
  EXPECT_EQ(text("修改_目录"), std::string(kToken) + "\\Other\\");
  EXPECT_EQ(text("修改_工具名"), "甲");
  EXPECT_EQ(held(), icons);

  // A chosen shortcut fills in its target's path and folder, and its "-x" argument does not appear
  // in the path box.
  fixtures::Lnk k;
  k.local_base = "C:\\Tools\\";
  k.suffix = "run.exe";
  k.arguments = u"-x";
  window.chosen_files = {write_file(box.dir(), "l/a.lnk", fixtures::lnk_file(k))};
  click("超级按钮2");
  EXPECT_EQ(text("修改_路径"), "C:\\Tools\\run.exe");
  EXPECT_EQ(text("修改_目录"), "C:\\Tools\\");
}

TEST_F(ViewPanelTest, RightButtonOnThe48SlotWritesTheTemporaryIcon) {
  start_with({sample_tool("甲")});
  open_row(0);
  const std::string file = box.dir() + "/48临时.png";
  window.messages.clear();
  // A right press on slot 1 writes no file and shows no message. Only slot 2 writes the held 48 px
  // icon into box.dir()/48临时.png and reports it.
  dispatch("动画框1", Event::slot_right_pressed, 1);
  EXPECT_FALSE(std::filesystem::exists(fs_path(file)));
  EXPECT_TRUE(window.messages.empty());
  dispatch("动画框1", Event::slot_right_pressed, 2);
  {
    std::ifstream in(fs_path(file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, sample_tool("甲").icon48);
  }
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "已把48像素图标保存为程序目录下的“48临时.png”。");

  // A write that fails says so (a folder stands where the file would go).
  std::filesystem::remove(fs_path(file));
  std::filesystem::create_directory(fs_path(file));
  dispatch("动画框1", Event::slot_right_pressed, 2);
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[1].icon, MessageIcon::error);
}

// Delete on a slot takes its icon away: the slot shows empty, closing asks first, and the
// tool is saved without an icon of that size.
TEST_F(ViewPanelTest, ClearingASlotSavesTheToolWithoutThatIcon) {
  start_with({sample_tool("甲")});
  open_row(0);
  // Clearing slot 1 empties its picture and held icon, and the other slots keep theirs.
  dispatch("动画框1", Event::slot_cleared, 1);
  EXPECT_EQ(window.pictures["动画框1"][1].bytes, "");
  EXPECT_EQ(held()[0], sample_tool("甲").icon32);
  window.answers = {MessageAnswer::cancel};
  click("取消按钮_查看修改");
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"当前面板中的修改尚未保存，是否保存？"});
  // The cleared slot is stored empty. It is not replaced by a default icon, unlike the empty icons
  // of bare_tool when the panel loads them.
  click("保存修改按钮");
  Tool expected = sample_tool("甲");
  expected.display_name = "甲";
  expected.icon40 = "";
  EXPECT_EQ(tools(), std::vector<Tool>{expected});

  // The add panel's slots too.
  shell->hooks().open_add_panel({});
  // held() also reflects the add panel, whose picture box is 动画框2.
  dispatch("动画框2", Event::slot_cleared, 2);
  EXPECT_EQ(window.pictures["动画框2"][2].bytes, "");
  EXPECT_EQ(held()[2], "");
}

TEST_F(ViewPanelTest, RenamePreviewsLinesAndStoresTheNameAsTyped) {
  start_with({sample_tool("甲"), sample_tool("乙")});
  open_row(1);
  // Double-clicking 标签6 opens the rename page at index 2. There the "/换行/" marker is shown as a
  // line break, written "\r\n", in the preview box.
  dispatch("标签6", Event::double_clicked);
  EXPECT_EQ(window.current_page("选择夹1"), 2);
  EXPECT_EQ(text("修改_工具箱内显示的工具名"), "乙/换行/显示");
  EXPECT_EQ(text("修改后的工具名预览编辑框"), "乙\r\n显示");

  type("修改_工具箱内显示的工具名", "一/换行/二/换行/三");
  // The preview is refreshed on a text_changed event for the name box.
  dispatch("修改_工具箱内显示的工具名", Event::text_changed);
  EXPECT_EQ(text("修改后的工具名预览编辑框"), "一\r\n二\r\n三");

  // Closing the rename page returns to page 0 without writing anything.
  click("关闭按钮_查看修改2");  // back to the view page; nothing written
  EXPECT_EQ(window.current_page("选择夹1"), 0);
  EXPECT_EQ(tools()[1].display_name, "乙/换行/显示");

  dispatch("标签6", Event::double_clicked);
  type("修改_工具箱内显示的工具名", "一/换行/二/换行/三");
  // 保存修改按钮2 stores the display name as typed and closes the panel, and the other tool stays as it
  // was.
  click("保存修改按钮2");
  EXPECT_FALSE(window.visible("外形框1"));
  EXPECT_EQ(tools()[1].display_name, "一/换行/二/换行/三");
  EXPECT_EQ(tools()[0], sample_tool("甲"));

  // The next save in the view panel computes the display name again.
  open_row(1);
  // A later save from the view page replaces the typed display name with the computed one.
  click("保存修改按钮");
  EXPECT_EQ(tools()[1].display_name, "乙");
}

// Closing the window, or a drop, while a panel holds changes asks first; 取消 keeps the panel
// as it was, 不保存 lets the changes go, 保存 saves them (and a refused save keeps the panel).
TEST_F(ViewPanelTest, ClosingOrDroppingOnUnsavedChangesAsksFirst) {
  start_with({sample_tool("甲")});
  const std::string question = "当前面板中的修改尚未保存，是否保存？";
  open_row(0);
  // Nothing has been typed yet, so closing the window is allowed and no question is asked.
  EXPECT_TRUE(window.try_close());  // nothing changed: no question
  EXPECT_TRUE(window.messages.empty());

  struct Case {
    MessageAnswer answer;
    const char* description;
    bool closes;
    std::string stored;
  };
  // A 201-character description makes the save answer fail. The window then stays open with the
  // panel and its text, and the stored description is unchanged.
  std::string too_long(201, 'x');
  const Case cases[] = {
      {MessageAnswer::cancel, "改过", false, "甲说明"},
      {MessageAnswer::discard, "改过", true, "甲说明"},
      {MessageAnswer::save, too_long.c_str(), false, "甲说明"},
      {MessageAnswer::save, "改过", true, "改过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    window.messages.clear();
    // Reopens the panel because the previous case may have closed it.
    if (!window.visible("外形框1")) open_row(0);
    type("修改_说明", c.description);
    window.answers = {c.answer};
    EXPECT_EQ(window.try_close(), c.closes);
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages[0].text, question);
    EXPECT_EQ(window.messages[0].buttons, view::MessageButtons::save_discard_cancel);
    EXPECT_EQ(window.visible("外形框1"), !c.closes);
    if (!c.closes) {
      EXPECT_EQ(text("修改_说明"), c.description);
    }
    EXPECT_EQ(tools()[0].description, c.stored);
  }

  // A drop on changed icons: 取消 keeps the view panel, 不保存 opens the add panel.
  open_row(0);
  // Choosing a 32 px PNG for slot 0 puts a change in the panel, so the drop below has to ask. A
  // cancel answer stays on page 0, and a discard answer opens the add panel at page 1, named after
  // the dropped file.
  window.chosen_files = {
      write_file(box.dir(), "p/32.png", fixtures::solid_png(32, 32, 0xFF0000FFu))};
  dispatch("动画框1", Event::slot_double_clicked, 0);
  const std::string dropped = write_file(box.dir(), "新.exe", "x");
  window.messages.clear();
  window.answers = {MessageAnswer::cancel};
  shell->hooks().open_add_panel(dropped);
  EXPECT_EQ(window.current_page("选择夹1"), 0);
  EXPECT_EQ(window.message_texts(), std::vector<std::string>{question});
  window.answers = {MessageAnswer::discard};
  shell->hooks().open_add_panel(dropped);
  EXPECT_EQ(window.current_page("选择夹1"), 1);
  EXPECT_EQ(text("添加_工具名"), "新");
  // Letting the change go writes nothing, so the stored 32 px icon is unchanged.
  EXPECT_EQ(tools()[0].icon32, sample_tool("甲").icon32);
}

}  // namespace
}  // namespace app_test

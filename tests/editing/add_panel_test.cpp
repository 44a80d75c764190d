// The add panel through the fake window on real protected tables.
#include <gtest/gtest.h>

#include <functional>

#include "editing/display_name.h"
#include "editing/panels.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "panels_fixture.h"

namespace app_test {
namespace {

using view::Event;
using view::MessageAnswer;
using view::MessageIcon;

// Stands for the program directory in the panel's fields: every expected path under box.dir()
// begins with this token, then the rest of the path with backslashes.
constexpr const char* kToken = "岚澄工具箱目录";

// The host's form of a native absolute path, spelled out independently of the code.
std::string host_form(const std::string& native) {
  // Only forward slashes change; "/tmp/x" becomes "\tmp\x", and case and any drive letter are left
  // as they are.
  std::string out = native;
  for (char& ch : out)
    if (ch == '/') ch = '\\';
  return out;
}

// Builds the expected display name with each GBK byte six units wide, so a stored display_name can
// be compared with what make_display_name gives at that width; the name goes to GBK and the result
// comes back as UTF-8.
std::string width6_display_name(const std::string& name_utf8) {
  return utf8(editing::make_display_name(
      gbk(name_utf8), [](std::string_view t) { return static_cast<int>(t.size()) * 6; }));
}

class AddPanelTest : public PanelsTest {
 protected:
  // The add panel's four text fields, read back in name, path, directory, description order.
  struct Filled {
    std::string name, path, directory, description;
  };
  Filled filled() {
    return {text("添加_工具名"), text("添加_路径"), text("添加_目录"), text("添加_说明")};
  }
  // The held icons are slot 0 the 32-pixel file icon, slot 2 the 48-pixel one and slot 1 the
  // 48-pixel one scaled to 40 by 40; the picture box 动画框2 must show the same bytes in each of the
  // three slots.
  void expect_icons_of(const std::string& native) {
    const std::string i32 = imaging::extract_file_icon(native, 32);
    const std::string i48 = imaging::extract_file_icon(native, 48);
    // An empty icon would let the comparisons below pass trivially, so extraction must yield
    // bytes, even for the empty path of the last case.
    ASSERT_FALSE(i32.empty());
    const auto& held = panels->panels().held_icons();
    EXPECT_EQ(held[0], i32);
    EXPECT_EQ(held[2], i48);
    EXPECT_EQ(imaging::read_image_size_from_bytes(held[1]), (imaging::ImageSize{40, 40}));
    EXPECT_EQ(held[1], imaging::scale_image(i48, 40, 40));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window.pictures["动画框2"][i].bytes, held[i]) << i;
  }
};

TEST_F(AddPanelTest, FillsNamePathDirectoryDescriptionAndIconsFromAFile) {
  start_with({sample_tool("甲")});
  const std::string outside = make_temp_folder("toolmgr-outside-");
  const std::string sibling = box.dir() + "2";  // shares the program directory's prefix
  struct Case {
    std::string file;
    Filled expected;
  };
  // A dotted stem under the program directory: only the last extension is dropped, giving
  // "demo.v2", and the token takes the place of box.dir() in path and directory.
  const std::string inside = write_file(box.dir(), "Tools/Demo/demo.v2.exe", "not a program");
  const std::string host_outside = host_form(outside);
  // Inside the program directory the token replaces the prefix, even for the sibling folder whose
  // name only extends it; outside, the host form of the absolute path stays; a file with no
  // extension gives an empty name and description; an empty path gives all four fields empty;
  // every directory ends in a backslash.
  const std::vector<Case> cases = {
      {inside,
       {"demo.v2", std::string(kToken) + "\\Tools\\Demo\\demo.v2.exe",
        std::string(kToken) + "\\Tools\\Demo\\", "demo.v2"}},
      {write_file(outside, "x/a.b.exe", "x"),
       {"a.b", host_outside + "\\x\\a.b.exe", host_outside + "\\x\\", "a.b"}},
      {write_file(sibling, "x.exe", "x"),
       {"x", std::string(kToken) + "2\\x.exe", std::string(kToken) + "2\\", "x"}},
      {write_file(outside, "README", "x"),
       {"", host_outside + "\\README", host_outside + "\\", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The combo is moved off the open category before each open, so the check below proves that
    // opening the panel puts it back to index 0.
    window.set_current_index("组合框1", 5);
    shell->hooks().open_add_panel(c.file);
    const Filled f = filled();
    EXPECT_EQ(f.name, c.expected.name);
    EXPECT_EQ(f.path, c.expected.path);
    EXPECT_EQ(f.directory, c.expected.directory);
    EXPECT_EQ(f.description, c.expected.description);
    expect_icons_of(c.file);
    EXPECT_TRUE(window.visible("外形框1"));
    EXPECT_EQ(window.current_page("选择夹1"), 1);
    EXPECT_EQ(window.current_index("组合框1"), 0);  // back on the open category
    // While the panel is open only 帮助 of the four menus stays enabled.
    EXPECT_FALSE(window.menu_enabled("添加工具"));
    EXPECT_FALSE(window.menu_enabled("分类"));
    EXPECT_FALSE(window.menu_enabled("编辑"));
    EXPECT_TRUE(window.menu_enabled("帮助"));
  }
  // No case, not even the empty path or the file with no extension, raised a message.
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(tools(), (std::vector<Tool>{sample_tool("甲")}));  // nothing written yet
  std::filesystem::remove_all(fs_path(outside));
  std::filesystem::remove_all(fs_path(sibling));
}

TEST_F(AddPanelTest, AShortcutGivesItsTargetAndArgumentsButItsOwnNameAndIcons) {
  start_with({});
  // A shortcut to C:\Tools\run.exe with arguments; the path field must join target and arguments
  // with one space.
  fixtures::Lnk k;
  k.local_base = "C:\\Tools\\";
  k.suffix = "run.exe";
  k.arguments = u"-f C:\\a\\b";
  const std::string lnk = write_file(box.dir(), "Links/我的 工具.lnk", fixtures::lnk_file(k));
  shell->hooks().open_add_panel(lnk);
  EXPECT_EQ(text("添加_工具名"), "我的 工具");
  EXPECT_EQ(text("添加_路径"), "C:\\Tools\\run.exe -f C:\\a\\b");
  // The target's folder: the arguments are no part of it.
  EXPECT_EQ(text("添加_目录"), "C:\\Tools\\");
  EXPECT_EQ(text("添加_说明"), "我的 工具");
  expect_icons_of(lnk);

  // An unreadable shortcut keeps its name, gives no path and says so.
  const std::string broken = write_file(box.dir(), "Links/坏.lnk", "not a link");
  // The editor is closed before each further open so each open starts from a closed panel, and
  // messages are cleared so only this open's warning is counted.
  panels->panels().close_editor();
  window.messages.clear();
  shell->hooks().open_add_panel(broken);
  EXPECT_EQ(window.message_texts(),
            std::vector<std::string>{"无法读取这个快捷方式指向的文件，请手动填写路径和目录。"});
  EXPECT_EQ(text("添加_工具名"), "坏");
  EXPECT_EQ(text("添加_路径"), "");
  EXPECT_EQ(text("添加_目录"), "");

  // The extension in any case makes a shortcut, as Windows reads it.
  const std::string upper = write_file(box.dir(), "Links/UPPER.LNK", fixtures::lnk_file(k));
  panels->panels().close_editor();
  shell->hooks().open_add_panel(upper);
  EXPECT_EQ(text("添加_工具名"), "UPPER");
  EXPECT_EQ(text("添加_路径"), "C:\\Tools\\run.exe -f C:\\a\\b");
}

// "..." hands over what the file dialog yields: a picked shortcut stands for its target,
// without the arguments, with the target's name and icons; a drop of the same shortcut keeps
// the shortcut's own.
TEST_F(AddPanelTest, APickedShortcutStandsForItsTarget) {
  start_with({});
  // An icon file with a 32 and a 48 entry of one solid colour, so target and shortcut icons can be
  // told apart by colour.
  auto icon_file = [](std::uint32_t argb) {
    return fixtures::ico_file({{32, 32, 32, fixtures::solid_png(32, 32, argb)},
                               {48, 48, 32, fixtures::solid_png(48, 48, argb)}});
  };
  const std::string target = write_file(box.dir(), "Tools/run.exe", icon_file(0xFF112233u));
  write_file(box.dir(), "Links/own.ico", icon_file(0xFF445566u));
  fixtures::Lnk k;
  // The target lies in box.dir() in host form, so the picked target comes back with the token
  // prefix.
  k.local_base = host_form(box.dir()) + "\\Tools\\";
  k.suffix = "run.exe";
  k.arguments = u"-x C:\\a";
  k.icon_location = u"own.ico";
  const std::string lnk = write_file(box.dir(), "Links/我的工具.lnk", fixtures::lnk_file(k));
  // If shortcut and target gave the same icon, the checks of whose icons were taken would prove
  // nothing.
  ASSERT_NE(imaging::extract_file_icon(lnk, 32), imaging::extract_file_icon(target, 32));

  shell->hooks().open_add_panel({});
  // The fake file dialog returns this file when 超级按钮1 opens it.
  window.chosen_files = {lnk};
  click("超级按钮1");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(text("添加_工具名"), "run");
  EXPECT_EQ(text("添加_路径"), std::string(kToken) + "\\Tools\\run.exe");
  EXPECT_EQ(text("添加_目录"), std::string(kToken) + "\\Tools\\");
  EXPECT_EQ(text("添加_说明"), "run");
  expect_icons_of(target);

  // The same shortcut dropped instead of picked keeps its own name, its arguments and the icons of
  // own.ico.
  shell->hooks().open_add_panel(lnk);  // dropped
  EXPECT_EQ(text("添加_工具名"), "我的工具");
  EXPECT_EQ(text("添加_路径"), std::string(kToken) + "\\Tools\\run.exe -x C:\\a");
  expect_icons_of(lnk);

  // A target that names no file here still fills the panel; its icons are the blank ones.
  k.local_base = "C:\\Elsewhere\\";
  k.icon_location.clear();
  window.chosen_files = {write_file(box.dir(), "Links/b.lnk", fixtures::lnk_file(k))};
  click("超级按钮1");
  EXPECT_EQ(text("添加_工具名"), "run");
  EXPECT_EQ(text("添加_路径"), "C:\\Elsewhere\\run.exe");
  EXPECT_EQ(panels->panels().held_icons()[0], imaging::blank_file_icon(32));
}

TEST_F(AddPanelTest, AddingAppendsTheToolReloadsAndSelectsIt) {
  start_with({sample_tool("甲")});
  const std::string file = write_file(box.dir(), "Tools/CPU-Z绿色汉化版.exe", "x");
  window.answers.clear();
  click("添加工具");  // the hint, then the empty panel
  ASSERT_EQ(window.message_texts(),
            std::vector<std::string>{"您可以直接拖文件到本窗口来添加工具。"});
  // The dialog that 超级按钮1 opens returns this file; its filter and start folder are checked
  // afterwards.
  window.chosen_files = {file};
  click("超级按钮1");
  // Programs and shortcuts first, every file second.
  EXPECT_EQ(window.dialogs_shown.back().second,
            "程序和快捷方式(*.exe;*.com;*.bat;*.cmd;*.lnk)|*.exe;*.com;*.bat;*.cmd;*.lnk|所有文件(*"
            ".*)|*.*");
  EXPECT_EQ(window.dialog_folders_shown.back(), "");
  type("添加_说明", "改过的说明");
  // A copy taken before saving: the stored icons must be the ones the panel held, slots 0, 1 and 2
  // going to icon32, icon40 and icon48.
  const auto held = panels->panels().held_icons();
  window.messages.clear();
  click("保存修改按钮1");

  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "成功加入~");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::none);
  const std::vector<Tool> stored = tools();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], sample_tool("甲"));
  // Fields in Tool's order: name, path, directory, description, icon32, display_name, icon40,
  // icon48; the description is the typed one, not the file's stem.
  const Tool expected{"CPU-Z绿色汉化版",
                      std::string(kToken) + "\\Tools\\CPU-Z绿色汉化版.exe",
                      std::string(kToken) + "\\Tools\\",
                      "改过的说明",
                      held[0],
                      width6_display_name("CPU-Z绿色汉化版"),
                      held[1],
                      held[2]};
  EXPECT_EQ(stored[1], expected);
  EXPECT_EQ(stored[1].display_name, "CPU-Z 绿色汉/换行/化版");
  EXPECT_FALSE(window.visible("外形框1"));
  // The list reloads with the new tool last and selected, and focus moves to the list.
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"甲", "CPU-Z绿色汉化版"}));
  EXPECT_EQ(window.selected_row("超级列表框1"), 1);
  EXPECT_EQ(window.focused, "超级列表框1");
  for (const char* menu : {"添加工具", "分类", "编辑", "帮助"})
    EXPECT_TRUE(window.menu_enabled(menu));
}

TEST_F(AddPanelTest, EmptyRequiredFieldsAreRefusedAndNothingIsWritten) {
  start_with({sample_tool("甲")});
  struct Case {
    const char* emptied;
    bool refused;
  };
  // Path, directory and tool name are required; the description may be empty, and that case is
  // saved with an empty description.
  for (Case c : {Case{"添加_路径", true}, Case{"添加_目录", true}, Case{"添加_工具名", true},
                 Case{"添加_说明", false}}) {
    SCOPED_TRACE(c.emptied);
    panels->panels().close_editor();  // the last case's changes are let go
    shell->hooks().open_add_panel(write_file(box.dir(), "a.exe", "x"));
    type("添加_路径", " ");  // spaces are content
    // The path was set to a space first, so in every case but the path's own the path is filled;
    // emptying 添加_路径 overrides that space.
    type(c.emptied, "");
    window.messages.clear();
    const size_t before = tools().size();
    click("保存修改按钮1");
    ASSERT_EQ(window.messages.size(), 1u);
    if (c.refused) {
      EXPECT_EQ(window.messages[0].text, "不允许添加空数据。");
      EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
      EXPECT_EQ(tools().size(), before);
      EXPECT_TRUE(window.visible("外形框1"));
    } else {
      EXPECT_EQ(window.messages[0].text, "成功加入~");
      EXPECT_EQ(tools().size(), before + 1);
      EXPECT_EQ(tools().back().description, "");
    }
  }
}

// A text longer than its field would be kept cut, perhaps inside a character: each panel
// refuses it, naming the field and its limit, and writes nothing.
TEST_F(AddPanelTest, TextsLongerThanTheirFieldsAreRefusedNamingFieldAndLimit) {
  start_with({sample_tool("甲")});
  // Forty 长 characters: 120 bytes in UTF-8, 80 in GBK, where each takes two bytes.
  const std::string forty = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "长";
    return s;
  }();
  // A dropped file whose host path takes 312 bytes.
  std::string folders;
  // Each folder is 36 characters, 108 UTF-8 bytes and 72 GBK bytes; the host path is the 14-byte
  // token, a backslash, four folders of 72 bytes plus a backslash each, and "a.exe": 14 + 1 + 292
  // + 5 = 312, past the limit of 260.
  for (int i = 0; i < 4; ++i) folders += forty.substr(0, 3 * 36) + "/";
  const std::string dropped = write_file(box.dir(), folders + "a.exe", "x");
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string refusal;
  };
  const std::string tail = "请缩短后再试，未做任何更改。";
  const std::vector<Case> cases = {
      {"dropped path",
       [&] {
         shell->hooks().open_add_panel(dropped);
         click("保存修改按钮1");
       },
       "“路径”太长：共 312 字节，最多只能保存 260 字节（一个汉字占 2 字节）。" + tail},
      {"added name",
       [&] {
         shell->hooks().open_add_panel(write_file(box.dir(), "a.exe", "x"));
         // Forty characters and "a" make 80 + 1 = 81 GBK bytes against a limit of 80.
         type("添加_工具名", forty + "a");
         click("保存修改按钮1");
       },
       "“工具名”太长：共 81 字节，最多只能保存 80 字节（一个汉字占 2 字节）。" + tail},
      {"saved description",
       [&] {
         window.select_row("超级列表框1", 0);
         click("修改");
         // Five forties and "a" make 5 * 80 + 1 = 401 bytes against the description's limit of
         // 200.
         type("修改_说明", forty + forty + forty + "a" + forty + forty);
         click("保存修改按钮");
       },
       "“说明”太长：共 401 字节，最多只能保存 200 字节（一个汉字占 2 字节）。" + tail},
      {"renamed display name",
       [&] {
         window.select_row("超级列表框1", 0);
         click("修改");
         // The display name field is reached by a double-click on 标签6 before typing into it.
         dispatch("标签6", Event::double_clicked);
         type("修改_工具箱内显示的工具名", forty + "a");
         click("保存修改按钮2");
       },
       "“处理后的工具名”太长：共 81 字节，最多只能保存 80 字节（一个汉字占 2 字节）。" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.messages.clear();
    c.act();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, c.refusal);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
    EXPECT_TRUE(window.visible("外形框1"));  // the panel keeps what was typed
    EXPECT_EQ(tools(), std::vector<Tool>{sample_tool("甲")});
    // Cancelling with changes asks about them; the scripted discard answer closes the panel so the
    // next case starts from a closed one.
    window.answers = {MessageAnswer::discard};  // what was typed is let go
    click("取消按钮_查看修改");
  }
}

TEST_F(AddPanelTest, TextThatGbkCannotHoldIsRefusedNotStored) {
  start_with({});
  // A dropped file whose name the host cannot spell opens nothing.
  shell->hooks().open_add_panel(write_file(box.dir(), "x😀.exe", "x"));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  // The warning names the character by its code point.
  EXPECT_NE(window.messages[0].text.find("U+1F600"), std::string::npos) << window.messages[0].text;
  EXPECT_FALSE(window.visible("外形框1"));
  window.messages.clear();

  shell->hooks().open_add_panel(write_file(box.dir(), "a.exe", "x"));
  // The fake window is made to refuse reading this field with the given message; the save must
  // pass it on as a warning and store nothing.
  window.refusals["添加_工具名"] =
      "文本中含有无法保存的字符（U+1F600），请删除或更换该字符后再试。";
  click("保存修改按钮1");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "文本中含有无法保存的字符（U+1F600），请删除或更换该字符后再试。");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
  EXPECT_TRUE(tools().empty());
}

// Tables of six, seven and eight fields get the fields they have.
TEST_F(AddPanelTest, StoresWhatEachTableShapeHolds) {
  for (int fields : {6, 7, 8}) {
    SCOPED_TRACE(fields);
    // The fixture is taken down and set up again by hand for each shape, with the List folder
    // emptied so that start_with makes a table of this many fields.
    TearDown();
    manager.reset();  // Windows removes no file that is open
    std::filesystem::remove_all(fs_path(box.dir() + "/List"));
    std::filesystem::create_directory(fs_path(box.dir() + "/List"));
    SetUp();
    start_with({}, fields);
    // Fourteen letters: in a table of eight the display name breaks after the tenth, as the
    // expected value shows.
    shell->hooks().open_add_panel(write_file(box.dir(), "Tools/ABCDEFGHIJKLMN.exe", "x"));
    const auto held = panels->panels().held_icons();
    click("保存修改按钮1");
    const std::vector<Tool> stored = tools();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(stored[0].icon32, held[0]);
    // All three have the field; the panels write it only into tables of eight.
    EXPECT_EQ(stored[0].display_name, fields >= 8 ? "ABCDEFGHIJ/换行/KLMN" : "");
    EXPECT_EQ(stored[0].icon40, fields >= 7 ? held[1] : "");
    EXPECT_EQ(stored[0].icon48, fields >= 8 ? held[2] : "");
  }
}

// An add is one change: a table that cannot be locked refuses the append, a failing write at
// any point of the commit leaves nothing of the tool (no blank or half tool), and after either
// the panel stays open for another try.
TEST_F(AddPanelTest, AFailedAddLeavesNothingOfTheTool) {
  const std::vector<Tool> original = {sample_tool("甲"), sample_tool("乙")};
  start_with(original);
  take_backup();
  const std::string file = write_file(box.dir(), "Tools/新工具.exe", "x");
  shell->hooks().open_add_panel(file);
  // After each refusal the table is unchanged, the panel stays open with its name, and messages
  // are cleared for the next try.
  auto expect_refused = [&](const std::string& message) {
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, message);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(tools(), original);
    EXPECT_TRUE(window.visible("外形框1"));
    EXPECT_EQ(text("添加_工具名"), "新工具");
    window.messages.clear();
  };
  // Every lock from the first on fails, so the append is refused with the error named below.
  faults.arm_from(1, storage::FaultFileSystem::kLock);
  click("保存修改按钮1");
  faults.arm(0);
  expect_refused("添加数据记录失败，请确保程序有对应数据库及目录的写入权限。");
  int failures = 0;
  // Fails the k-th write of the commit for k = 1, 2 and so on; once k passes the number of writes
  // a save makes, no fault fires, that save succeeds and the loop ends, so every write point is
  // tried once; 300 only bounds the loop.
  for (int k = 1; k < 300; ++k) {
    faults.arm(k, storage::FaultFileSystem::kWrite);
    click("保存修改按钮1");
    const bool fired = faults.fired();
    faults.arm(0);
    if (!fired) break;
    ++failures;
    SCOPED_TRACE(k);
    expect_refused("写入数据记录失败，请确保程序有对应数据库及目录的写入权限。");
  }
  // More than one failing point shows that the commit spans several writes, each of which must
  // leave nothing behind.
  EXPECT_GT(failures, 1);
  // The last click, in which no fault fired, is the one success.
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "成功加入~");
  EXPECT_EQ(tools().size(), 3u);
}

TEST_F(AddPanelTest, ChosenSlotImagesAreStoredAsIsOrScaledAfterYes) {
  start_with({});
  shell->hooks().open_add_panel({});
  const std::string png32 = fixtures::solid_png(32, 32, 0xFF0000FFu);
  const std::string png64 = fixtures::solid_png(64, 64, 0xFF00FF00u);
  const std::string f32 = write_file(box.dir(), "p/32.png", png32);
  const std::string f64 = write_file(box.dir(), "p/64.png", png64);
  // A reference, so later checks see each slot as the panel changes it.
  const auto& held = panels->panels().held_icons();
  const std::string before48 = held[2];

  // A 32 by 32 picture fits slot 0: stored byte for byte with no question.
  window.chosen_files = {f32};
  dispatch("动画框2", Event::slot_double_clicked, 0);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(held[0], png32);
  EXPECT_EQ(window.pictures["动画框2"][0].bytes, png32);
  EXPECT_EQ(window.dialogs_shown.back(),
            (std::pair<std::string, std::string>{"通用对话框2", "PNG图片文件(*.png)|*.png"}));
  // The filter used for the pick is not left on 通用对话框2 afterwards.
  EXPECT_EQ(window.dialog_filter("通用对话框2"), "");

  window.chosen_files = {f64};
  // A 64 by 64 picture in slot 2 prompts the 48*48 question; answering no keeps the slot as it
  // was.
  window.answers = {MessageAnswer::no};
  dispatch("动画框2", Event::slot_double_clicked, 2);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "您选择的图片尺寸不是48*48，程序将会自动缩放，但可能会模糊，是否继续？");
  EXPECT_EQ(window.messages[0].icon, MessageIcon::question);
  EXPECT_EQ(held[2], before48);
  EXPECT_EQ(window.dialog_filter("通用对话框2"), "");

  window.chosen_files = {f64};
  // Answering yes scales the 64-pixel picture to 32 by 32 for slot 0, so the stored bytes differ
  // from the file's.
  window.answers = {MessageAnswer::yes};
  dispatch("动画框2", Event::slot_double_clicked, 0);
  EXPECT_EQ(window.messages.back().text,
            "您选择的图片尺寸不是32*32，程序将会自动缩放，但可能会模糊，是否继续？");
  EXPECT_EQ(imaging::read_image_size_from_bytes(held[0]), (imaging::ImageSize{32, 32}));
  EXPECT_NE(held[0], png64);

  window.chosen_files = {std::nullopt};  // cancelled: nothing changes
  const std::string kept = held[1];
  dispatch("动画框2", Event::slot_double_clicked, 1);
  EXPECT_EQ(held[1], kept);
  EXPECT_EQ(window.dialog_filter("通用对话框2"), "");

  type("添加_工具名", "图");
  type("添加_路径", "C:\\a.exe");
  type("添加_目录", "C:\\");
  // Copied so that the stored icons are compared with what the slots held just before saving.
  const auto chosen = held;
  window.messages.clear();
  click("保存修改按钮1");
  ASSERT_EQ(tools().size(), 1u);
  EXPECT_EQ(tools()[0].icon32, chosen[0]);
  EXPECT_EQ(tools()[0].icon40, chosen[1]);
  EXPECT_EQ(tools()[0].icon48, chosen[2]);
}

// A file that does not decode as a picture (cut short, text named .png, empty) is refused:
// no question, the slot keeps its icon.
TEST_F(AddPanelTest, AChosenFileThatIsNoPictureIsRefusedAndTheSlotKept) {
  start_with({});
  shell->hooks().open_add_panel({});
  // The pixels vary with x and y, giving a file larger than 60 bytes, so the cut really keeps only
  // part of it.
  const std::string png32 =
      fixtures::png(32, 32, [](int x, int y) { return 0xFF000000u | (x * 8u << 8) | y * 8u; });
  ASSERT_GT(png32.size(), 60u);
  const std::vector<std::string> files = {
      write_file(box.dir(), "p/cut.png", png32.substr(0, 60)),
      write_file(box.dir(), "p/text.png", "just some words, no picture\r\n"),
      write_file(box.dir(), "p/empty.png", ""),
  };
  const auto& held = panels->panels().held_icons();
  // Every file is tried in every slot; none may ask the scaling question or change the slot.
  for (int slot = 0; slot < 3; ++slot) {
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      const std::string before = held[slot];
      window.messages.clear();
      window.chosen_files = {file};
      dispatch("动画框2", Event::slot_double_clicked, slot);
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(
          window.messages[0].text,
          "所选文件不是可以识别的图片（PNG、GIF、JPEG 或 BMP），或已经损坏，图标未做任何更改。");
      EXPECT_EQ(window.messages[0].icon, MessageIcon::warning);
      EXPECT_EQ(held[slot], before);
    }
  }
}

// A PNG's CRC over its chunk type and data.
uint32_t png_crc(std::string_view bytes) {
  // Table-driven CRC-32 with the reflected polynomial PNG uses: the table holds the CRC of each
  // byte value, the register starts at all ones and is inverted at the end.
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A large file holding a small picture (a private chunk of 40 MiB after the header, as a photo's
// metadata may be) is scaled like any other: the file's size is not what bounds a picture.
TEST_F(AddPanelTest, APictureInAFileOfFortyMegabytesIsScaled) {
  start_with({});
  shell->hooks().open_add_panel({});
  const std::string png64 = fixtures::solid_png(64, 64, 0xFF00FF00u);
  // The chunk string is its four-letter type followed by 40 << 20 = 41943040 bytes of data; the
  // lowercase first and second letters mark it ancillary and private, so decoders may skip it.
  std::string chunk = "prVt" + std::string(std::size_t{40} << 20, 'x');
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The first 33 bytes are the 8-byte signature and the IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC), so the big chunk follows the header; its length counts data only, hence the size minus
  // the 4 type bytes, while its CRC covers type and data.
  const std::string big = png64.substr(0, 33) + be32(static_cast<uint32_t>(chunk.size() - 4)) +
                          chunk + be32(png_crc(chunk)) + png64.substr(33);
  window.chosen_files = {write_file(box.dir(), "p/big.png", big)};
  window.answers = {MessageAnswer::yes};
  dispatch("动画框2", Event::slot_double_clicked, 2);
  ASSERT_EQ(window.message_texts(),
            std::vector<std::string>{
                "您选择的图片尺寸不是48*48，程序将会自动缩放，但可能会模糊，是否继续？"});
  // The slot equals the plain 64-pixel picture scaled to 48, so the large chunk changed nothing in
  // the result.
  const std::string& held = panels->panels().held_icons()[2];
  EXPECT_EQ(held, imaging::scale_image(png64, 48, 48));
}

TEST_F(AddPanelTest, TheComboSwitchesTheCategoryTheToolGoesTo) {
  start_with({sample_tool("甲")});
  shell->hooks().open_add_panel(write_file(box.dir(), "b.exe", "x"));
  // Setting the index alone switches nothing; the item_selected event opens the category the save
  // then writes to.
  window.set_current_index("组合框1", 1);
  dispatch("组合框1", Event::item_selected, 1);
  EXPECT_EQ(open_category(), "主板工具");
  click("保存修改按钮1");
  // 主板工具 held one tool before and now two; CPU工具 keeps its one.
  EXPECT_EQ(tools("主板工具").size(), 2u);
  EXPECT_EQ(tools("CPU工具").size(), 1u);
  EXPECT_EQ(window.column("超级列表框1", 0), (std::vector<std::string>{"主板", "b"}));
  EXPECT_EQ(window.selected_row("超级列表框1"), 1);
}

TEST_F(AddPanelTest, CancelAndCloseWriteNothing) {
  start_with({sample_tool("甲")});
  // Both buttons close the panel, re-enable all four menus, write nothing and ask nothing.
  for (const char* button : {"取消按钮_查看修改3", "关闭按钮_查看修改1"}) {
    shell->hooks().open_add_panel(write_file(box.dir(), "c.exe", "x"));
    click(button);
    EXPECT_FALSE(window.visible("外形框1")) << button;
    for (const char* menu : {"添加工具", "分类", "编辑", "帮助"})
      EXPECT_TRUE(window.menu_enabled(menu)) << menu;
  }
  EXPECT_EQ(tools().size(), 1u);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(AddPanelTest, HelpTextHasElevenLines) {
  start_with({});
  // Both help buttons must show one and the same text.
  click("取消按钮_查看修改2");
  click("取消按钮_查看修改1");
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[0].text, window.messages[1].text);
  EXPECT_EQ(window.messages[0].icon, MessageIcon::none);
  std::vector<std::string> lines;
  std::string t = window.messages[0].text;
  // Splits on CRLF: each line found is pushed and erased with its separator, and what is left
  // after the last CRLF becomes the final line.
  for (size_t at; (at = t.find("\r\n")) != std::string::npos; t.erase(0, at + 2))
    lines.push_back(t.substr(0, at));
  lines.push_back(t);
  // Three sections of three lines each, separated by the blank lines at 3 and 7.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "关于工具名：");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "关于图标：");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "关于路径/目录：");
  EXPECT_TRUE(lines[10].ends_with("错误的目录可能会导致工具运行不正常。"));
}

}  // namespace
}  // namespace app_test

// The Win32 window's boxes, file dialogs and paths, under Wine with a display: a shortcut
// picked in the real file dialog, dropped paths in another case than the folder's, the file
// dialog's filters, the fatal box, and a box nobody answers named by the watchdog.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <string>

#include "fixtures.h"
#include "platform/gbk.h"
#include "storage/database.h"
#include "win32/dialogs.h"
#include "win32/fatal.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

// Not run with the others: its own ctest entry runs it with a short limit and expects the
// watchdog to name it and the box it waits on.
TEST_F(WindowTest, DISABLED_AHangIsNamedWithTheWindowsItLeftUp) {
  choose_menu_item("查看帮助");
}

TEST_F(WindowTest, APickedShortcutStandsForItsTarget) {
  const std::string exe =
      write_file("Tools\\目标工具.exe",
                 fixtures::pe_file({{1, {{48, 48, 32, fixtures::solid_png(48, 48, 0xFF3366CC)}}}}));
  const std::wstring target = win32::wide_of_utf8(exe);
  fixtures::Lnk link;
  link.local_base = platform::gbk_literal(exe);
  link.local_base_unicode = std::u16string(target.begin(), target.end());
  link.arguments = u"-x";
  const std::string lnk = write_file("快捷方式.lnk", fixtures::lnk_file(link));
  BoxAnswers boxes;
  boxes.answer(Answer::ok);  // the hint of 添加工具
  choose_menu_item("添加工具");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  boxes.choose(lnk);
  click(names::kAddBrowse);
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[1].caption), "打开");
  EXPECT_EQ(utf8_of(names::kAddName), "目标工具");
  EXPECT_EQ(utf8_of(names::kAddPath), "岚澄工具箱目录\\Tools\\目标工具.exe");
  EXPECT_EQ(window().animation_box(names::kAddSlots)->slot_size(2).cx, 48);
}

// Started as Z:\TMP\... in another case than the folder's: a file dropped from inside the
// toolbox still gets the token, and an upper-case .LNK is still a shortcut.
TEST_F(WindowTest, PathsCompareIgnoringCaseAsWindowsDoes) {
  std::string upper = box.dir();
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  ASSERT_FALSE(start(app::ShellOptions{upper, box.dir()}).has_value());
  const std::string exe = write_file("Tools\\小写.exe", "x");
  drop({exe});
  EXPECT_EQ(utf8_of(names::kAddPath), "岚澄工具箱目录\\Tools\\小写.exe");
  fixtures::Lnk link;
  link.local_base = platform::gbk_literal(exe);
  const std::wstring target = win32::wide_of_utf8(exe);
  link.local_base_unicode = std::u16string(target.begin(), target.end());
  drop({write_file("UPPER.LNK", fixtures::lnk_file(link))});
  EXPECT_EQ(utf8_of(names::kAddName), "UPPER");
  EXPECT_EQ(utf8_of(names::kAddPath), "岚澄工具箱目录\\Tools\\小写.exe");
}

// A fatal misuse shows the "错误" box with the report, then ends the process with -1.
TEST(FatalReportDeathTest, ShowsTheErrorBoxThenExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BoxAnswers boxes(BoxAnswers::kReportToStderr);
        win32::install_fatal_handler();
        storage::Database db;
        db.read_field("no table");
      },
      ::testing::ExitedWithCode(-1), "\\[错误\\|运行时出错!");
}

TEST(WindowDialogs, HostFiltersBecomeTheDialogsPairs) {
  using win32::open_dialog_filter;
  // The tool-file dialog's empty filter names every file in its file-type box.
  EXPECT_EQ(open_dialog_filter(""), std::wstring(L"所有文件 (*.*)\0*.*\0\0", 16));
  EXPECT_EQ(open_dialog_filter("PNG图片|*.png"), std::wstring(L"PNG图片\0*.png\0\0", 13));
  EXPECT_EQ(open_dialog_filter("PNG|*.png|GIF|*.gif"),
            std::wstring(L"PNG\0*.png\0GIF\0*.gif\0\0", 21));
  // A description without its pattern shows every file rather than nothing.
  EXPECT_EQ(open_dialog_filter("全部"), std::wstring(L"全部\0*.*\0\0", 8));
}

// The file dialog's file types are the pairs view::file_types reads from the host's filter,
// converted from GBK first: a character whose second byte is a '|' stays whole.
TEST_F(WindowTest, TheFileDialogShowsTheRulesPairs) {
  const struct {
    std::string filter;
    std::vector<std::string> types;
  } cases[] = {
      {"", {"所有文件 (*.*)"}},
      {app_test::gbk("膢图片|*.png; *.gif|全部"), {"膢图片", "全部"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    BoxAnswers boxes;
    std::vector<std::string> types;
    boxes.while_up = [&](HWND dialog) {
      HWND combo = dialog ? GetDlgItem(dialog, 0x470) : nullptr;  // the file-type box
      if (!combo || !types.empty()) return;
      const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 256)
          SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        types.push_back(win32::utf8_of_wide(text));
      }
    };
    manager->port().set_dialog_filter(names::kViewDialog, c.filter);
    EXPECT_EQ(manager->port().choose_open_file(names::kViewDialog), std::nullopt);
    EXPECT_EQ(types, c.types);
  }
  manager->port().set_dialog_filter(names::kViewDialog, "");
}

}  // namespace

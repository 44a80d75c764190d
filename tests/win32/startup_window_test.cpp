// The Win32 window's start-up, under Wine with a display: outside a toolbox folder the program
// says so and ends; a second toolmgr.exe in the same folder brings the first window back.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "win32/dialogs.h"
#include "win32/single_instance.h"
#include "win_start_process.h"
#include "window_test_base.h"

namespace {

using namespace win32_test;

// A second toolmgr.exe in the same folder (in any case) brings the first window back and
// ends; another folder is another claim.
TEST_F(WindowTest, ASecondStartInTheSameFolderBringsTheFirstWindowBack) {
  const std::string program = test_process::beside_test_program(TOOLMGR_FROM_TEST);
  // The folder as the program finds its own: a full path without "..".
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(win32::wide_of_utf8(program).c_str(), MAX_PATH, full, nullptr);
  std::wstring wide_folder = full;
  wide_folder.resize(wide_folder.find_last_of(L'\\'));
  std::string folder = win32::utf8_of_wide(wide_folder);
  win32::SingleInstance first(folder);
  ASSERT_TRUE(first.first());
  CharUpperBuffA(folder.data(), static_cast<DWORD>(folder.size()));
  EXPECT_FALSE(win32::SingleInstance(folder).first());
  EXPECT_TRUE(win32::SingleInstance(box.dir()).first());
  // The same folder spelt another way (here the long-path form; a substituted drive or a
  // share's path in use) is the same folder.
  EXPECT_FALSE(win32::SingleInstance(win32::utf8_of_wide(L"\\\\?\\" + wide_folder)).first());

  first.publish(window().handle());
  ShowWindow(window().handle(), SW_MINIMIZE);
  pump();
  ASSERT_TRUE(IsIconic(window().handle()));
  // The second start ends at once, without a window (or a box) of its own.
  // The window goes on answering while the second one runs, as it would.
  auto start_second = [&] {
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + win32::wide_of_utf8(program) + L"\"";
    if (!test_process::start_process(nullptr, command, FALSE, 0, &startup, &process))
      return DWORD{999};
    const DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) !=
               WAIT_OBJECT_0 &&
           GetTickCount() - start < 30000)
      pump();
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &status);
    if (status == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
  };
  EXPECT_EQ(start_second(), 0u);
  pump();
  EXPECT_FALSE(IsIconic(window().handle()));

  // With a box up, the box comes to the front: the window under it takes no input.
  BoxAnswers boxes;
  HWND box_up = nullptr, in_front = nullptr;
  boxes.while_up = [&](HWND) {
    if (box_up) return;
    box_up = win32::shown_dialog(GetCurrentThreadId());
    SetForegroundWindow(window().handle());
    EXPECT_EQ(start_second(), 0u);
    // Activation from another process reaches this thread as a message: let it arrive.
    for (int round = 0; round < 100 && GetForegroundWindow() != box_up; ++round) pump();
    in_front = GetForegroundWindow();
  };
  choose_menu_item("查看帮助");
  ASSERT_NE(box_up, nullptr);
  EXPECT_EQ(in_front, box_up);
}

TEST_F(WindowStart, OutsideAToolboxFolderTheProgramSaysSoAndEnds) {
  const std::string empty = app_test::make_temp_folder("toolmgr-empty-");
  BoxAnswers boxes;
  EXPECT_EQ(start(app::ShellOptions{empty, empty}), std::optional<int>(0));
  manager.reset();
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].text), "本工具需放到岚澄工具箱运行目录才能运行。");
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].caption), "信息：");
  EXPECT_EQ(boxes.seen()[0].buttons, (std::vector<std::wstring>{L"确定"}));
  std::filesystem::remove_all(app_test::fs_path(empty));
}

}  // namespace

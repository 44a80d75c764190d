// The base of the Win32 window's tests, with the same shape as the Qt window's
// (tests/ui/window_test_base.h): the real window under Wine with a display, started on a toolbox
// folder in a temporary directory through win32::Manager (app::Assembly, as the program starts
// it) and driven through window messages as a user's clicks, keys and drops would send them; a
// menu item chosen and a control clicked by name (a name the layout or the menus lack fails the
// test and says so); paths dropped as the shell drops them; and the boxes that come up answered
// from a script given before the action (box_answers.h). Every case has a watchdog. The
// fixtures of the topic files are below.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box_answers.h"
#include "case_watchdog.h"
#include "shell_options.h"
#include "storage/database.h"
#include "toolbox_fixture.h"
#include "view/layout.h"
#include "view/names.h"
#include "win32/manager.h"
#include "win32/screenshot.h"
#include "win32/text.h"

namespace win32_test {

using app_test::sample_tool;
using app_test::Toolbox;
using Answer = view::MessageAnswer;
namespace names = view::names;

// The top-level windows of this process with their texts, read without sending them a
// message (their thread may be the one that hangs).
inline std::string describe_windows() {
  std::string out = "windows of the program:\n";
  auto text_of = [](HWND w) {
    wchar_t text[256] = {};
    InternalGetWindowText(w, text, 256);
    return win32::utf8_of_wide(text);
  };
  auto line = [&](HWND w, const char* indent) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return std::string(indent) + win32::utf8_of_wide(cls) + " \"" + text_of(w) + "\"" +
           (IsWindowVisible(w) ? "" : " (hidden)") + "\n";
  };
  struct Walk {
    std::string* out;
    decltype(line)* line;
  } walk{&out, &line};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* walk = reinterpret_cast<Walk*>(p);
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process != GetCurrentProcessId()) return TRUE;
        *walk->out += (*walk->line)(w, "  ");
        // A box's texts and buttons say what it waits for (the shown controls alone).
        if (IsWindowVisible(w))
          EnumChildWindows(
              w,
              [](HWND child, LPARAM p) -> BOOL {
                auto* walk = reinterpret_cast<Walk*>(p);
                wchar_t text[2] = {};
                if (IsWindowVisible(child) && InternalGetWindowText(child, text, 2) > 0)
                  *walk->out += (*walk->line)(child, "    ");
                return TRUE;
              },
              p);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  return out;
}

class WindowTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // A case that hangs (a box nobody answers, a loop that never ends) ends the program
    // within the minute with its name and the windows it left up; ctest runs every case as
    // an entry of its own, so the others still run.
    watchdog = std::make_unique<test_support::CaseWatchdog>(
        test_support::CaseWatchdog::limit(45), describe_windows,
        [](int code) { TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code)); });
  }
  void TearDown() override {
    manager.reset();
    watchdog.reset();
  }

  // The whole manager as the program puts it together, on `options` (by default the toolbox
  // folder `box`), and started: the exit code when start-up ends the program; else nothing,
  // and the window is shown at the centre of its screen. Again, it starts anew.
  std::optional<int> start(std::optional<app::ShellOptions> options = std::nullopt) {
    manager.reset();
    manager = std::make_unique<win32::Manager>(
        options ? *options : app_test::settled_options(box.dir(), box.dir()));
    if (std::optional<int> code = manager->start()) return code;
    if (!manager->port().close_requested()) manager->window().show_centred();
    pump();
    return std::nullopt;
  }
  win32::MainWindow& window() { return manager->window(); }
  app::Shell& shell() { return manager->shell(); }

  // A control by its layout name.
  HWND control(std::string_view name) {
    if (!view::find_control(name)) {
      ADD_FAILURE() << "the layout has no control named " << name;
      return nullptr;
    }
    HWND w = window().control(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Runs what the window has to do now, as its loop would.
  void pump() {
    for (int round = 0; round < 5; ++round) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) window().dispatch(m);
      Sleep(10);
    }
  }
  std::wstring text_of(std::string_view name) { return win32::window_text(control(name)); }
  std::string utf8_of(std::string_view name) { return win32::utf8_of_wide(text_of(name)); }
  void set_text(std::string_view name, const std::string& utf8) {
    SendMessageW(control(name), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(win32::wide_of_utf8(utf8).c_str()));
  }
  // The user clicking the button with this layout name.
  void click(std::string_view button) {
    HWND w = control(button);
    if (!w) return;
    SendMessageW(w, BM_CLICK, 0, 0);
    pump();
  }
  // The user choosing the menu item with this name ("移动到/主板工具" in a submenu).
  void choose_menu_item(std::string_view caption) {
    const UINT id = window().menu_bar().item_id(caption);
    if (id == 0) {
      ADD_FAILURE() << "the menus have no item named " << caption;
      return;
    }
    SendMessageW(window().handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    pump();
  }
  void press_key(std::string_view on, WPARAM key) {
    MSG m{control(on), WM_KEYDOWN, key, 1, GetTickCount(), {}};
    window().dispatch(m);
    pump();
  }
  // Keys pressed together on the keyboard, then let go: the window sees them with their key
  // state, where the keyboard focus is.
  void type(std::initializer_list<WORD> keys) {
    std::vector<INPUT> input;
    for (WORD k : keys) input.push_back({.type = INPUT_KEYBOARD, .ki = {.wVk = k}});
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
      input.push_back({.type = INPUT_KEYBOARD, .ki = {.wVk = *k, .dwFlags = KEYEVENTF_KEYUP}});
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
    pump();
  }
  // That row alone, as a click selects it: the list takes several rows at once.
  void select_row(int row) {
    HWND list = control(names::kToolList);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  std::vector<std::string> names_in_list() {
    HWND list = control(names::kToolList);
    std::vector<std::string> out;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
      wchar_t cell[256] = {};
      ListView_GetItemText(list, row, 0, cell, 256);
      out.push_back(win32::utf8_of_wide(cell));
    }
    return out;
  }
  bool shown(std::string_view name) {
    return (GetWindowLongW(control(name), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  // Drops files on the window as the shell does: a DROPFILES block in global memory.
  void drop(const std::vector<std::string>& paths, bool pumped = true) {
    std::wstring list;
    for (const std::string& p : paths) list += win32::wide_of_utf8(p) + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    memcpy(files + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    PostMessageW(window().handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    if (pumped) pump();
  }
  // The window's keyboard: the layout name of the control that has it.
  std::string focused() {
    for (HWND w = GetFocus(); w; w = GetParent(w))
      if (const view::Control* c = window().entry_of(w)) return std::string(c->name);
    return {};
  }
  // Keys typed with the window in front.
  void activate() {
    SetForegroundWindow(window().handle());
    SetActiveWindow(window().handle());
    pump();
  }
  // Writes a file below the toolbox folder (its folders made as needed): its native path.
  std::string write_file(const std::string& relative, const std::string& bytes = "x") {
    const std::string path = box.dir() + "\\" + relative;
    std::filesystem::create_directories(app_test::fs_path(path).parent_path());
    std::ofstream(app_test::fs_path(path), std::ios::binary) << bytes;
    return path;
  }
  // A picture of the window as it draws itself now, saved under `name` in the folder
  // $TOOLMGR_WINDOW_SCREENSHOTS when it is set.
  void save_picture(const char* name) {
    const char* dir = getenv("TOOLMGR_WINDOW_SCREENSHOTS");
    if (!dir || !*dir) return;
    RedrawWindow(window().handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    pump();
    // A Linux folder, as the scripts name it, is on Wine's drive Z:.
    const std::string folder = dir[0] == '/' ? "Z:" + std::string(dir) : std::string(dir);
    EXPECT_TRUE(win32::save_window_picture(window().handle(), folder + "\\" + name));
  }

  // The host, another program, writing the tables directly as it does: in place.
  void host_writes(const char* base, int record, const char* field, const char* text) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.go_to_record(record));
    ASSERT_TRUE(host.write_field(app_test::gbk(field), storage::Value::text(app_test::gbk(text))));
  }
  void host_appends(const char* base, const char* name) {
    storage::Database host;
    ASSERT_TRUE(host.open_table(box.table(base), "kestrova907"));
    ASSERT_TRUE(host.append_record());
    ASSERT_TRUE(
        host.write_field(app_test::gbk("工具名"), storage::Value::text(app_test::gbk(name))));
  }
  int selected_row() { return ListView_GetNextItem(control(names::kToolList), -1, LVNI_SELECTED); }

  std::unique_ptr<test_support::CaseWatchdog> watchdog;
  Toolbox box;
  std::unique_ptr<win32::Manager> manager;
};

// ----- the fixtures of the topic files

// Started on CPU工具 with 甲 and 旧工具 (neither program is there) and 主板工具 with 主板甲.
class WindowTest : public WindowTestBase {
 protected:
  void SetUp() override {
    WindowTestBase::SetUp();
    box.create("CPU工具", {sample_tool("甲"), sample_tool("旧工具")});
    box.create("主板工具", {sample_tool("主板甲")});
    ASSERT_FALSE(start().has_value());
  }
};

// The window's texts, started on an empty CPU工具.
class WindowText : public WindowTestBase {};

// Start-up itself: each case starts the manager as it needs.
class WindowStart : public WindowTestBase {};

}  // namespace win32_test

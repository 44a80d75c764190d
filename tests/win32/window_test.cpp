// The Win32 window under Wine with a display: built from the layout, then a whole session
// driven through window messages as a user's clicks, keys and drops would send them, with
// the message boxes answered by the test and the tables checked afterwards with edb.exe.
// Pictures of the main window and the add panel go to $TOOLMGR_WINDOW_SCREENSHOTS when set.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "case_watchdog.h"
#include "child_process.h"
#include "fixtures.h"
#include "imaging/imaging.h"
#include "platform/gbk.h"
#include "slot_cases.h"
#include "storage/database.h"
#include "toolbox_fixture.h"
#include "view/access.h"
#include "view/layout.h"
#include "view/names.h"
#include "win32/accessible.h"
#include "win32/dialogs.h"
#include "win32/dpi.h"
#include "win32/fatal.h"
#include "win32/fonts.h"
#include "win32/manager.h"
#include "win32/screenshot.h"
#include "win32/single_instance.h"
#include "win32/text.h"
#include "win32/tool_list.h"
#include "win_start_process.h"

namespace {

using app_test::sample_tool;
using app_test::Toolbox;
namespace names = view::names;

// ----- message boxes answered by the test

// While it lives, every message box of this thread is read and answered with the next
// scripted answer (OK, or the first button, when none is left). A thread timer does it: the
// box's own loop runs the timer. `while_up` may run the window's messages, the timer's among
// them: a box is answered once, and never from inside its own answering (that recursion
// overflowed the stack under Wine).
class BoxAnswers {
 public:
  struct Seen {
    std::wstring caption, text;
    std::vector<std::wstring> buttons;
    std::wstring default_button;  // the one Enter presses
  };
  static constexpr bool kReportToStderr = true;
  // `report`: each box's caption and text also go to standard error, for a test that sees
  // only what a process printed.
  explicit BoxAnswers(bool report = false) : report_(report) {
    current = this;
    timer_ = SetTimer(nullptr, 0, 40, on_timer);
  }
  ~BoxAnswers() {
    KillTimer(nullptr, timer_);
    current = nullptr;
  }
  void answer(int id) { answers_.push_back(id); }
  // Runs while each message box is up, before it is answered.
  std::function<void()> while_up;
  // The next file dialog chooses this file (a native path).
  void choose(const std::string& file) { files_.push_back(file); }
  const std::vector<Seen>& seen() const { return seen_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Seen& s : seen_) out.push_back(win32::utf8_of_wide(s.text));
    return out;
  }

 private:
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (!current || current->answering_) return;
    current->answering_ = true;
    EnumThreadWindows(GetCurrentThreadId(), on_window, 0);
    current->answering_ = false;
  }
  static BOOL CALLBACK on_window(HWND w, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring_view(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
    // Answered already: its answer is on its way through the box's loop (a box that has
    // not taken it after a second is answered again).
    if (w == current->answered_ && GetTickCount() - current->answered_at_ < 1000) return TRUE;
    current->answered_ = w;
    current->answered_at_ = GetTickCount();
    current->read_and_answer(w);
    return FALSE;
  }
  static BOOL CALLBACK collect(HWND child, LPARAM into) {
    auto* seen = reinterpret_cast<Seen*>(into);
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    const std::wstring text = win32::window_text(child);
    if (std::wstring_view(cls) == L"Static" || std::wstring_view(cls) == L"STATIC") {
      if (!text.empty()) seen->text += text;
    } else if (std::wstring_view(cls) == L"Button" || std::wstring_view(cls) == L"BUTTON") {
      if (IsWindowVisible(child)) seen->buttons.push_back(text);
      if ((GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
        seen->default_button = text;
    }
    return TRUE;
  }
  void read_and_answer(HWND box) {
    if (while_up) while_up();
    // A file dialog: its file name box (the combo box of the Explorer-style dialog, or the
    // edit box of the old one) takes the chosen file.
    if (HWND name = GetDlgItem(box, 0x47C) ? GetDlgItem(box, 0x47C) : GetDlgItem(box, 0x480)) {
      seen_.push_back({win32::window_text(box), L"", {}});
      if (files_.empty()) {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      SetWindowTextW(name, win32::wide_of_utf8(files_.front()).c_str());
      files_.pop_front();
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
      return;
    }
    Seen seen;
    seen.caption = win32::window_text(box);
    EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&seen));
    seen_.push_back(seen);
    if (report_)
      fprintf(stderr, "[%s|%s]", win32::utf8_of_wide(seen.caption).c_str(),
              win32::utf8_of_wide(seen.text).c_str());
    int id = IDOK;
    if (!answers_.empty()) {
      id = answers_.front();
      answers_.pop_front();
    }
    if (!GetDlgItem(box, id)) id = GetDlgItem(box, IDOK) ? IDOK : IDNO;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
  }

  static inline BoxAnswers* current = nullptr;
  bool report_ = false;
  bool answering_ = false;
  HWND answered_ = nullptr;
  DWORD answered_at_ = 0;
  UINT_PTR timer_ = 0;
  std::deque<int> answers_;
  std::deque<std::string> files_;
  std::vector<Seen> seen_;
};

// ----- the window as a user's messages reach it

// The top-level windows of this process with their texts, read without sending them a
// message (their thread may be the one that hangs).
std::string describe_windows() {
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

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A case that hangs (a box nobody answers, a loop that never ends) ends the program
    // within the minute with its name and the windows it left up; ctest runs every case as
    // an entry of its own, so the others still run.
    watchdog = std::make_unique<test_support::CaseWatchdog>(
        test_support::CaseWatchdog::limit(45), describe_windows,
        [](int code) { TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code)); });
    app_test::Tool plain = sample_tool("旧工具");
    box.create("CPU工具", {sample_tool("甲"), plain});
    box.create("主板工具", {sample_tool("主板甲")});
    manager = std::make_unique<win32::Manager>(app::ShellOptions{box.dir(), box.dir()});
    ASSERT_FALSE(manager->start().has_value());
    manager->window().show_centred();
    pump();
  }
  void TearDown() override {
    manager.reset();
    watchdog.reset();
  }

  win32::MainWindow& window() { return manager->window(); }
  HWND control(std::string_view name) {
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
  void click(std::string_view button) {
    SendMessageW(control(button), BM_CLICK, 0, 0);
    pump();
  }
  void choose_menu_item(std::string_view caption) {
    const UINT id = window().menu_bar().item_id(caption);
    ASSERT_NE(id, 0u) << caption;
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
  void select_row(int row) {
    HWND list = control(names::kToolList);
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
  std::string write_file(const std::string& relative, const std::string& bytes) {
    const std::string path = box.dir() + "\\" + relative;
    std::filesystem::create_directories(app_test::fs_path(path).parent_path());
    std::ofstream(app_test::fs_path(path), std::ios::binary) << bytes;
    return path;
  }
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

// Not run with the others: its own ctest entry runs it with a short limit and expects the
// watchdog to name it and the box it waits on.
TEST_F(WindowTest, DISABLED_AHangIsNamedWithTheWindowsItLeftUp) {
  choose_menu_item("查看帮助");
}

TEST_F(WindowTest, OpensAsTheLayoutDrawsIt) {
  HWND w = window().handle();
  // The layout's caption and the open category.
  EXPECT_EQ(win32::utf8_of_wide(win32::window_text(w)), "岚澄工具箱工具管理器 - CPU工具");
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 1018);
  EXPECT_EQ(client.bottom, 450);
  EXPECT_NE(GetMenu(w), nullptr);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  HWND list = control(names::kToolList);
  wchar_t icon_cell[32] = {};
  ListView_GetItemText(list, 0, 4, icon_cell, 32);
  EXPECT_EQ(win32::utf8_of_wide(icon_cell), "双击查看");

  // Every control with a window stands where the layout puts it, in its parent (start-up
  // moves the two holders, below).
  for (const view::Control& c : view::controls()) {
    HWND h = window().control(c.name);
    if (!h || c.name == names::kEditorOverlay || c.name == names::kNoticeHolder) continue;
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    const int height = c.kind == view::Kind::combo ? r.top + c.height : r.bottom;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right - r.left}),
              (std::vector<int>{c.left, c.top, c.width}))
        << c.name;
    if (c.kind != view::Kind::combo) {
      EXPECT_EQ(height - r.top, c.height) << c.name;
    }
    EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0, c.visible) << c.name;
    if (c.kind == view::Kind::edit) {
      EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0, c.read_only) << c.name;
    }
  }
  EXPECT_TRUE(view::find_control(names::kRenamePreview)->read_only);
  // Start-up moved both holders to the origin, still hidden.
  RECT overlay{};
  GetWindowRect(control(names::kEditorOverlay), &overlay);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&overlay), 2);
  EXPECT_EQ(overlay.left, 0);
  EXPECT_EQ(overlay.top, 0);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  // Menus with the keys shown after a tab.
  wchar_t item[64] = {};
  GetMenuStringW(GetMenu(w), window().menu_bar().item_id("添加工具"), item, 64, MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "添加工具\tCtrl+N");
  // The notice counts down from 10 every second.
  EXPECT_EQ(manager->port().timer_interval(names::kNoticeTimer), 1000);
  save_picture("windows-main-window.png");
}

TEST_F(WindowTest, AddChangeRenameMoveAndDeleteATool) {
  const std::string exe =
      write_file("Tools\\新工具.exe",
                 fixtures::pe_file({{1,
                                     {{48, 48, 32, fixtures::solid_png(48, 48, 0xFF3366CC)},
                                      {32, 32, 32, fixtures::solid_png(32, 32, 0xFFCC3366)}}}}));
  BoxAnswers boxes;

  // A dropped executable opens the add panel, filled from the file.
  drop({exe});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kAddPage);
  EXPECT_EQ(utf8_of(names::kAddName), "新工具");
  EXPECT_EQ(utf8_of(names::kAddPath), "岚澄工具箱目录\\Tools\\新工具.exe");
  EXPECT_EQ(utf8_of(names::kAddDirectory), "岚澄工具箱目录\\Tools\\");
  win32::AnimationBox* slots = window().animation_box(names::kAddSlots);
  ASSERT_NE(slots, nullptr);
  ASSERT_EQ(slots->slot_count(), 3);
  for (int slot = 0; slot < 3; ++slot) {
    const int size = slot == 0 ? 32 : slot == 1 ? 40 : 48;
    EXPECT_EQ(slots->slot_size(slot).cx, size) << slot;
    EXPECT_EQ(slots->slot_size(slot).cy, size) << slot;
  }
  EXPECT_FALSE(window().menu_bar().menu_enabled("编辑"));
  save_picture("windows-add-panel.png");
  set_text(names::kAddDescription, "拖进来的工具");
  boxes.answer(IDOK);
  click(names::kAddConfirm);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"成功加入~"}));
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_TRUE(window().menu_bar().menu_enabled("编辑"));
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "新工具"}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 2);
  std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[2].description, "拖进来的工具");
  EXPECT_EQ(tools[2].path, "岚澄工具箱目录\\Tools\\新工具.exe");
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon32), (imaging::ImageSize{32, 32}));
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon40), (imaging::ImageSize{40, 40}));
  EXPECT_EQ(imaging::read_image_size_from_bytes(tools[2].icon48), (imaging::ImageSize{48, 48}));

  // 修改 on the selected row: the view panel, then a changed description saved.
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kViewPage);
  EXPECT_EQ(utf8_of(names::kViewName), "新工具");
  set_text(names::kViewDescription, "改过的说明");
  click(names::kViewSave);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(box.read("CPU工具")[2].description, "改过的说明");

  // A double-click on the view panel's title opens the rename panel; typing previews.
  select_row(2);
  choose_menu_item("修改");
  SendMessageW(control(names::kViewTitle), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kRenamePage);
  set_text(names::kRenameText, "新的/换行/名字");
  EXPECT_EQ(utf8_of(names::kRenamePreview), "新的\r\n名字");
  click(names::kRenameSave);
  EXPECT_EQ(box.read("CPU工具")[2].display_name, "新的/换行/名字");

  // Escape closes the open panel as its 取消 does.
  select_row(2);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  press_key(names::kViewName, VK_ESCAPE);
  EXPECT_FALSE(shown(names::kEditorOverlay));

  // 上移 through the menu, then the Delete key with its question answered yes.
  select_row(2);
  choose_menu_item("上移");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "新工具", "旧工具"}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 1);
  boxes.answer(IDYES);
  press_key(names::kToolList, VK_DELETE);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[1].buttons, (std::vector<std::wstring>{L"是(&Y)", L"否(&N)"}));
  EXPECT_EQ(boxes.texts()[1], "是否确定删除“新工具”？");
  EXPECT_EQ(boxes.seen()[1].default_button, L"否(&N)");

  // The table is sound and holds the two first tools as they were.
  manager.reset();
  const test_process::ProcessResult check =
      test_process::run_process(test_process::beside_test_program(EDB_FROM_TEST),
                                {"check", box.table("CPU工具"), "--password", "kestrova907"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0], sample_tool("甲"));
  EXPECT_EQ(tools[1], sample_tool("旧工具"));
}

// A row dragged from last to first: an insertion line follows the mouse between the rows, and
// the drop moves the tool there in the table, the selection with it; 撤销 takes it back.
TEST_F(WindowTest, ADraggedRowMovesItsTool) {
  HWND list = control(names::kToolList);
  select_row(1);
  NMLISTVIEW begin{{list, 0, LVN_BEGINDRAG}};
  begin.iItem = 1;
  SendMessageW(GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
  RECT first{};
  ASSERT_TRUE(ListView_GetItemRect(list, 0, &first, LVIR_BOUNDS));
  const LPARAM top = MAKELPARAM(first.left + 5, first.top + 1);
  win32::ToolList* tool_list = window().tool_list(list);
  ASSERT_NE(tool_list, nullptr);
  const LPARAM below = MAKELPARAM(first.left + 5, first.bottom + 40);
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, below);
  EXPECT_EQ(tool_list->insert_line(), 2);  // after the last row
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, top);
  EXPECT_EQ(tool_list->insert_line(), 0);
  SendMessageW(list, WM_LBUTTONUP, 0, top);
  pump();
  EXPECT_EQ(tool_list->insert_line(), -1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"旧工具", "甲"}));
  EXPECT_EQ(box.read("CPU工具"),
            (std::vector<app_test::Tool>{sample_tool("旧工具"), sample_tool("甲")}));
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 0);

  choose_menu_item("撤销");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
}

// A row dragged to the list's edge scrolls the rows under it, and the line follows the rows a
// wheel turn scrolls without waiting for the mouse to move.
TEST_F(WindowTest, ADraggedRowScrollsTheListAtItsEdge) {
  std::vector<app_test::Tool> many;
  for (int i = 0; i < 60; ++i) many.push_back(sample_tool("内存" + std::to_string(i)));
  box.create("内存工具", many);
  choose_menu_item("内存工具");
  HWND list = control(names::kToolList);
  ASSERT_EQ(ListView_GetItemCount(list), 60);
  win32::ToolList* tool_list = window().tool_list(list);
  ASSERT_NE(tool_list, nullptr);
  NMLISTVIEW begin{{list, 0, LVN_BEGINDRAG}};
  begin.iItem = 0;
  SendMessageW(GetParent(list), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
  RECT client{};
  GetClientRect(list, &client);
  const int x = client.left + 20;
  // Held at the bottom edge: the rows scroll, the line under the mouse with them.
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, client.bottom - 2));
  const int line_at_edge = tool_list->insert_line();
  for (int i = 0; i < 20 && ListView_GetTopIndex(list) < 3; ++i) pump();
  EXPECT_GE(ListView_GetTopIndex(list), 3);
  EXPECT_GT(tool_list->insert_line(), line_at_edge);
  // Back in the middle it stops.
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (client.top + client.bottom) / 2));
  const int top = ListView_GetTopIndex(list);
  pump();
  pump();
  EXPECT_EQ(ListView_GetTopIndex(list), top);
  // A wheel turn towards the user scrolls down; the line stays under the still mouse.
  const int line = tool_list->insert_line();
  POINT on_screen{x, (client.top + client.bottom) / 2};
  ClientToScreen(list, &on_screen);
  SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, -WHEEL_DELTA),
               MAKELPARAM(on_screen.x, on_screen.y));
  pump();
  const int scrolled = ListView_GetTopIndex(list) - top;
  ASSERT_GT(scrolled, 0);
  EXPECT_EQ(tool_list->insert_line(), line + scrolled);
  // Let go: the dragged first tool lands where the line stood.
  SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, (client.top + client.bottom) / 2));
  pump();
  EXPECT_EQ(box.read("内存工具")[line + scrolled - 1].name, "内存0");
}

// 撤销本次全部修改 through the window's own menu: after a named question answered yes, the
// category is as it was before this run's first change.
TEST_F(WindowTest, UndoingTheRunPutsTheCategoryBack) {
  BoxAnswers boxes;
  const UINT undo_run = window().menu_bar().item_id("撤销本次全部修改");
  const auto greyed = [&] {
    return (GetMenuState(GetMenu(window().handle()), undo_run, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  EXPECT_TRUE(greyed());  // nothing changed yet
  select_row(1);
  boxes.answer(IDYES);
  choose_menu_item("删除");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  EXPECT_FALSE(greyed());
  boxes.answer(IDYES);
  choose_menu_item("撤销本次全部修改");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  ASSERT_EQ(boxes.texts().size(), 2u);
  EXPECT_EQ(boxes.texts()[1].rfind("是否撤销本次运行对“CPU工具”的全部修改", 0), 0u)
      << boxes.texts()[1];
  EXPECT_EQ(boxes.seen()[1].default_button, L"否(&N)");
  EXPECT_EQ(box.read("CPU工具")[1], sample_tool("旧工具"));
}

// The host adds a tool and changes another's 说明 after our delete: taking back the run
// brings the deleted tool back and keeps both.
TEST_F(WindowTest, UndoingTheRunKeepsTheHostsWork) {
  BoxAnswers boxes;
  select_row(1);
  boxes.answer(IDYES);
  choose_menu_item("删除");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  host_appends("CPU工具", "丙");
  host_writes("CPU工具", 1, "说明", "主机改过");
  boxes.answer(IDYES);
  choose_menu_item("撤销本次全部修改");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "丙"}));
  const std::vector<app_test::Tool> tools = box.read("CPU工具");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].description, "主机改过");
  EXPECT_EQ(tools[1], sample_tool("旧工具"));
  EXPECT_EQ(tools[2].name, "丙");
}

// Undo of a move whose tool the host changed in the target category touches neither table
// and says so.
TEST_F(WindowTest, UndoingAMoveTheHostChangedInTheTargetLeavesBothTables) {
  BoxAnswers boxes;
  select_row(1);
  choose_menu_item("移动到/主板工具");
  ASSERT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
  host_writes("主板工具", 2, "说明", "主机改过");
  const auto source = box.read("CPU工具"), target = box.read("主板工具");
  ASSERT_EQ(target.size(), 2u);
  const size_t before = boxes.texts().size();
  choose_menu_item("撤销");
  EXPECT_EQ(box.read("CPU工具"), source);
  EXPECT_EQ(box.read("主板工具"), target);
  ASSERT_EQ(boxes.texts().size(), before + 1);
  EXPECT_EQ(boxes.texts().back(), "“旧工具”已被其他程序修改，无法撤销，未做任何更改。");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲"}));
}

// The selected tool, renamed in place by the host (no record added, the header unchanged),
// shows in the list once the one-second watcher has run, still selected.
TEST_F(WindowTest, TheListFollowsAnInPlaceChangeByTheHost) {
  select_row(1);
  host_writes("CPU工具", 2, "工具名", "旧工具改");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (names_in_list().at(1) != "旧工具改" && std::chrono::steady_clock::now() < until) pump();
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具改"}));
  EXPECT_EQ(selected_row(), 1);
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
  boxes.answer(IDOK);  // the hint of 添加工具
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

// Keys as the keyboard gives them (the key state included): Ctrl+Down and Ctrl+Up move the
// selected tool, Enter opens it, keys in an edit box edit it, Enter there saves.
TEST_F(WindowTest, KeysTypedOnTheKeyboardRunTheirCommands) {
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  select_row(0);
  type({VK_CONTROL, VK_DOWN});
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"旧工具", "甲"}));
  type({VK_CONTROL, VK_UP});
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具"}));
  type({VK_RETURN});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(utf8_of(names::kViewName), "甲");
  // Typing in the panel's last edit box: Delete and Enter edit, nothing is submitted.
  SetFocus(control(names::kViewDirectory));
  SendMessageW(control(names::kViewDirectory), EM_SETSEL, 0, -1);
  type({VK_DELETE});
  type({'X'});
  EXPECT_EQ(utf8_of(names::kViewDirectory), "x");
  EXPECT_EQ(box.read("CPU工具")[0].directory, sample_tool("甲").directory);
  // Enter in an edit box submits the panel.
  type({VK_RETURN});
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(box.read("CPU工具")[0].directory, "x");
}

// Ctrl+N opens the add panel; its category combo box with its list dropped takes Escape and
// Enter itself, and a category chosen there is the list's.
TEST_F(WindowTest, TheDroppedCategoryListTakesItsOwnKeys) {
  BoxAnswers boxes;
  boxes.answer(IDOK);  // the hint of 添加工具
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  type({VK_CONTROL, 'N'});
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_page(names::kEditorPages), names::kAddPage);
  HWND combo = control(names::kCategoryCombo);
  // A dropped list follows the mouse: the cursor stays off it.
  SetCursorPos(0, 0);
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  type({VK_ESCAPE});
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(shown(names::kEditorOverlay));
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  type({VK_DOWN});
  type({VK_RETURN});
  EXPECT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(manager->port().current_index(names::kCategoryCombo), 1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"主板甲"}));
}

TEST_F(WindowTest, CategoryMenuAndComboSwitchTheList) {
  const HWND w = window().handle();
  auto checked = [&](const char* item) {
    const UINT id = window().menu_bar().item_id(item);
    return (GetMenuState(GetMenu(w), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_TRUE(checked("CPU工具"));
  choose_menu_item("主板工具");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"主板甲"}));
  // The open category: its check mark in 分类, its name in the title.
  EXPECT_TRUE(checked("主板工具"));
  EXPECT_FALSE(checked("CPU工具"));
  EXPECT_EQ(win32::utf8_of_wide(win32::window_text(w)), "岚澄工具箱工具管理器 - 主板工具");
  BoxAnswers boxes;
  boxes.answer(IDOK);
  // A category the toolbox lacks: the error box and an empty list.
  choose_menu_item("游戏工具");
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].caption), "错误");
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].text).rfind("打开数据库失败。", 0), 0u);
  EXPECT_TRUE(names_in_list().empty());
  EXPECT_TRUE(checked("游戏工具"));
}

// 编辑, which is also the list's popup, opens the categories from 移动到 and 复制到 with the
// open one greyed, and a row chosen there copies the tool. A row whose program is missing is
// drawn in the warning colour with its tooltip.
TEST_F(WindowTest, TheEditMenusSubmenusAndABrokenRowsColour) {
  const HWND w = window().handle();
  HMENU edit = GetSubMenu(GetMenu(w), 1);
  std::map<std::string, HMENU> submenus;
  for (int i = 0; i < GetMenuItemCount(edit); ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(edit, i, text, 64, MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(edit, i)) submenus[win32::utf8_of_wide(text)] = sub;
  }
  ASSERT_EQ(submenus.size(), 2u);
  for (const auto& [opener, sub] : submenus) {
    ASSERT_TRUE(opener == "移动到" || opener == "复制到") << opener;
    EXPECT_EQ(GetMenuItemCount(sub), 11);
    const UINT open = window().menu_bar().item_id(opener + "/CPU工具");
    const UINT other = window().menu_bar().item_id(opener + "/主板工具");
    EXPECT_NE(GetMenuState(sub, open, MF_BYCOMMAND) & MF_GRAYED, 0u) << opener;
    EXPECT_EQ(GetMenuState(sub, other, MF_BYCOMMAND) & MF_GRAYED, 0u) << opener;
  }
  // A greyed row does nothing even when its command arrives.
  select_row(0);
  choose_menu_item("复制到/CPU工具");
  EXPECT_EQ(box.read("CPU工具").size(), 2u);
  {
    BoxAnswers boxes;
    choose_menu_item("复制到/主板工具");
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"已复制到“主板工具”。"}));
  }
  EXPECT_EQ(box.read("主板工具"),
            (std::vector<app_test::Tool>{sample_tool("主板甲"), sample_tool("甲")}));

  // Both tools' programs are missing until 甲's is there and the list is read again.
  write_file("Tools\\甲.exe", "MZ");
  choose_menu_item("CPU工具");
  HWND list = control(names::kToolList);
  auto text_colour = [&](int row) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)),
                     static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageW(w, WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw)),
              CDRF_NOTIFYITEMDRAW);
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.clrText = CLR_DEFAULT;
    SendMessageW(w, WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  };
  auto tip = [&](int row) {
    wchar_t text[512] = {};
    NMLVGETINFOTIPW info{};
    info.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)),
                static_cast<UINT>(LVN_GETINFOTIPW)};
    info.iItem = row;
    info.pszText = text;
    info.cchTextMax = 512;
    SendMessageW(w, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    return win32::utf8_of_wide(text);
  };
  EXPECT_EQ(text_colour(0), CLR_DEFAULT);
  EXPECT_EQ(tip(0), "");
  EXPECT_EQ(text_colour(1), win32::colour_ref(view::layout_data::kRowWarning));
  EXPECT_EQ(tip(1).rfind("找不到这个工具的程序：岚澄工具箱目录\\Tools\\旧工具.exe", 0), 0u)
      << tip(1);
}

TEST_F(WindowTest, IconSlotsReportLeftDoubleClicksAndRightPresses) {
  std::vector<std::pair<view::Event, int>> events;
  manager->shell().events().bind(names::kViewSlots, view::Event::slot_right_pressed, [&](int slot) {
    events.push_back({view::Event::slot_right_pressed, slot});
  });
  manager->shell().events().bind(names::kViewSlots, view::Event::slot_double_clicked,
                                 [&](int slot) {
                                   events.push_back({view::Event::slot_double_clicked, slot});
                                 });
  HWND slots = control(names::kViewSlots);
  SendMessageW(slots, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 5));    // the 40 px slot
  SendMessageW(slots, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(125, 10));    // the 48 px slot
  SendMessageW(slots, WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(5, 5));     // nothing
  SendMessageW(slots, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 40));  // between slots
  EXPECT_EQ(events,
            (std::vector<std::pair<view::Event, int>>{{view::Event::slot_double_clicked, 1},
                                                      {view::Event::slot_right_pressed, 2}}));
}

TEST_F(WindowTest, AnimatedGifPlaysForGoodAndAStillPictureDoesNot) {
  // Two frames of 100 ms, one pass.
  const std::string gif = fixtures::gif_file(
      4, 4, {0xFF0000, 0x00FF00},
      {{0, 0, 4, 4, [](int, int) { return 0; }}, {0, 0, 4, 4, [](int, int) { return 1; }}});
  win32::AnimationBox* slots = window().animation_box(names::kAddSlots);
  ASSERT_NE(slots, nullptr);
  manager->port().set_slot_picture(names::kAddSlots, 0, gif, true);
  manager->port().set_slot_picture(names::kAddSlots, 1, gif, false);
  manager->port().set_slot_picture(names::kAddSlots, 2, "not a picture", true);
  EXPECT_TRUE(slots->playing(0));
  EXPECT_FALSE(slots->playing(1));
  EXPECT_FALSE(slots->playing(2));
  EXPECT_EQ(slots->slot_size(2).cx, 32);  // shows as empty
  // Frames go round more than once although the file asks for one pass.
  std::set<int> frames;
  const DWORD start = GetTickCount();
  int changes = 0, last = slots->shown_frame(0);
  while (GetTickCount() - start < 2000 && changes < 5) {
    pump();
    if (slots->shown_frame(0) != last) {
      ++changes;
      last = slots->shown_frame(0);
    }
  }
  EXPECT_GE(changes, 5);
  EXPECT_EQ(slots->shown_frame(1), 0);
}

TEST_F(WindowTest, NamesTheLayoutLacksAreCaughtAndDoNothing) {
  manager->port().set_text("不存在的控件", "x");
  manager->port().set_enabled(names::kToolList, true);
  manager->port().set_current_page(names::kToolList, 1);  // a list is no page container
  EXPECT_EQ(manager->port().unknown_names(),
            (std::set<std::string, std::less<>>{"不存在的控件", std::string(names::kToolList)}));
}

// Closing the window on a changed panel asks 保存 / 不保存 / 取消; 取消 keeps it open.
TEST_F(WindowTest, ClosingOnAChangedPanelAsksFirst) {
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  SetWindowTextW(control(names::kViewDescription), L"改过");
  BoxAnswers boxes;
  boxes.answer(IDCANCEL);
  SendMessageW(window().handle(), WM_CLOSE, 0, 0);
  pump();
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], "当前面板中的修改尚未保存，是否保存？");
  EXPECT_EQ(boxes.seen()[0].buttons,
            (std::vector<std::wstring>{L"保存(&S)", L"不保存(&N)", L"取消"}));
  EXPECT_TRUE(IsWindow(window().handle()));
  EXPECT_TRUE(shown(names::kEditorOverlay));
}

// The row the list's keyboard is on is selected, never only outlined: from the start, Enter
// opens it rather than saying that nothing is selected, and so it does again after a box.
TEST_F(WindowTest, TheKeyboardsRowIsSelectedFromTheStart) {
  activate();
  HWND list = control(names::kToolList);
  EXPECT_EQ(focused(), names::kToolList);
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
  BoxAnswers boxes;
  boxes.answer(IDOK);
  type({VK_RETURN});
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(shown(names::kEditorOverlay));
}

TEST_F(WindowTest, AMessageBoxGivesTheKeyboardBackToTheControlThatHadIt) {
  SetForegroundWindow(window().handle());
  SetFocus(control(names::kToolList));
  BoxAnswers boxes;
  boxes.answer(IDOK);
  choose_menu_item("查看帮助");
  ASSERT_EQ(boxes.seen().size(), 1u);
  // The window's keys go on working without a click first.
  EXPECT_EQ(GetFocus(), control(names::kToolList));
}

// ----- the window at 100, 125 and 150 %

// Every control at its layout place scaled to the dpi (edges scaled, so neighbours meet as
// in the layout), fonts, borders, columns and icon slots scaled, the window's icons at the
// dpi's sizes, and no caption cut that fits at 100 %. A change of monitor reaches the window
// as WM_DPICHANGED with the rectangle Windows suggests, which the window takes.
TEST_F(WindowTest, EveryControlStandsAtItsPlaceScaledToTheDpi) {
  HWND w = window().handle();
  // A 48 px icon in the 48 px slot of the view panel, to be seen grown with the scale.
  manager->port().set_slot_picture(names::kViewSlots, 2, fixtures::solid_png(48, 48, 0xFFFF0000),
                                   false);
  auto caption_fits = [&](HWND h) -> bool {
    const std::wstring text = win32::window_text(h);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    RECT need{0, 0, 0, 0}, have{};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    GetClientRect(h, &have);
    return need.right <= have.right && need.bottom <= have.bottom;
  };
  std::set<std::string_view> fit_at_100;
  for (const view::Control& c : view::controls())
    if ((c.kind == view::Kind::label || c.kind == view::Kind::flat_button) &&
        window().control(c.name) && caption_fits(window().control(c.name)))
      fit_at_100.insert(c.name);
  EXPECT_GT(fit_at_100.size(), 20u);

  ASSERT_EQ(window().dpi(), 96);
  for (int dpi : {96, 120, 144}) {
    SCOPED_TRACE(dpi);
    if (dpi != window().dpi()) {
      RECT outer{};
      GetWindowRect(w, &outer);
      const RECT suggested{outer.left + 10, outer.top + 20,
                           outer.left + 10 + win32::scaled(1024, dpi),
                           outer.top + 20 + win32::scaled(500, dpi)};
      SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      pump();
      // The rectangle taken, as far as the screen lets a window grow (this test's X screen is
      // 1280 px wide).
      RECT now{};
      GetWindowRect(w, &now);
      EXPECT_EQ(
          (std::vector<long>{now.left, now.top, now.right - now.left, now.bottom - now.top}),
          (std::vector<long>{
              suggested.left, suggested.top,
              std::min<long>(suggested.right - suggested.left, GetSystemMetrics(SM_CXMAXTRACK)),
              std::min<long>(suggested.bottom - suggested.top, GetSystemMetrics(SM_CYMAXTRACK))}));
    }
    EXPECT_EQ(window().dpi(), dpi);
    for (const view::Control& c : view::controls()) {
      HWND h = window().control(c.name);
      if (!h) continue;
      RECT r{};
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
      // Start-up moved the two holders to the origin.
      const bool moved = c.name == names::kEditorOverlay || c.name == names::kNoticeHolder;
      const RECT expected =
          win32::scaled_rect(moved ? 0 : c.left, moved ? 0 : c.top, c.width, c.height, dpi);
      EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}),
                (std::vector<long>{expected.left, expected.top, expected.right, expected.bottom}))
          << c.name;
      const int pixels = view::font_pixel_height(c.font);
      if (pixels > 0 && c.kind != view::Kind::combo) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -win32::scaled(pixels, dpi)) << c.name;
      }
      if (fit_at_100.count(c.name)) {
        EXPECT_TRUE(caption_fits(h)) << c.name;
      }
      // The edit boxes' border is the layout's line, a pixel wide per 96 dpi.
      if (c.kind == view::Kind::edit) {
        RECT client{};
        GetClientRect(h, &client);
        EXPECT_EQ(client.right, expected.right - expected.left - 2 * win32::line_width(dpi))
            << c.name;
      }
    }
    // The title bar and its × end at the same scaled edge; the path box and its "..." overlap
    // by the layout's one pixel, scaled.
    RECT title{}, close{};
    GetWindowRect(control(names::kViewTitle), &title);
    GetWindowRect(control(names::kViewClose), &close);
    EXPECT_EQ(title.right, close.right);
    // The list's columns end where the layout's end.
    HWND list = control(names::kToolList);
    int left = 0;
    for (int i = 0; i < 5; ++i) {
      const int width = view::list_columns()[i].width;
      EXPECT_EQ(ListView_GetColumnWidth(list, i),
                win32::scaled(left + width, dpi) - win32::scaled(left, dpi));
      left += width;
    }
    // The 48 px slot shows its icon 48 x scale px wide, drawn at that size.
    win32::AnimationBox* slots = window().animation_box(names::kViewSlots);
    const RECT slot = slots->slot_rect(2);
    EXPECT_EQ(slot.left, win32::scaled(122, dpi));
    EXPECT_EQ(slot.right - slot.left, win32::scaled(48, dpi));
    // The window's own icons at the sizes of this dpi.
    for (auto [which, metric] :
         {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
      HICON icon = reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, which, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bitmap{};
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, win32::system_metric(metric, dpi));
      if (info.hbmColor) DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
  }
}

// The layout's colours where the system would draw its own: the edit boxes' border, the
// combo box's flat field with its border and its 34 px; the menus' keys in a column, in
// Chinese where they have a Chinese name.
// A one-line box keeps its text in the middle of its height at every dpi; the room above and
// below is the box's background.
TEST_F(WindowTest, OneLineBoxesCentreTheirText) {
  select_row(0);
  choose_menu_item("修改");
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    RECT suggested{};
    GetWindowRect(window().handle(), &suggested);
    SendMessageW(window().handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    pump();
    HWND edit = control(names::kViewName);
    RECT outer{}, inner{};
    GetWindowRect(edit, &outer);
    GetClientRect(edit, &inner);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    const int above = inner.top - outer.top, below = outer.bottom - inner.bottom;
    ASSERT_GT(outer.bottom - outer.top, metrics.tmHeight + 4);  // room to centre in
    EXPECT_LE(std::abs(above - below), 1);
    EXPECT_LE(inner.bottom - inner.top - metrics.tmHeight, 1);
  }
}

TEST_F(WindowTest, BordersFieldsAndMenuKeysInTheLayoutsColoursAndWords) {
  select_row(0);
  choose_menu_item("修改");
  BoxAnswers boxes;
  drop({write_file("a.exe", "x")});
  auto pixel = [&](std::string_view name, int x, int y) {
    HWND h = control(name);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    HDC dc = GetWindowDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
  };
  // The box with the keyboard shows its border in the focus colour.
  SetFocus(control(names::kAddName));
  EXPECT_EQ(pixel(names::kAddName, 0, 0), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(pixel(names::kAddDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kAddDescription, 5, 23), RGB(0x80, 0x80, 0x80));
  RECT combo{};
  GetWindowRect(control(names::kCategoryCombo), &combo);
  EXPECT_EQ(combo.bottom - combo.top, 34);
  EXPECT_EQ(pixel(names::kCategoryCombo, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kCategoryCombo, 3, 3), RGB(0x2D, 0x2D, 0x2D));
  EXPECT_EQ(pixel(names::kCategoryCombo, 0, 20), RGB(0x80, 0x80, 0x80));

  wchar_t item[64] = {};
  // The menus on the bar with their access keys.
  const char* bar[] = {"分类(&C)", "编辑(&E)", "帮助(&H)"};
  for (int i = 0; i < 3; ++i) {
    GetMenuStringW(GetMenu(window().handle()), i, item, 64, MF_BYPOSITION);
    EXPECT_EQ(win32::utf8_of_wide(item), bar[i]);
  }
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("修改"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "修改\tEnter");
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("删除"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "删除\tDel");
  GetMenuStringW(GetMenu(window().handle()), window().menu_bar().item_id("上移"), item, 64,
                 MF_BYCOMMAND);
  EXPECT_EQ(win32::utf8_of_wide(item), "上移\tCtrl+Up");
}

// An open panel greys every menu on the bar, 帮助 too, and closing it gives them back.
TEST_F(WindowTest, AnOpenPanelGreysEveryMenuOnTheBar) {
  HMENU bar = GetMenu(window().handle());
  auto greyed = [&] {
    std::vector<bool> out;
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
      out.push_back((GetMenuState(bar, i, MF_BYPOSITION) & MF_GRAYED) != 0);
    return out;
  };
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(greyed(), (std::vector<bool>{false, false, false}));
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(greyed(), (std::vector<bool>{true, true, true}));
  click(names::kViewClose);
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(greyed(), (std::vector<bool>{false, false, false}));
}

// The context key and Shift+F10 open the list's popup menu at the row with the keyboard, as
// a right click opens it at the mouse; the popup starts with an item, not a separator.
TEST_F(WindowTest, TheContextKeyOpensTheRowsMenuAtTheRow) {
  struct Seen {
    std::vector<RECT> menus;
    bool separator_first = false;
    HMENU edit = nullptr;
  };
  static Seen seen;
  seen = {};
  seen.edit = GetSubMenu(GetMenu(window().handle()), 1);
  const UINT_PTR timer = SetTimer(nullptr, 0, 60, [](HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
          wchar_t cls[16] = {};
          GetClassNameW(w, cls, 16);
          if (std::wstring_view(cls) != L"#32768" || !IsWindowVisible(w)) return TRUE;
          RECT r{};
          GetWindowRect(w, &r);
          seen.menus.push_back(r);
          seen.separator_first = (GetMenuState(seen.edit, 0, MF_BYPOSITION) & MF_SEPARATOR) != 0;
          EndMenu();
          return FALSE;
        },
        0);
  });
  activate();
  HWND list = control(names::kToolList);
  SetFocus(list);
  select_row(1);
  RECT row{LVIR_BOUNDS};
  ListView_GetItemRect(list, 1, &row, LVIR_BOUNDS);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
  type({VK_APPS});
  type({VK_SHIFT, VK_F10});
  KillTimer(nullptr, timer);
  ASSERT_EQ(seen.menus.size(), 2u);
  for (const RECT& menu : seen.menus) {
    EXPECT_NEAR(menu.top, row.bottom, 2);
    EXPECT_GE(menu.left, row.left);
    EXPECT_LT(menu.left, row.left + 40);
  }
  EXPECT_FALSE(seen.separator_first);
  EXPECT_FALSE(shown(names::kEditorOverlay));  // nothing was chosen
}

// ----- the keyboard

// The list has the keyboard from the start; each way of opening a panel puts it in the
// panel's first edit box; Tab then goes round the panel in reading order, Shift+Tab back,
// never onto the list under it; a focused button shows the focus line.
TEST_F(WindowTest, TheKeyboardGoesWhereTheEyeDoes) {
  activate();
  EXPECT_EQ(focused(), names::kToolList);
  type({VK_DOWN});  // from the keyboard's row, selected from the start
  EXPECT_EQ(manager->port().selected_row(names::kToolList), 1);

  BoxAnswers boxes;
  const std::string exe = write_file("Tools\\工具.exe", "x");
  struct Way {
    const char* name;
    std::function<void()> open;
    std::string_view panel;
  };
  const Way ways[] = {
      {"Ctrl+N",
       [&] {
         type({VK_CONTROL, 'N'});
       },
       names::kAddPanel},
      {"drop", [&] { drop({exe}); }, names::kAddPanel},
      {"Enter", [&] { type({VK_RETURN}); }, names::kViewPanel},
      {"double-click",
       [&] {
         NMITEMACTIVATE click{{control(names::kToolList), 0, NM_DBLCLK}};
         click.iItem = 0;
         SendMessageW(GetParent(control(names::kToolList)), WM_NOTIFY, 0,
                      reinterpret_cast<LPARAM>(&click));
         pump();
       },
       names::kViewPanel},
      {"F2",
       [&] {
         type({VK_RETURN});
         type({VK_F2});
       },
       names::kRenamePanel},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    activate();
    SetFocus(control(names::kToolList));
    select_row(0);
    way.open();
    ASSERT_TRUE(shown(names::kEditorOverlay));
    EXPECT_EQ(focused(), view::first_edit(way.panel));
    const std::vector<std::string_view> order = view::tab_order(way.panel);
    const size_t first = std::find(order.begin(), order.end(), focused()) - order.begin();
    for (size_t step = 1; step <= order.size(); ++step) {
      type({VK_TAB});
      EXPECT_EQ(focused(), order[(first + step) % order.size()]);
    }
    type({VK_SHIFT, VK_TAB});
    EXPECT_EQ(focused(), order[(first + order.size() - 1) % order.size()]);
    type({VK_ESCAPE});
    if (shown(names::kEditorOverlay)) type({VK_ESCAPE});
    EXPECT_FALSE(shown(names::kEditorOverlay));
    EXPECT_EQ(focused(), names::kToolList);
  }

  // A button with the keyboard shows a line of the focus colour inside its edge.
  type({VK_RETURN});
  HWND save = control(names::kViewSave);
  SetFocus(save);
  RedrawWindow(save, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(save);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x60, 0x60, 0x60));
  ReleaseDC(save, dc);
}

// The icon slots from the keyboard: Left and Right choose, Enter and Space stand for the
// double-click, the context key for the right press.
TEST_F(WindowTest, TheIconSlotsAnswerTheKeyboard) {
  std::vector<std::pair<view::Event, int>> events;
  for (view::Event e : {view::Event::slot_double_clicked, view::Event::slot_right_pressed,
                        view::Event::slot_cleared})
    manager->shell().events().bind(names::kViewSlots, e, [&events, e](int slot) {
      events.push_back({e, slot});
    });
  activate();
  select_row(0);
  type({VK_RETURN});
  SetFocus(control(names::kViewSlots));
  type({VK_RIGHT});
  type({VK_RIGHT});
  type({VK_RETURN});
  type({VK_LEFT});
  type({VK_SPACE});
  type({VK_APPS});
  type({VK_RIGHT});
  type({VK_RIGHT});  // round to the first
  type({VK_SHIFT, VK_F10});
  type({VK_DELETE});  // the slot's, not the menu's 删除
  EXPECT_EQ(events, (std::vector<std::pair<view::Event, int>>{{view::Event::slot_double_clicked, 2},
                                                              {view::Event::slot_double_clicked, 1},
                                                              {view::Event::slot_right_pressed, 1},
                                                              {view::Event::slot_right_pressed, 0},
                                                              {view::Event::slot_cleared, 0}}));
}

// ----- screen readers and high contrast

// What a screen reader reads through the system's accessibility interface: every control's
// name and role, each icon slot by its size with its state, a missing program in words.
TEST_F(WindowTest, AScreenReaderReadsEveryControlsNameAndRole) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(com));
  auto reader = [&](std::string_view name) {
    IAccessible* acc = nullptr;
    EXPECT_EQ(AccessibleObjectFromWindow(control(name), OBJID_CLIENT, win32::kAccessibleIid,
                                         reinterpret_cast<void**>(&acc)),
              S_OK)
        << name;
    return acc;
  };
  auto child = [](long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
  };
  auto text = [](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* acc,
                 long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    BSTR s = nullptr;
    std::string out;
    if (SUCCEEDED((acc->*get)(v, &s)) && s)
      out = win32::utf8_of_wide(std::wstring(s, SysStringLen(s)));
    SysFreeString(s);
    return out;
  };
  auto role = [&](IAccessible* acc, long id) {
    VARIANT r;
    VariantInit(&r);
    return SUCCEEDED(acc->get_accRole(child(id), &r)) && r.vt == VT_I4 ? r.lVal : -1L;
  };
  const std::pair<view::Kind, long> roles[] = {
      {view::Kind::edit, ROLE_SYSTEM_TEXT},
      {view::Kind::combo, ROLE_SYSTEM_COMBOBOX},
      {view::Kind::flat_button, ROLE_SYSTEM_PUSHBUTTON},
      {view::Kind::animation_box, ROLE_SYSTEM_GROUPING},
      {view::Kind::list_view, ROLE_SYSTEM_LIST},
      {view::Kind::panel, ROLE_SYSTEM_GROUPING},
      {view::Kind::label, ROLE_SYSTEM_STATICTEXT},
  };
  for (const view::Control& c : view::controls()) {
    for (const auto& [kind, expected] : roles) {
      if (c.kind != kind) continue;
      IAccessible* acc = reader(c.name);
      if (!acc) continue;
      EXPECT_EQ(role(acc, CHILDID_SELF), expected) << c.name;
      const std::string name = view::accessible_name(c);
      const std::string read = text(&IAccessible::get_accName, acc, CHILDID_SELF);
      if (!name.empty()) {
        EXPECT_EQ(read, name) << c.name;
      }
      if (c.kind == view::Kind::flat_button && name.empty()) {
        EXPECT_EQ(read, c.caption) << c.name;
      }
      acc->Release();
    }
  }
  const std::pair<const char*, const char*> spoken[] = {
      {"修改_工具名", "工具名"},   {"组合框1", "分类"},
      {"超级列表框1", "工具列表"}, {"关闭按钮_查看修改", "关闭"},
      {"超级按钮2", "浏览…"},      {"一键提取图标按钮", "一键提取文件图标"},
  };
  for (const auto& [control, name] : spoken) {
    IAccessible* acc = reader(control);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(text(&IAccessible::get_accName, acc, CHILDID_SELF), name) << control;
    acc->Release();
  }

  // Row 1 (child 2): its program is missing.
  IAccessible* list = reader(names::kToolList);
  EXPECT_TRUE(
      text(&IAccessible::get_accDescription, list, 2).starts_with("找不到这个工具的程序："));
  list->Release();

  IAccessible* slots = reader(names::kViewSlots);
  long count = 0;
  EXPECT_EQ(slots->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  for (long id = 1; id <= 3; ++id) {
    EXPECT_EQ(text(&IAccessible::get_accName, slots, id), view::slot_name(id - 1));
    EXPECT_EQ(role(slots, id), ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(text(&IAccessible::get_accDescription, slots, id), "空");
  }
  select_row(0);
  choose_menu_item("修改");
  EXPECT_EQ(text(&IAccessible::get_accDescription, slots, 3), "已设置");
  slots->Release();
  CoUninitialize();
}

// When the system asks for high contrast the window draws with the system's colours, and
// with the layout's again once it no longer does.
TEST_F(WindowTest, HighContrastDrawsWithTheSystemsColours) {
  select_row(0);
  choose_menu_item("修改");
  auto pixel = [&](std::string_view name, int x, int y) {
    HWND h = control(name);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ERASE);
    HDC dc = GetWindowDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
  };
  // Wine keeps no high-contrast setting (SPI_SETHIGHCONTRAST fails): the test answers for the
  // system and tells the window as Windows does.
  bool asked = false;
  window().set_high_contrast_asked([&asked] { return asked; });
  auto set_high_contrast = [&](bool on) {
    asked = on;
    SendMessageW(window().handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    pump();
  };
  const COLORREF window_colour = GetSysColor(COLOR_WINDOW),
                 text_colour = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(pixel(names::kViewDescription, 3, 3), RGB(0x2D, 0x2D, 0x2D));
  set_high_contrast(true);
  EXPECT_NE(window().system_colours(), nullptr);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), text_colour);
  EXPECT_EQ(pixel(names::kViewDescription, 3, 3), window_colour);
  EXPECT_EQ(pixel(names::kViewCancel, 5, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ListView_GetBkColor(control(names::kToolList)), window_colour);
  set_high_contrast(false);
  EXPECT_EQ(window().system_colours(), nullptr);
  EXPECT_EQ(pixel(names::kViewDescription, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(ListView_GetBkColor(control(names::kToolList)), RGB(0x2D, 0x2D, 0x2D));
}

// ----- drops, paths and the second start

// A drop that comes while a message box is up waits for the box to close: the add panel
// never opens behind it.
// Drops that come while a box is up wait for it, then each runs once, in order: a batch of
// two programs, then a single file that opens the add panel.
TEST_F(WindowTest, DropsWaitWhileAMessageBoxIsUpThenRunOnceEach) {
  const std::string first = write_file("Tools\\批一.exe", "x");
  const std::string second = write_file("Tools\\批二.exe", "x");
  const std::string late = write_file("Tools\\晚到的工具.exe", "x");
  BoxAnswers boxes;
  int boxes_up = 0;
  bool panel_shown_under_the_box = true;
  std::vector<std::string> rows_under_the_box;
  boxes.while_up = [&] {
    if (++boxes_up != 1) return;
    drop({first, second}, false);
    drop({late}, false);
    // The box's own loop runs the drops' messages now.
    pump();
    panel_shown_under_the_box = shown(names::kEditorOverlay);
    rows_under_the_box = names_in_list();
  };
  choose_menu_item("查看帮助");
  pump();
  EXPECT_FALSE(panel_shown_under_the_box);
  EXPECT_EQ(rows_under_the_box, (std::vector<std::string>{"甲", "旧工具"}));
  // The help box, then the batch's summary.
  EXPECT_EQ(boxes_up, 2);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"甲", "旧工具", "批一", "批二"}));
  EXPECT_TRUE(shown(names::kEditorOverlay));
  EXPECT_EQ(utf8_of(names::kAddName), "晚到的工具");
  // Nothing is left to run again.
  click(names::kAddCancel);
  pump();
  EXPECT_FALSE(shown(names::kEditorOverlay));
  EXPECT_EQ(names_in_list().size(), 4u);
}

// Started as Z:\TMP\... in another case than the folder's: a file dropped from inside the
// toolbox still gets the token, and an upper-case .LNK is still a shortcut.
TEST_F(WindowTest, PathsCompareIgnoringCaseAsWindowsDoes) {
  std::string upper = box.dir();
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  manager.reset();
  manager = std::make_unique<win32::Manager>(app::ShellOptions{upper, box.dir()});
  ASSERT_FALSE(manager->start().has_value());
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
  boxes.while_up = [&] {
    if (box_up) return;
    box_up = win32::shown_dialog(GetCurrentThreadId());
    SetForegroundWindow(window().handle());
    EXPECT_EQ(start_second(), 0u);
    in_front = GetForegroundWindow();
  };
  choose_menu_item("查看帮助");
  ASSERT_NE(box_up, nullptr);
  EXPECT_EQ(in_front, box_up);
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

TEST(WindowText, UnstoredTextsRoundTripAndRefusalsNameTheCharacter) {
  Toolbox box;
  box.create("CPU工具", {});
  win32::Manager manager(app::ShellOptions{box.dir(), box.dir()});
  ASSERT_FALSE(manager.start().has_value());
  view::WindowPort& port = manager.port();
  // A stored text cut in the middle of a character goes back byte for byte.
  const std::string cut = platform::gbk_literal("工具") + "\xB9";
  port.set_text(names::kAddName, cut);
  EXPECT_EQ(port.text(names::kAddName), cut);
  EXPECT_EQ(port.text_refusal(names::kAddName), "");
  SetWindowTextW(manager.window().control(names::kAddName), L"A\U0001F600");
  EXPECT_EQ(port.text(names::kAddName), "");
  EXPECT_NE(platform::gbk_to_utf8(port.text_refusal(names::kAddName)).find("U+1F600"),
            std::string::npos);
  // The measuring font gives the widths the display names are cut by.
  EXPECT_GT(port.text_width(platform::gbk_literal("工具")), port.text_width("ab"));
  EXPECT_EQ(port.text_width(""), 0);
}

TEST(WindowStart, OutsideAToolboxFolderTheProgramSaysSoAndEnds) {
  const std::string empty = app_test::make_temp_folder("toolmgr-empty-");
  BoxAnswers boxes;
  {
    win32::Manager manager(app::ShellOptions{empty, empty});
    EXPECT_EQ(manager.start(), std::optional<int>(0));
  }
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].text), "本工具需放到岚澄工具箱运行目录才能运行。");
  EXPECT_EQ(win32::utf8_of_wide(boxes.seen()[0].caption), "信息：");
  EXPECT_EQ(boxes.seen()[0].buttons, (std::vector<std::wstring>{L"确定"}));
  std::filesystem::remove_all(app_test::fs_path(empty));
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

// A slot shows what imaging::slot_picture makes of its bytes, hostile ones too: the same size,
// frames and pixels as the rule, and nothing of GDI+'s own decoding.
TEST_F(WindowTest, EachPictureShowsAsTheSlotRuleSays) {
  select_row(0);
  choose_menu_item("修改");
  ASSERT_TRUE(shown(names::kEditorOverlay));
  win32::AnimationBox* slots = window().animation_box(names::kViewSlots);
  ASSERT_NE(slots, nullptr);
  const view::Control* entry = view::find_control(names::kViewSlots);
  ASSERT_NE(entry, nullptr);
  for (const fixtures::SlotCase& c : fixtures::slot_cases()) {
    SCOPED_TRACE(c.name);
    const imaging::SlotPicture rule = imaging::slot_picture(c.bytes, c.animate);
    manager->port().set_slot_picture(names::kViewSlots, 1, c.bytes, c.animate);
    const imaging::ImageSize extent = imaging::slot_extent(rule, entry->width, entry->height);
    EXPECT_EQ(slots->slot_size(1).cx, extent.width);
    EXPECT_EQ(slots->slot_size(1).cy, extent.height);
    EXPECT_EQ(slots->frame_count(1), static_cast<int>(rule.frames.size()));
    EXPECT_EQ(slots->playing(1), rule.animated());
    EXPECT_EQ(slots->shown_frame(1), rule.empty() ? -1 : 0);
    EXPECT_EQ(slots->has_picture(1), !c.bytes.empty());
    if (rule.empty()) continue;
    // The slot's first pixel as drawn: the rule's (opaque in every case).
    const std::uint8_t* px = rule.frames[0].rgba.data();
    ASSERT_EQ(px[3], 255);
    RedrawWindow(slots->handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT place = slots->slot_rect(1);
    HDC dc = GetDC(slots->handle());
    const COLORREF drawn = GetPixel(dc, place.left, place.top);
    ReleaseDC(slots->handle(), dc);
    EXPECT_EQ(drawn, RGB(px[0], px[1], px[2]));
  }
  manager->port().set_slot_picture(names::kViewSlots, 1, {}, false);
  EXPECT_EQ(slots->slot_size(1).cx, imaging::kEmptySlotSize);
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
    boxes.while_up = [&] {
      HWND dialog = win32::shown_dialog(GetCurrentThreadId());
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

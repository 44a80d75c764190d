// Message boxes, file dialogs and popup menus of the Win32 window, read and answered by the
// test from a script given before the action that brings them up: the Win32 side of
// tests/ui/box_answers.h, with the same shape.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "view/window_port.h"
#include "win32/text.h"

namespace win32_test {

// While it lives, whatever this thread brings up in front (a message box, a file dialog, a
// popup menu) is read and answered once: a box with the next scripted answer (when none is
// left: OK, else the answer that changes nothing, No or 不保存), a file dialog with the next
// chosen file (cancelled when none is left), a popup menu closed. A thread timer finds them,
// which the box's own loop runs; the answer is posted to the box. `while_up` and `on_popup` may
// run the window's messages, the timer's among them: a box is answered once, and never from
// inside its own answering (that recursion overflowed the stack under Wine).
class BoxAnswers {
 public:
  struct Seen {
    std::wstring caption, text;
    std::vector<std::wstring> buttons;  // as they read, with their key marks
    std::wstring default_button;        // the one Enter presses
    bool file_dialog = false;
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
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  // The next box is answered so.
  void answer(view::MessageAnswer answer) { answers_.push_back(answer); }
  // The next file dialog chooses this file (a native path).
  void choose(const std::string& file) { files_.push_back(file); }
  // Runs while each box or file dialog is up, after it is read and before it is answered.
  std::function<void(HWND up)> while_up;
  // Runs while each popup menu is up (its window), before it is closed.
  std::function<void(HWND popup)> on_popup;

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
    const bool box = std::wstring_view(cls) == L"#32770",
               menu = std::wstring_view(cls) == L"#32768";
    if ((!box && !menu) || !IsWindowVisible(w)) return TRUE;
    // Answered already: its answer is on its way through the box's loop (a box that has
    // not taken it after a second is answered again).
    if (w == current->answered_ && GetTickCount() - current->answered_at_ < 1000) return TRUE;
    current->answered_ = w;
    current->answered_at_ = GetTickCount();
    if (menu)
      current->close_popup(w);
    else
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
  void close_popup(HWND popup) {
    if (on_popup) on_popup(popup);
    EndMenu();
  }
  void read_and_answer(HWND box) {
    // A file dialog: its file name box (the combo box of the Explorer-style dialog, or the
    // edit box of the old one) takes the chosen file.
    if (HWND name = GetDlgItem(box, 0x47C) ? GetDlgItem(box, 0x47C) : GetDlgItem(box, 0x480)) {
      seen_.push_back({win32::window_text(box), L"", {}, L"", true});
      if (while_up) while_up(box);
      if (!IsWindowVisible(box)) return;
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
    if (while_up) while_up(box);
    if (!IsWindowVisible(box)) return;
    int id = IDOK;
    if (!answers_.empty()) {
      id = button_id(answers_.front());
      answers_.pop_front();
    }
    if (!GetDlgItem(box, id)) id = GetDlgItem(box, IDOK) ? IDOK : IDNO;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
  }
  // The box's button for an answer (保存 and 不保存 are the Yes and No of their box).
  static int button_id(view::MessageAnswer answer) {
    switch (answer) {
      case view::MessageAnswer::ok:
        return IDOK;
      case view::MessageAnswer::yes:
      case view::MessageAnswer::save:
        return IDYES;
      case view::MessageAnswer::no:
      case view::MessageAnswer::discard:
        return IDNO;
      case view::MessageAnswer::cancel:
        return IDCANCEL;
    }
    return IDOK;
  }

  static inline BoxAnswers* current = nullptr;
  bool report_ = false;
  bool answering_ = false;
  HWND answered_ = nullptr;
  DWORD answered_at_ = 0;
  UINT_PTR timer_ = 0;
  std::deque<view::MessageAnswer> answers_;
  std::deque<std::string> files_;
  std::vector<Seen> seen_;
};

}  // namespace win32_test

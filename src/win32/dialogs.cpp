/*
 * Wraps the standard message box and the file-open dialog. show_message_box installs a
 * thread-local CBT hook before MessageBoxW runs. The hook sets the button captions when the box
 * activates and then removes itself, and show_message_box removes it too if it is still in place
 * afterwards. save_question is set from the flags before the call, so the hook picks the captions
 * of a Yes/No/Cancel box. open_dialog_filter builds the NUL-separated filter GetOpenFileNameW
 * reads, and shown_dialog finds a visible dialog on a thread.
 */
#include "win32/dialogs.h"

#include <commdlg.h>

#include "win32/text.h"

namespace win32 {

namespace {

// The box being opened gets Chinese captions on its standard buttons before it shows.
thread_local HHOOK box_hook = nullptr;
// Yes, No and Cancel only ever ask whether to save.
thread_local bool save_question = false;

// Called for each CBT event on the thread. Only the activation of a window of the system dialog
// class #32770 gets its captions set.
LRESULT CALLBACK name_buttons(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t cls[16] = {};
    GetClassNameW(box, cls, 16);
    if (std::wstring_view(cls) == L"#32770") {
      SetDlgItemTextW(box, IDOK, L"确定");
      SetDlgItemTextW(box, IDYES, save_question ? L"保存(&S)" : L"是(&Y)");
      SetDlgItemTextW(box, IDNO, save_question ? L"不保存(&N)" : L"否(&N)");
      SetDlgItemTextW(box, IDCANCEL, L"取消");
      // The hook unhooks itself at the first dialog it sees, so later windows on this thread keep
      // their own captions.
      UnhookWindowsHookEx(box_hook);
      box_hook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

int show_message_box(const std::wstring& text, const std::wstring& caption, UINT flags) {
  if (!box_hook) box_hook = SetWindowsHookExW(WH_CBT, name_buttons, nullptr, GetCurrentThreadId());
  // MB_TYPEMASK keeps only the button set, so icon and default-button flags do not change the
  // choice.
  save_question = (flags & MB_TYPEMASK) == MB_YESNOCANCEL;
  // With no owner, MB_TASKMODAL disables the thread's top-level windows while the box is up.
  const int answer = MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
  if (box_hook) {
    UnhookWindowsHookEx(box_hook);
    box_hook = nullptr;
  }
  return answer;
}

// Each type adds its label, a NUL, its patterns and a NUL, and a last NUL ends the list. Two types
// give "A\0*.png\0B\0*.gif\0\0".
std::wstring open_dialog_filter(const std::vector<view::FileType>& types) {
  std::wstring out;
  for (const view::FileType& type : types) {
    out += wide_of_utf8(view::file_type_label(type, ";", "*.*"));
    out.push_back(L'\0');
    out += wide_of_utf8(view::joined_patterns(type, ";", "*.*"));
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

std::wstring open_dialog_filter(std::string_view filter_utf8) {
  return open_dialog_filter(view::file_types(filter_utf8));
}

std::optional<std::string> choose_file_to_open(HWND owner, const std::vector<view::FileType>& types,
                                               std::string_view folder_utf8) {
  const std::wstring filter = open_dialog_filter(types);
  const std::wstring folder = wide_of_utf8(folder_utf8);
  // Room for a long path; the dialog says when a choice does not fit.
  std::wstring file(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = L"打开";
  if (!folder.empty()) ofn.lpstrInitialDir = folder.c_str();
  // The working directory is where the host toolbox's folders were looked for: the dialog
  // leaves it alone.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
              OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  // The dialog writes a path that ends with a NUL; cutting at the first NUL leaves only the path.
  file.resize(wcsnlen(file.c_str(), file.size()));
  if (file.empty()) return std::nullopt;
  return utf8_of_wide(file);
}

HWND shown_dialog(DWORD thread) {
  HWND dialog = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM found) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (std::wstring_view(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dialog));
  return dialog;
}

}  // namespace win32

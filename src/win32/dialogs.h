// The standard dialogs of the Win32 window: message boxes whose buttons read 确定, 是(Y) and
// 否(N) whatever the system's language (every other text of the window is Chinese), and the
// file-open dialog.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/file_types.h"

namespace win32 {

// MessageBoxW without an owner, modal to the task; `flags` as MessageBoxW takes them.
int show_message_box(const std::wstring& text, const std::wstring& caption, UINT flags);

// The file-type choices (view::file_types) in the form GetOpenFileNameW takes: pairs ended by
// NULs, the whole ended by a second NUL. Every file is spelt *.*.
std::wstring open_dialog_filter(const std::vector<view::FileType>& types);
// The same of the host's filter ("描述|*.png|描述|*.gif", UTF-8 here).
std::wstring open_dialog_filter(std::string_view filter_utf8);

// The box or dialog the thread `thread` shows (a message box has no owner, so no window's
// popup finds it); nullptr when none is up.
HWND shown_dialog(DWORD thread);

// The file-open dialog titled "打开", opened in `folder_utf8` (empty: where the system
// chooses); the chosen file's native path (UTF-8), nullopt when cancelled. A chosen shortcut
// comes back as the dialog gives it.
std::optional<std::string> choose_file_to_open(HWND owner, const std::vector<view::FileType>& types,
                                               std::string_view folder_utf8);

}  // namespace win32

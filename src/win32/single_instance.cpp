#include "win32/single_instance.h"

#include <cstdint>
#include <cstdio>

#include "platform/file_access.h"
#include "win32/dialogs.h"
#include "win32/text.h"

namespace win32 {

namespace {

// The folder's key: its identity where the file system gives one, else FNV-1a of its path
// upper-cased by Windows' own table, in hex (a named object's name cannot hold the path
// itself, with its backslashes).
std::wstring folder_key(const std::string& program_dir) {
  if (const std::string identity = platform::folder_identity(program_dir); !identity.empty())
    return wide_of_utf8(identity);
  std::wstring path = wide_of_utf8(program_dir);
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : path) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t hex[17];
  swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& program_dir) : key_(folder_key(program_dir)) {
  mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\ToolmgrFolder-" + key_).c_str());
  first_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  if (window_name_) CloseHandle(window_name_);
  if (mutex_) CloseHandle(mutex_);
}

void SingleInstance::publish(HWND window) {
  if (!first_ || window_name_) return;
  window_name_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(uint64_t), (L"Local\\ToolmgrWindow-" + key_).c_str());
  if (!window_name_) return;
  if (void* view = MapViewOfFile(window_name_, FILE_MAP_WRITE, 0, 0, sizeof(uint64_t))) {
    *static_cast<volatile uint64_t*>(view) = reinterpret_cast<uintptr_t>(window);
    UnmapViewOfFile(view);
  }
}

namespace {

// The window the user must answer first: a box or dialog of the first one's thread (a box
// has no owner and disables the window under it), else the window itself.
HWND window_to_answer(HWND window) {
  if (HWND popup = GetLastActivePopup(window); popup && popup != window && IsWindowVisible(popup))
    return popup;
  HWND dialog = shown_dialog(GetWindowThreadProcessId(window, nullptr));
  return dialog ? dialog : window;
}

}  // namespace

bool SingleInstance::bring_first_to_front(DWORD wait_ms) const {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = nullptr;
    if (HANDLE named =
            OpenFileMappingW(FILE_MAP_READ, FALSE, (L"Local\\ToolmgrWindow-" + key_).c_str())) {
      if (void* view = MapViewOfFile(named, FILE_MAP_READ, 0, 0, sizeof(uint64_t))) {
        window =
            reinterpret_cast<HWND>(static_cast<uintptr_t>(*static_cast<volatile uint64_t*>(view)));
        UnmapViewOfFile(view);
      }
      CloseHandle(named);
    }
    if (window && IsWindow(window)) {
      // Asynchronously: the first one's thread answers when it runs its loop.
      if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
      SetForegroundWindow(window_to_answer(window));
      return true;
    }
    // The first one may still be starting: its window is named once it is built.
    if (GetTickCount() - start >= wait_ms) return false;
    Sleep(50);
  }
}

}  // namespace win32

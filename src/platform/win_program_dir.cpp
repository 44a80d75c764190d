// The program directory on Windows: the folder of the module file, as Windows reports it.
#include <windows.h>

#include <string>

#include "platform/host_path.h"
#include "platform/win_wide.h"

namespace platform {

std::string program_directory(std::string_view) {
  // No 260-character limit: the buffer grows until the whole name fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    if (name.size() >= 32768) return {};  // the longest path Windows has
    name.resize(name.size() * 2);
  }
  std::string dir = native_parent(narrow(name));
  // "C:\" becomes "C:", as "/" becomes "" on POSIX: callers append "\List".
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace platform

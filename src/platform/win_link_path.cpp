// Windows paths found in a shortcut are native paths on Windows once they are UTF-8:
// absolute ones (a drive, a UNC share, a rooted path) as they stand, relative ones from the
// shortcut's folder. %VARIABLES% are expanded from the environment, as the shell expands
// them; a path with a variable the environment lacks names no file.
#include <windows.h>

#include <cctype>

#include "platform/host_path.h"
#include "platform/shortcut.h"
#include "platform/win_wide.h"

namespace platform {
namespace {

std::string expand_variables(const std::string& path) {
  std::wstring wide;
  if (!widen(path, &wide)) return {};
  std::wstring out(wide.size() + 256, L'\0');
  for (;;) {
    const DWORD n =
        ExpandEnvironmentStringsW(wide.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0 || n > 32768) return {};
    if (n <= out.size()) {
      out.resize(n - 1);  // n counts the terminating zero
      break;
    }
    out.resize(n);
  }
  if (out.find(L'%') != std::wstring::npos) return {};
  return narrow(out);
}

}  // namespace

std::string link_path_to_native(const std::string& host_path, const std::string& native_lnk_path) {
  if (host_path.empty()) return {};
  std::string p = host_to_native_path(host_path);
  if (p.find('%') != std::string::npos) p = expand_variables(p);
  if (p.empty()) return {};
  const bool rooted = p[0] == '\\' || p[0] == '/';
  const bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  if (rooted || drive) return p;
  const std::string dir = native_parent(native_lnk_path);
  return dir.back() == '\\' ? dir + p : dir + "\\" + p;
}

}  // namespace platform

// Windows paths found in a shortcut, mapped to native paths on a POSIX system:
//   - "Z:\a\b" is "/a/b" (Z: is the root of the file system, as Wine maps it);
//   - "\a\b" or "/a/b" (rooted, no drive) is "/a/b";
//   - a relative path ("a\b.ico", "..\x.exe") is taken from the shortcut's folder;
//   - any other drive, a UNC path ("\\server\share") or a path with %VARIABLES% names no file
//     on this machine.
#include <cctype>

#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/shortcut.h"

namespace platform {

std::string link_path_to_native(const std::string& host_path, const std::string& native_lnk_path) {
  if (host_path.empty()) return {};
  std::string p = gbk_to_utf8(host_path);
  if (p.find('%') != std::string::npos) return {};
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.rfind("//", 0) == 0) return {};  // UNC
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    if ((p[0] == 'Z' || p[0] == 'z') && (p.size() == 2 || p[2] == '/'))
      return p.size() == 2 ? std::string("/") : p.substr(2);
    return {};
  }
  if (p[0] == '/') return p;
  const std::string dir = native_parent(native_lnk_path);
  return dir == "/" ? "/" + p : dir + "/" + p;
}

}  // namespace platform

// Windows paths found in a shortcut, mapped to native paths on a POSIX system:
//   - "Z:\a\b" is "/a/b" (Z: is the root of the file system, as Wine maps it);
//   - "\a\b" or "/a/b" (rooted, no drive) is "/a/b";
//   - a relative path ("a\b.ico", "..\x.exe") is taken from the shortcut's folder;
//   - any other drive, a UNC path ("\\server\share") or a path with %VARIABLES% names no file
//     on this machine.
#include <cctype>

#include "imaging/raster.h"
#include "platform/gbk.h"

namespace imaging::detail {

std::string map_link_path(const std::string& host_path, const std::string& link_dir) {
  if (host_path.empty()) return {};
  std::string p = platform::gbk_to_utf8(host_path);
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
  return (link_dir.empty() ? std::string(".") : link_dir) + "/" + p;
}

}  // namespace imaging::detail

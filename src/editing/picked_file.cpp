#include "editing/picked_file.h"

#include "editing/path_rules.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/shortcut.h"

namespace editing {

namespace {

constexpr std::string_view kUnstorablePath =
    "该路径含有岚澄工具箱无法保存的字符，请更换文件名后再试。";

}  // namespace

bool to_host_path(std::string_view native, std::string* host, std::string* refusal) {
  if (platform::native_to_host_path(native, host)) return true;
  std::string message = platform::gbk_refusal_message_by_code(native);
  // No character to name: e.g. a backslash inside a file name.
  *refusal = message.empty() ? std::string(kUnstorablePath) : std::move(message);
  return false;
}

bool resolve_picked_file(std::string_view native, PickedFile* picked, std::string* refusal) {
  const std::string file(native);
  platform::ShellLink link;
  if (is_shortcut_path(file) && platform::read_shell_link(file, &link) && !link.target.empty()) {
    // The link reader has lost the character it could not convert, so it cannot be named.
    if (!platform::is_storable(link.target)) {
      *refusal = kUnstorablePath;
      return false;
    }
    *picked = {link.target, platform::link_target_file(link, file)};
    return true;
  }
  std::string host;
  if (!to_host_path(file, &host, refusal)) return false;
  *picked = {std::move(host), file};
  return true;
}

}  // namespace editing

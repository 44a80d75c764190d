/*
 * Finds the programs stored tool paths run by handing the folder's native and host directories to
 * editing::ToolFileChecker, and copies a chosen file into the toolbox. copy_into_toolbox builds
 * the target as Tools/<stem>/<leaf> below the folder and makes both folders. An existing identical
 * copy that is not a link is reused, a different one is refused, and otherwise the file is copied.
 * Every failure comes back as false with a reason to show.
 */
#include "tool_files.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/toolbox_folder.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/host_path.h"
#include "say.h"

namespace toolbox {
namespace {

namespace fs = std::filesystem;

// Compares two files in 64 KiB chunks and returns false when either cannot be opened or any chunk
// differs in length or bytes. The loop ends on an empty read or when both reads have failed, and
// returns true only if both streams are at end of file. For example, with two identical
// 100000-byte files, the first round reads 65536 bytes from each. The second reads 34464 from each
// and fails both streams at end of file, so the result is true.
bool same_bytes(const std::string& a, const std::string& b) {
  std::ifstream fa(fs_path(a), std::ios::binary), fb(fs_path(b), std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0 || (!fa && !fb)) return fa.eof() && fb.eof();
  }
}

}  // namespace

ProgramFile locate_program(const Folder& folder, std::string_view stored_path) {
  // Both the toolbox's native directory and its host directory are given, so a stored path can be
  // found in either form.
  return editing::ToolFileChecker({folder.dir(), folder.host_dir()}).locate(stored_path);
}

std::string find_below(const std::string& base, std::string_view relative) {
  // The checker gets only the base and no host directory.
  return editing::ToolFileChecker({base, {}}).find_below(base, relative);
}

bool copy_into_toolbox(const Folder& folder, const std::string& native, std::string* copy,
                       std::string* why) {
  std::string tools = app::find_entry(storage::native_file_system(), folder.dir(), "Tools");
  if (tools.empty()) tools = platform::native_join(folder.dir(), "Tools");
  const std::string leaf = platform::native_leaf(native);
  const std::u8string stem8 = fs_path(leaf).stem().u8string();
  const std::string stem = stem8.empty() ? leaf : std::string(stem8.begin(), stem8.end());
  // For a file ed.exe, the copy goes to Tools/ed/ed.exe.
  const std::string target_dir = platform::native_join(tools, stem);
  *copy = platform::native_join(target_dir, leaf);
  if (!platform::make_folder(tools) || !platform::make_folder(target_dir)) {
    *why = tools::say("cannot make the folder {1}", "无法建立目录 {1}", target_dir);
    return false;
  }
  if (platform::entry_exists(*copy)) {
    // A link never counts as the same file, even when its bytes match.
    if (!platform::is_link(*copy) && same_bytes(native, *copy)) return true;
    *why = tools::say("{1} is there already and holds another file; nothing was added",
                      "{1} 已存在，是另一个文件；未添加任何内容", *copy);
    return false;
  }
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing, and ec's message goes
  // into the reason.
  if (!fs::copy_file(fs_path(native), fs_path(*copy), ec)) {
    *why = tools::say("cannot copy {1} to {2}: {3}", "无法把 {1} 复制到 {2}：{3}", native, *copy,
                      ec.message());
    return false;
  }
  return true;
}

}  // namespace toolbox

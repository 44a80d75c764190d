#include "tool_files.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/toolbox_folder.h"
#include "editing/path_rules.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/path_case.h"

namespace toolbox {
namespace {

namespace fs = std::filesystem;
using State = ProgramFile::State;

constexpr bool kWindows = fs::path::preferred_separator == '\\';

std::vector<std::string> components(const std::string& native) {
  std::vector<std::string> out;
  std::string part;
  for (char c : native + '/') {
    if (c == '/' || (kWindows && c == '\\')) {
      if (!part.empty() && part != ".") out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

// Two names of one folder that Windows takes for the same: compared in the host's code page,
// where a name it cannot hold matches only itself.
bool same_name(const std::string& a, const std::string& b) {
  std::string ga, gb;
  if (a == b) return true;
  return platform::utf8_to_gbk(a, &ga) && platform::utf8_to_gbk(b, &gb) &&
         platform::same_path(ga, gb);
}

bool windows_absolute(std::string_view host) {
  const bool drive = host.size() >= 2 && host[1] == ':' &&
                     ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z'));
  return drive || host.starts_with("\\\\");
}

ProgramFile found_or_missing(const std::string& base, std::string_view relative) {
  ProgramFile f;
  f.native = find_below(base, relative);
  if (!f.native.empty()) {
    f.state = State::found;
    return f;
  }
  f.native = platform::native_join(base, platform::host_to_native_path(relative));
  return f;
}

ProgramFile resolve(const Folder& folder, std::string_view candidate) {
  const std::string_view token = editing::kHostDirectoryToken;
  if (candidate.starts_with(token)) {
    std::string_view rest = candidate.substr(token.size());
    if (rest.empty() || rest.starts_with('\\')) {
      while (rest.starts_with('\\')) rest.remove_prefix(1);
      ProgramFile f = found_or_missing(folder.dir(), rest);
      f.relative = std::string(rest);
      return f;
    }
  }
  std::string host(candidate);
  if (host.find(token) != std::string::npos) {
    if (folder.host_dir().empty())
      return {State::unknown, "", "",
              "the toolbox folder's path cannot be written in the host's code page"};
    host = editing::expand_host_token(host, folder.host_dir());
  }
  if (windows_absolute(host) && !kWindows)
    return {State::unknown, "", "", "a Windows path, which only Windows can look for"};
  const std::string native = platform::host_to_native_path(host);
  if (fs_path(native).is_relative()) return found_or_missing(folder.dir(), host);
  if (kWindows) {
    ProgramFile f;
    f.native = native;
    if (platform::path_kind(native) == platform::PathKind::file) f.state = State::found;
    return f;
  }
  const size_t start = host.find_first_not_of('\\');
  return found_or_missing("/", start == std::string::npos ? "" : host.substr(start));
}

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

std::string find_below(const std::string& base, std::string_view relative) {
  std::string at = base;
  for (const std::string& part : components(platform::host_to_native_path(relative))) {
    std::string next = platform::native_join(at, part);
    if (!kWindows && part != ".." && !platform::entry_exists(next)) {
      next.clear();
      for (const std::string& entry : platform::folder_entries(at))
        if (same_name(entry, part)) next = platform::native_join(at, entry);
      if (next.empty()) return "";
    }
    at = next;
  }
  return platform::path_kind(at) == platform::PathKind::file ? at : "";
}

ProgramFile locate_program(const Folder& folder, std::string_view stored_path) {
  ProgramFile first;
  bool looked = false;
  for (std::string_view candidate : editing::program_candidates(stored_path)) {
    ProgramFile f = resolve(folder, candidate);
    if (f.state == State::found) return f;
    if (!looked || (first.state == State::unknown && f.state == State::missing)) first = f;
    looked = true;
  }
  return first;
}

bool copy_into_toolbox(const Folder& folder, const std::string& native, std::string* copy,
                       std::string* why) {
  std::string tools = app::find_entry(storage::native_file_system(), folder.dir(), "Tools");
  if (tools.empty()) tools = platform::native_join(folder.dir(), "Tools");
  const std::string leaf = platform::native_leaf(native);
  const std::u8string stem8 = fs_path(leaf).stem().u8string();
  const std::string stem = stem8.empty() ? leaf : std::string(stem8.begin(), stem8.end());
  const std::string target_dir = platform::native_join(tools, stem);
  *copy = platform::native_join(target_dir, leaf);
  if (!platform::make_folder(tools) || !platform::make_folder(target_dir)) {
    *why = "cannot make the folder " + target_dir;
    return false;
  }
  if (platform::entry_exists(*copy)) {
    if (!platform::is_link(*copy) && same_bytes(native, *copy)) return true;
    *why = *copy + " is there already and holds another file; nothing was added";
    return false;
  }
  std::error_code ec;
  if (!fs::copy_file(fs_path(native), fs_path(*copy), ec)) {
    *why = "cannot copy " + native + " to " + *copy + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace toolbox

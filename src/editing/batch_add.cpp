/*
 * Turns a drop into tool additions. dropped_files expands each dropped folder into the regular
 * program files directly inside it, in name order. add_files runs each file through a fixed order
 * of checks and records either the added reference and name or a skip with its reason. The list of
 * paths already in the table grows with each added tool, so a later duplicate in the same batch is
 * caught. batch_summary renders the result as GBK lines joined by CR LF.
 */
#include "editing/batch_add.h"

#include <algorithm>

#include "editing/display_name.h"
#include "editing/file_tool.h"
#include "editing/path_rules.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/path_case.h"

namespace editing {

namespace {

using Why = BatchSkip::Why;

// How many files and reasons the summary names before it only counts the rest.
constexpr size_t kNamedInSummary = 8;

bool is_folder(const std::string& native) {
  return platform::path_kind(native) == platform::PathKind::directory;
}

// A file's name for the summary: GBK where it can be, each character GBK lacks as "?".
std::string shown_name(const std::string& native) {
  const std::string leaf = platform::native_leaf(native);
  std::string gbk;
  if (platform::utf8_to_gbk(leaf, &gbk)) return gbk;
  // Start the per-character pass from empty, whatever the failed whole-name call left in gbk.
  gbk.clear();
  size_t at = 0;
  while (at < leaf.size()) {
    // The lead byte plus every following continuation byte (top bits 10) form one character, so a
    // three-byte character GBK lacks yields a single "?".
    size_t next = at + 1;
    while (next < leaf.size() && (static_cast<unsigned char>(leaf[next]) & 0xC0) == 0x80) ++next;
    std::string one;
    gbk += platform::utf8_to_gbk(std::string_view(leaf).substr(at, next - at), &one) ? one : "?";
    at = next;
  }
  return gbk;
}

std::string why_text(Why why) {
  switch (why) {
    case Why::present:
      return "已在列表中";
    case Why::not_program:
      return "不是程序或快捷方式";
    case Why::unreadable_link:
      return "无法读取快捷方式指向的文件";
    case Why::not_storable:
      return "路径含有工具箱无法保存的字符";
    case Why::too_long:
      return "路径或名称太长";
    case Why::not_added:
      return "写入失败";
    case Why::over_limit:
      return "一次最多加入 " + std::to_string(kBatchLimit) + " 个";
  }
  // Reached only for a value outside the listed reasons.
  return {};
}

// The texts of `tool` the table would keep cut, the display name as it will be computed.
bool too_long(ToolTable& table, ToolRecord tool, const TextWidth& text_width) {
  // The add below computes the display name, so the check must measure that same text, and only
  // when the table has the field.
  if (table.has(ToolField::display_name))
    tool.display_name = make_display_name(tool.name, text_width);
  const std::optional<Cut> cut = table.first_cut(tool);
  // A cut of kind no_field does not count as too long; any other cut does.
  return cut && cut->why != Cut::Why::no_field;
}

}  // namespace

bool is_batch_drop(const std::vector<std::string>& native_paths) {
  // An empty list or a single non-folder path is not a batch.
  return native_paths.size() > 1 || (native_paths.size() == 1 && is_folder(native_paths[0]));
}

bool is_program_path(std::string_view path) {
  for (std::string_view ext : kProgramExtensions)
    if (platform::path_ends_with(path, ext)) return true;
  return false;
}

std::vector<std::string> dropped_files(const std::vector<std::string>& native_paths) {
  std::vector<std::string> files;
  auto take = [&](std::string file) { files.push_back(std::move(file)); };
  for (const std::string& path : native_paths) {
    // Non-folder paths pass through unchecked; add_files sorts out what is not a program.
    if (!is_folder(path)) {
      take(path);
      continue;
    }
    std::vector<std::string> names = platform::folder_entries(path);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string file = platform::native_join(path, name);
      // Only entries with a program ending that are regular files are kept, so subfolders and .lnk
      // shortcuts inside a folder are left out.
      if (is_program_path(name) && platform::path_kind(file) == platform::PathKind::file)
        take(file);
    }
  }
  return files;
}

BatchResult add_files(ToolTable& table, const std::vector<std::string>& native_files,
                      std::string_view host_program_directory, const TextWidth& text_width) {
  BatchResult result;
  // Returns before any file is read, so added and skipped both stay empty.
  if (table.read_only()) {
    result.read_only = true;
    return result;
  }
  std::vector<std::string> paths;  // 路径 of the tools there, and of those added
  table.list([&](const ToolRef& tool, const ListCells&) { paths.push_back(tool.path); });
  for (const std::string& native : native_files) {
    auto skip = [&](Why why) { result.skipped.push_back({shown_name(native), why}); };
    // Counts every file already handled. With kBatchLimit 500, the 501st file and all after it are
    // skipped unread.
    if (result.added.size() + result.skipped.size() >= kBatchLimit) {
      skip(Why::over_limit);
      continue;
    }
    FileTool file;
    std::string refusal;
    // Any refusal is reported as not_storable; its text is dropped.
    if (!tool_from_file(native, host_program_directory, &file, &refusal)) {
      skip(Why::not_storable);
      continue;
    }
    std::string host;
    platform::native_to_host_path(native, &host);
    // The type test uses the dropped file's own path, so a shortcut passes by its .lnk ending
    // whatever its target is.
    if (!is_shortcut_path(host) && !is_program_path(host)) {
      skip(Why::not_program);
      continue;
    }
    if (file.unreadable_link) {
      skip(Why::unreadable_link);
      continue;
    }
    // Compared in the form the tool will store, with the program directory already turned into the
    // host token.
    if (std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
          return platform::same_path(p, file.texts.path);
        })) {
      skip(Why::present);
      continue;
    }
    ToolRecord tool = file.texts;
    if (too_long(table, tool, text_width)) {
      skip(Why::too_long);
      continue;
    }
    tool.icon32 = file.icons[0];
    tool.icon40 = file.icons[1];
    tool.icon48 = file.icons[2];
    ToolRef added;
    if (table.add(tool, AddMode::compute_display_name, text_width, &added) != AddResult::added) {
      skip(Why::not_added);
      continue;
    }
    // Recorded so a second copy later in this batch is skipped as present.
    paths.push_back(tool.path);
    result.added.push_back(added);
    result.added_names.push_back(tool.name);
  }
  return result;
}

std::string batch_summary(const BatchResult& result) {
  const std::string crlf = "\r\n";
  std::string text =
      platform::gbk_literal("已加入 " + std::to_string(result.added.size()) + " 个工具");
  if (result.skipped.empty())
    text += platform::gbk_literal("。");
  else
    text += platform::gbk_literal("，跳过 " + std::to_string(result.skipped.size()) + " 个：");
  for (size_t i = 0; i < result.skipped.size() && i < kNamedInSummary; ++i)
    text += crlf + result.skipped[i].name +
            platform::gbk_literal("：" + why_text(result.skipped[i].why));
  if (result.skipped.size() > kNamedInSummary)
    text += crlf + platform::gbk_literal(
                       "……另有 " + std::to_string(result.skipped.size() - kNamedInSummary) + " 个");
  if (result.added_names.empty()) return text;
  text += crlf + platform::gbk_literal("加入的工具：");
  for (size_t i = 0; i < result.added_names.size() && i < kNamedInSummary; ++i)
    text += (i ? platform::gbk_literal("、") : "") + result.added_names[i];
  if (result.added_names.size() > kNamedInSummary) text += platform::gbk_literal("等");
  return text;
}

}  // namespace editing

/*
 * Writes a category's tools to "<dir>/<label>.json" and reads that file back. A text that survives
 * a GBK to UTF-8 to GBK round trip is written inline; any other text, and every non-empty icon,
 * goes into its own file under a folder named for the label. Writing and reading share kFields for
 * the JSON keys and for which fields are bytes, and both refuse any link on the way to a file.
 * Reading bounds the JSON with JsonLimits and each named file with kFileLimit, and accepts only
 * relative names that stay below the export folder.
 */
#include "export_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "command.h"
#include "platform/device_name.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "say.h"
#include "storage/md5.h"

namespace toolbox {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using editing::ToolField;

// Icons and texts are small; a file of an export that is larger is not ours.
constexpr size_t kFileLimit = 16u << 20;

struct FieldKey {
  // Icons are always written as files and read only as file names.
  ToolField field;
  bool bytes;  // an icon
};
// In the order a reader expects them.
constexpr FieldKey kFields[] = {
    {ToolField::name, false},      {ToolField::display_name, false}, {ToolField::path, false},
    {ToolField::directory, false}, {ToolField::description, false},  {ToolField::icon32, true},
    {ToolField::icon40, true},     {ToolField::icon48, true},
};

std::string key_of(ToolField f) {
  // The GBK field name converted to UTF-8 is used both as the JSON key and inside file names.
  return platform::gbk_to_utf8(editing::field_name(f));
}

std::string hash_of(std::string_view bytes) {
  // The first 6 bytes of the MD5 give 12 hex digits. Each snprintf writes two digits and a NUL,
  // which the next call overwrites; a digest starting 0xab gives "ab…".
  const auto digest = storage::md5(bytes);
  char hex[13];
  for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

std::string extension_of(std::string_view bytes, bool icon) {
  // Texts are always .txt; icons are told apart by their leading bytes, with .bin for anything
  // unknown.
  if (!icon) return ".txt";
  if (bytes.starts_with("\x89PNG")) return ".png";
  if (bytes.starts_with("GIF8")) return ".gif";
  return ".bin";
}

// The tool's name as a file name: readable, and safe on every file system.
std::string file_stem(const editing::ToolRecord& tool) {
  std::string utf8;
  std::string back;
  // utf8 stays empty unless the name round-trips, so such a name gives the stem "tool".
  if (platform::utf8_to_gbk(platform::gbk_to_utf8(tool.name), &back) && back == tool.name)
    utf8 = platform::gbk_to_utf8(tool.name);
  std::string stem;
  for (unsigned char c : utf8) {
    // The stem stops only at a lead byte once it has 60 bytes, never inside a UTF-8 sequence, so
    // it can run a few bytes past 60.
    if (stem.size() >= 60 && (c & 0xC0) != 0x80) break;
    // Control characters and the characters Windows forbids in file names each become '_': "a/b"
    // becomes "a_b".
    stem += (c < 0x20 ||
             std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
                ? '_'
                : static_cast<char>(c);
  }
  if (stem.empty()) return "tool";
  // "CON.图标.….png" would be the console on Windows, whatever its extension.
  if (platform::is_device_name(stem)) stem.insert(std::min(stem.find('.'), stem.size()), "_");
  return stem;
}

// A text that comes back from UTF-8 unchanged is written as such.
bool round_trips(std::string_view gbk, std::string* utf8) {
  *utf8 = platform::gbk_to_utf8(gbk);
  std::string back;
  // A text counts as round-tripping only when conversion back succeeds and gives back exactly the
  // same bytes.
  return platform::utf8_to_gbk(*utf8, &back) && back == gbk;
}

// The first entry on the way from `dir` to `relative` below it (the entry itself included)
// that is a link, "" when none is. An export is meant for version control, which keeps links
// as they are: followed, one could read any file of the machine or write over it.
std::string first_link(const std::string& dir, const std::string& relative) {
  // Every prefix of the path below dir is checked in turn, from the first part to the last; dir
  // itself is not checked.
  std::string at = dir;
  for (const auto& part : fs_path(relative)) {
    const std::u8string name = part.u8string();
    at += "/" + std::string(name.begin(), name.end());
    if (platform::is_link(at)) return at;
  }
  return "";
}

std::string linked(const std::string& link) {
  return tools::say("{1} is a link; the export is not written through it",
                    "{1} 是链接；导出不会经由它写入", link);
}

std::string cannot_write(const std::string& file) {
  return tools::say("cannot write {1}", "无法写入 {1}", file);
}

}  // namespace

std::string export_file(const std::string& dir, const app::Category& category) {
  // Names the category's JSON file directly in dir.
  return dir + "/" + std::string(category.label) + ".json";
}

bool write_export(const std::string& dir, const app::Category& category,
                  const std::vector<editing::ToolRecord>& tools, const editing::ToolLayout& layout,
                  Failure* failure) {
  const std::string label(category.label);
  bool has_folder = false;  // made for the first file only: no empty folders in the export
  Json list = Json::array();
  for (const editing::ToolRecord& tool : tools) {
    Json entry = Json::object();
    for (const FieldKey& k : kFields) {
      // Fields that the layout lacks are left out of the entry altogether.
      if (!layout.has(k.field)) continue;
      const std::string& value = tool[k.field];
      std::string utf8;
      if (!k.bytes && round_trips(value, &utf8)) {
        entry[key_of(k.field)] = utf8;
        continue;
      }
      // An empty value is written as "" rather than as an empty file.
      if (value.empty()) {
        entry[key_of(k.field)] = "";
        continue;
      }
      // The name has the form "<label>/<stem>.<key>.<hash><ext>". The hash makes different values
      // of the same field land in different files.
      const std::string name = label + "/" + file_stem(tool) + "." + key_of(k.field) + "." +
                               hash_of(value) + extension_of(value, k.bytes);
      if (const std::string link = first_link(dir, name); !link.empty()) {
        *failure = {kExitFailed, linked(link)};
        return false;
      }
      std::error_code ec;
      // create_directories is called until it creates the folder or reports no error, which also
      // covers a folder that already exists.
      if (!has_folder) has_folder = fs::create_directories(fs_path(dir + "/" + label), ec) || !ec;
      // A failure here stops the export, leaving any files written so far in place.
      if (!platform::write_whole_file(dir + "/" + name, value)) {
        *failure = {kExitFailed, cannot_write(dir + "/" + name)};
        return false;
      }
      // An icon is written as a bare file name and a text as {"file": name}, so that read_value
      // can tell an inline text from a text stored in a file.
      entry[key_of(k.field)] = k.bytes ? Json(name) : Json{{"file", name}};
    }
    list.push_back(std::move(entry));
  }
  const Json document = {{"category", label}, {"tools", std::move(list)}};
  // The JSON file itself is checked for a link, just as the value files are.
  if (const std::string link = first_link(dir, label + ".json"); !link.empty()) {
    *failure = {kExitFailed, linked(link)};
    return false;
  }
  if (!platform::write_whole_file(export_file(dir, category), document.dump(2) + "\n")) {
    *failure = {kExitFailed, cannot_write(export_file(dir, category))};
    return false;
  }
  return true;
}

namespace {

// The bytes of a file the export names: a plain relative path below DIR.
bool read_named_file(const std::string& dir, const std::string& name, std::string* bytes,
                     std::string* why) {
  // lexically_normal turns "a/../b" into "b"; a name that still starts with ".." or has any root
  // after that is refused.
  const fs::path relative = fs_path(name).lexically_normal();
  // On Windows "/etc/x" is not absolute (it has no drive) but starts at the root all the same.
  if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
      relative.has_root_directory() || (!relative.empty() && *relative.begin() == "..")) {
    *why = tools::say("names a file outside the export: {1}", "指向导出之外的文件：{1}", name);
    return false;
  }
  // The generic form uses '/', so first_link and the read see the same path on every platform.
  const std::u8string generic8 = relative.generic_u8string();
  const std::string generic(generic8.begin(), generic8.end());
  if (const std::string link = first_link(dir, generic); !link.empty()) {
    *why =
        tools::say("names a link, which is not followed: {1}", "指向链接，不会跟随它：{1}", name);
    return false;
  }
  if (!platform::read_whole_file(dir + "/" + generic, kFileLimit, bytes)) {
    *why = tools::say("names a file that cannot be read: {1}", "指向无法读取的文件：{1}", name);
    return false;
  }
  return true;
}

bool read_value(const std::string& dir, const Json& value, bool icon, std::string* out,
                std::string* why) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // For an icon, an empty string means no icon; any other string is read as a file name.
    if (icon) return text.empty() ? (out->clear(), true) : read_named_file(dir, text, out, why);
    if (!platform::utf8_to_gbk(text, out)) {
      *why = tools::gbk_refusal(text);
      // gbk_refusal may give no reason; in that case a generic one is used.
      if (why->empty())
        *why = tools::say("holds a text that is not UTF-8", "含有不是 UTF-8 的文字");
      return false;
    }
    return true;
  }
  // A text may also be an object with exactly the single key "file", whose value is a string.
  if (!icon && value.is_object() && value.size() == 1 && value.contains("file") &&
      value["file"].is_string())
    return read_named_file(dir, value["file"].get<std::string>(), out, why);
  *why = icon ? tools::say("an icon is not a file name", "图标不是文件名")
              : tools::say("a text is neither a string nor {\"file\": ...}",
                           "文字既不是字符串也不是 {\"file\": ...}");
  return false;
}

bool read_tool(const std::string& dir, const Json& entry, ExportedTool* out, std::string* why) {
  if (!entry.is_object()) {
    *why = tools::say("a tool is not an object", "工具不是对象");
    return false;
  }
  // Keys not present in the entry leave their fields as the default ExportedTool has them.
  for (const auto& [key, value] : entry.items()) {
    const FieldKey* k = nullptr;
    for (const FieldKey& candidate : kFields)
      if (key_of(candidate.field) == key) k = &candidate;
    if (!k) {
      *why = tools::say("unknown field {1}", "未知字段 {1}", key);
      return false;
    }
    if (!read_value(dir, value, k->bytes, &out->tool[k->field], why)) {
      *why = key + ": " + *why;
      return false;
    }
    // has_display_name records whether the entry gave a display name at all.
    if (k->field == ToolField::display_name) out->has_display_name = true;
  }
  return true;
}

}  // namespace

bool read_export(const std::string& dir, const app::Category& category,
                 std::vector<ExportedTool>* tools, Failure* failure) {
  const std::string file = export_file(dir, category);
  // Every refusal here returns kExitUsage with "nothing was imported".
  auto bad = [&](const std::string& why) {
    *failure = {kExitUsage, tools::say("{1}: {2}; nothing was imported", "{1}：{2}；未导入任何内容",
                                       file, why)};
    return false;
  };
  if (platform::is_link(file))
    return bad(tools::say("is a link, which is not followed", "是链接，不会跟随它"));
  const tools::JsonLimits limits;
  std::string text, why;
  // When the path is a file, a failed read is put down to its size; otherwise it is reported as
  // unreadable.
  if (!platform::read_whole_file(file, limits.max_bytes, &text))
    return bad(platform::path_kind(file) == platform::PathKind::file
                   ? tools::say("is larger than {1} MiB", "大于 {1} MiB", limits.max_bytes >> 20)
                   : tools::say("cannot be read", "无法读取"));
  Json document;
  if (!tools::parse_bounded_json(text, &document, &why, limits)) return bad(why);
  if (!document.is_object() || !document.contains("tools") || !document["tools"].is_array())
    return bad(tools::say("has no list of tools", "没有工具列表"));
  // "category" is optional, but when present it must match this category's label.
  if (document.contains("category") && document["category"] != std::string(category.label))
    return bad(tools::say("is the export of another category", "是另一个分类的导出"));
  // On a failure partway through, tools keeps the entries read before it.
  tools->clear();
  for (const Json& entry : document["tools"]) {
    ExportedTool tool;
    std::string why;
    if (!read_tool(dir, entry, &tool, &why))
      return bad(tools::say("tool {1}: {2}", "第 {1} 个工具：{2}", tools->size() + 1, why));
    tools->push_back(std::move(tool));
  }
  return true;
}

}  // namespace toolbox

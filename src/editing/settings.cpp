/*
 * Reads, checks and writes a toolbox's settings.ini through kSettingRules, where each rule gives a
 * section, key, bounds and an accessor into Settings. Parsing walks the lines, tracks the current
 * [section] and hands each "key = value" to set_setting, collecting problems and keeping defaults.
 * settings_text writes every rule back with its meaning as a comment. read_settings and
 * write_settings add the file system: a bounded read, and a write to a .partial file that is
 * synced and then renamed over the old file.
 */
#include "editing/settings.h"

#include <charconv>
#include <memory>

#include "editing/messages.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/host_path.h"
#include "storage/error.h"

namespace editing {
namespace {

// Far more than any settings file: a larger one is not read.
constexpr int64_t kMostSettingsBytes = 64 * 1024;

std::string_view trimmed(std::string_view s) {
  // Only spaces, tabs and carriage returns are trimmed, so CRLF line ends lose their '\r'.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool parse_int(std::string_view text, int* out) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *out);
  // Requiring at == end rejects trailing text: "5x" fails, and so do "" and "+5", since from_chars
  // takes no plus sign.
  return ec == std::errc() && at == end;
}

// Reads the whole of a small file; 0, kFileNotFound, or another code.
int read_small_file(storage::FileSystem& fs, const std::string& path, std::string* text) {
  std::unique_ptr<storage::File> f;
  if (int rc = fs.open(path, storage::OpenMode::read_only, storage::ShareMode::deny_none, &f))
    return rc;
  const int64_t length = f->length();
  // A negative length is an error code and is passed on as the result.
  if (length < 0) return static_cast<int>(length);
  if (length > kMostSettingsBytes) return storage::kFileSizeWrong;
  text->assign(static_cast<size_t>(length), '\0');
  for (int64_t pos = 0; pos < length;) {
    const int64_t got = f->read_at(pos, text->data() + pos, static_cast<size_t>(length - pos));
    if (got < 0) return static_cast<int>(got);
    // If the file shrinks while it is read, a zero-byte read ends the loop and the text is cut to
    // what arrived.
    if (got == 0) {
      text->resize(static_cast<size_t>(pos));
      break;
    }
    pos += got;
  }
  return 0;
}

}  // namespace

std::string setting_name(const SettingRule& rule) {
  return std::string(rule.section) + "." + std::string(rule.key);
}

const SettingRule* find_setting(std::string_view name) {
  for (const SettingRule& rule : kSettingRules)
    if (setting_name(rule) == name) return &rule;
  return nullptr;
}

int setting_value(const Settings& settings, const SettingRule& rule) {
  // field takes a non-const Settings&, so the value is read through a copy.
  Settings copy = settings;
  return rule.field(copy);
}

bool set_setting(Settings* settings, std::string_view name, std::string_view value,
                 std::string* why) {
  const SettingRule* rule = find_setting(name);
  if (!rule) {
    *why = "没有名为 " + std::string(name) + " 的设置";
    return false;
  }
  int n = 0;
  // Bounds are inclusive: interval_minutes accepts 0 through 10080, and " 12 " passes after
  // trimming.
  if (!parse_int(trimmed(value), &n) || n < rule->least || n > rule->most) {
    *why = setting_name(*rule) + " 须是 " + std::to_string(rule->least) + " 到 " +
           std::to_string(rule->most) + " 之间的整数，而不是“" + std::string(value) + "”";
    return false;
  }
  rule->field(*settings) = n;
  return true;
}

std::string settings_path(const std::string& toolbox_dir) {
  return platform::native_join(platform::native_join(toolbox_dir, kSettingsFolderName),
                               kSettingsFileName);
}

Settings parse_settings(std::string_view text, std::vector<std::string>* problems) {
  Settings settings;
  std::string section;
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without '\n' is still handled, and a trailing '\n' adds no extra empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::string where = "settings.ini 第 " + std::to_string(line_number) + " 行：";
    // Spaces inside the brackets are trimmed, so "[ backups ]" selects "backups".
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems->push_back(where + "不是“名称 = 值”");
      continue;
    }
    // A key before any section header becomes ".key", which matches no rule and is reported.
    const std::string name = section + "." + std::string(trimmed(line.substr(0, equals)));
    std::string why;
    if (!set_setting(&settings, name, trimmed(line.substr(equals + 1)), &why))
      problems->push_back(where + why + "，按默认值处理");
  }
  return settings;
}

std::string settings_text(const Settings& settings) {
  std::string text = "; Tool manager settings of this toolbox\n";
  std::string_view section;
  for (const SettingRule& rule : kSettingRules) {
    // A header is written whenever a rule's section differs from the previous rule's, so sections
    // are grouped only as far as their rules sit together in kSettingRules.
    if (rule.section != section) {
      section = rule.section;
      text += "\n[" + std::string(section) + "]\n";
    }
    text += "; " + std::string(rule.meaning) + "\n" + std::string(rule.key) + " = " +
            std::to_string(setting_value(settings, rule)) + "\n";
  }
  return text;
}

Settings read_settings(storage::FileSystem& fs, const std::string& toolbox_dir,
                       std::vector<std::string>* problems) {
  const std::string path = settings_path(toolbox_dir);
  std::string text;
  const int rc = read_small_file(fs, path, &text);
  // A missing file or an unusable path gives the defaults with no problem reported; any other
  // error is reported and also gives the defaults.
  if (rc == storage::kFileNotFound || rc == storage::kBadPath) return Settings{};
  if (rc != 0) {
    problems->push_back(failure_text("无法读取 " + path + "，按默认设置处理", rc));
    return Settings{};
  }
  return parse_settings(text, problems);
}

bool write_settings(storage::FileSystem& fs, const std::string& toolbox_dir,
                    const Settings& settings, std::string* why) {
  const std::string folder = platform::native_join(toolbox_dir, kSettingsFolderName);
  // Existence is checked before make_folder, so the parent folder is synced only when the folder
  // is new.
  const bool there = platform::entry_exists(folder);
  if (!platform::make_folder(folder) || (!there && fs.sync_folder(folder) != 0)) {
    *why = "无法建立文件夹 " + folder;
    return false;
  }
  const std::string path = settings_path(toolbox_dir);
  const std::string partial = path + ".partial";
  (void)fs.remove(partial);
  const std::string text = settings_text(settings);
  std::unique_ptr<storage::File> f;
  int rc = fs.create(partial, &f);
  if (rc == 0) {
    const int64_t put = f->write_at(0, text.data(), text.size());
    // A short write counts as failure, with code -1.
    rc = put < 0 ? static_cast<int>(put) : put != static_cast<int64_t>(text.size()) ? -1 : 0;
  }
  if (rc == 0) rc = f->sync();
  // The file is closed before replace_file renames it over settings.ini.
  f.reset();
  if (rc == 0 && !platform::replace_file(partial, path)) rc = storage::kAccessDenied;
  if (rc == 0) rc = fs.sync_folder(path);
  if (rc != 0) {
    (void)fs.remove(partial);
    *why = failure_text("无法写入 " + path, rc);
    return false;
  }
  return true;
}

}  // namespace editing

// The keeper's settings of one toolbox, in <toolbox>/ToolManager/settings.ini so they travel
// with the stick: read once when the toolbox is found, written whole under a temporary name
// and renamed. Every setting, its default and its bounds stand in kSettingRules.
//
// The file is plain text, UTF-8:
//   [backups]
//   interval_minutes = 10
// Lines starting with ; or # are comments. An unknown key or a value out of bounds is named
// when the file is read and its default is used: a mistyped setting never stops a change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"

namespace editing {

inline constexpr std::string_view kSettingsFolderName = "ToolManager";
inline constexpr std::string_view kSettingsFileName = "settings.ini";

// When backups are taken and which are kept (editing/backups.h).
struct BackupPolicy {
  int interval_minutes = 10;  // a run backs a table up only when the newest backup is older
  int keep_all_days = 1;      // every backup younger than this is kept
  int daily_days = 30;        // then the first of each day, up to this age
  int weekly_weeks = 0;       // then the first of each week, up to this age; 0: for ever
};

struct Settings {
  BackupPolicy backups;
};

struct SettingRule {
  std::string_view section, key;  // `toolbox settings` names it section.key
  int& (*field)(Settings&);
  int least, most;
  std::string_view meaning;  // English, for `toolbox settings`
};

inline constexpr SettingRule kSettingRules[] = {
    {"backups", "interval_minutes", [](Settings& s) -> int& { return s.backups.interval_minutes; },
     0, 7 * 24 * 60,
     "a run backs a table up only when its newest backup is older than this (0: every run)"},
    {"backups", "keep_all_days", [](Settings& s) -> int& { return s.backups.keep_all_days; }, 1,
     3650, "every backup younger than this many days is kept"},
    {"backups", "daily_days", [](Settings& s) -> int& { return s.backups.daily_days; }, 1, 3650,
     "then the first backup of each day, up to this many days"},
    {"backups", "weekly_weeks", [](Settings& s) -> int& { return s.backups.weekly_weeks; }, 0, 5200,
     "then the first backup of each week, up to this many weeks (0: for ever)"},
};

// "section.key" of a rule.
std::string setting_name(const SettingRule& rule);
const SettingRule* find_setting(std::string_view name);
int setting_value(const Settings& settings, const SettingRule& rule);

// `value` (decimal) given to the setting `name`; false with the reason in *why (UTF-8).
bool set_setting(Settings* settings, std::string_view name, std::string_view value,
                 std::string* why);

// The settings file of the toolbox folder `toolbox_dir` (native path).
std::string settings_path(const std::string& toolbox_dir);

// The toolbox's settings: the defaults where the file or a line of it says nothing usable,
// each such line named in *problems (UTF-8). A missing file is no problem.
Settings read_settings(storage::FileSystem& fs, const std::string& toolbox_dir,
                       std::vector<std::string>* problems);
// The settings parsed from the file's text; the same rules.
Settings parse_settings(std::string_view text, std::vector<std::string>* problems);
std::string settings_text(const Settings& settings);

// Writes the whole file: a temporary file made durable, then renamed over the old one, so a
// crash leaves the old settings or the new, never half of either. False with *why (UTF-8).
bool write_settings(storage::FileSystem& fs, const std::string& toolbox_dir,
                    const Settings& settings, std::string* why);

}  // namespace editing

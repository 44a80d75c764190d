// backups, restore and settings: the copies of a category's table taken before a run's first
// change, listed, compared with the table and put back once what it would lose is named; the
// toolbox's settings that say when they are taken and how long they are kept.
#include <iostream>
#include <nlohmann/json.hpp>

#include "editing/restore_loss.h"
#include "editing/settings.h"
#include "options.h"
#include "say.h"
#include "storage/error.h"
#include "tools.h"

namespace toolbox {
namespace {

using Json = nlohmann::ordered_json;

// The tools a backup holds, or -1 when it cannot be opened.
int tool_count(const editing::Backup& b) {
  // Each backup gets its own database and table. Any open result other than opened gives -1, which
  // the listing shows as unreadable, or null in JSON.
  storage::Database db;
  editing::ToolTable table(db);
  if (table.open(b.table_file, true) != editing::OpenResult::opened) return -1;
  return table.count();
}

// The 工具名 of `names` (GBK), shown, joined by ", ".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // The separator goes only before the second and later names: {"a", "b"} gives "a, b".
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + shown(n);
  return out;
}

// What putting the backup back would lose, a line for each kind.
void print_loss(const editing::RestoreLoss& loss, const std::string& label,
                const std::string& name) {
  // After this heading, a line is printed only for each kind of loss that is non-empty.
  std::cout << "restoring " << label << " from " << name << " would lose what changed since:\n";
  if (!loss.added.empty())
    std::cout << "  added since, would be removed: " << joined(loss.added) << "\n";
  if (!loss.changed.empty())
    std::cout << "  changed since, would be as in the backup: " << joined(loss.changed) << "\n";
  if (!loss.removed.empty())
    std::cout << "  removed since, would come back: " << joined(loss.removed) << "\n";
  if (loss.reordered) std::cout << "  the order of the tools, would be as in the backup\n";
}

}  // namespace

// What changed in the table since `name` was taken, tool by tool.
int backup_diff(const Options& o) {
  // With --diff the backup's name comes from the option's value, so the only positional is the
  // category.
  if (o.positional.size() != 1)
    tools::usage_error(
        tools::say("backups --diff needs the CATEGORY", "backups --diff 需要指定分类"));
  Scope s = open_scope(o, o.positional[0]);
  const app::Category& c = s.category();
  // The backup is looked up by the category's table path and its name; an unknown name is a usage
  // error.
  const std::optional<editing::Backup> backup =
      s.folder.backups().find(s.folder.table_path(c), o.diff);
  if (!backup)
    tools::usage_error(tools::say("no backup {1} of {2}; toolbox backups {2} lists them",
                                  "{2} 没有备份 {1}；toolbox backups {2} 列出它的备份", o.diff,
                                  c.label));
  CategoryTable table(s, Access::read);
  editing::RestoreLoss d;
  editing::LossFailure unread;
  // restore_loss is retried until it succeeds. A failure reading the backup ends at once, since
  // waiting does not help it; a failure on the live table is retried while wait.again accepts its
  // error.
  while (!editing::restore_loss(storage::native_file_system(), table, *backup, &d, &unread)) {
    if (unread.in_backup)
      return report({kExitFailed, "cannot read backup " + o.diff + ": " +
                                      tools::storage_error_text(unread.error, backup->table_file)});
    if (!s.wait.again(table.error()))
      return report(storage_failure(table, "cannot read " + std::string(c.label)));
  }
  // The wait is told of success only once the comparison has been read.
  s.wait.succeeded();
  if (o.json) {
    // Names are stored as GBK and passed through shown before they go into JSON.
    const auto names = [](const std::vector<std::string>& gbk) {
      Json out = Json::array();
      for (const std::string& n : gbk) out.push_back(shown(n));
      return out;
    };
    // ordered_json keeps the keys in the order written here.
    std::cout << Json{{"backup", o.diff},
                      {"category", c.label},
                      {"time", editing::utc_text(backup->time)},
                      {"tools_then", d.tools_then},
                      {"tools_now", d.tools_now},
                      {"added", names(d.added)},
                      {"removed", names(d.removed)},
                      {"changed", names(d.changed)},
                      {"reordered", d.reordered}}
                     .dump(2)
              << "\n";
    return kExitDone;
  }
  std::cout << tools::say("{1} since backup {2} ({3} UTC, {4}): {5} now\n",
                          "{1}自备份 {2}（{3} UTC，{4}）以来：现有 {5}\n", c.label, o.diff,
                          editing::utc_text(backup->time), tools_count(d.tools_then),
                          tools_count(d.tools_now));
  // "no difference" is printed when d is empty; each line below is printed only for a non-empty
  // part.
  if (d.empty()) std::cout << tools::say("  no difference\n", "  没有不同\n");
  if (!d.added.empty())
    std::cout << tools::say("  added: ", "  添加了：") << joined(d.added) << "\n";
  if (!d.removed.empty())
    std::cout << tools::say("  removed: ", "  删除了：") << joined(d.removed) << "\n";
  if (!d.changed.empty())
    std::cout << tools::say("  changed: ", "  修改了：") << joined(d.changed) << "\n";
  if (d.reordered) std::cout << tools::say("  reordered\n", "  顺序变了\n");
  return kExitDone;
}

int backups_command(const Options& o) {
  // A --diff value hands the whole command to backup_diff, which has its own argument rule.
  if (!o.diff.empty()) return backup_diff(o);
  if (o.positional.size() > 1)
    tools::usage_error(tools::say("backups takes at most 1 argument", "backups 最多接受 1 个参数"));
  // With no argument, an empty category is passed; the categories listed are those that s.wanted
  // holds.
  const Scope s = open_scope(o, o.positional.empty() ? "" : o.positional[0]);
  Json all = Json::array();
  for (const app::Category* c : s.wanted) {
    for (const editing::Backup& b : s.folder.backups().list(s.folder.table_path(*c))) {
      const int count = tool_count(b);
      const std::string time = editing::utc_text(b.time);
      // In JSON mode every backup is gathered first and printed as one document after the loops.
      if (o.json) {
        all.push_back({{"name", b.name},
                       {"category", c->label},
                       {"time", time},
                       {"tools", count >= 0 ? Json(count) : Json(nullptr)},
                       {"file", b.table_file}});
        continue;
      }
      // Text mode prints one tab-separated line per backup: name, time, tool count, category.
      std::cout << b.name << "\t" << time << " UTC\t"
                << (count >= 0 ? tools_count(static_cast<size_t>(count))
                               : tools::say("unreadable", "无法读取"))
                << "\t" << c->label << "\n";
    }
  }
  if (o.json) std::cout << Json{{"backups", all}}.dump(2) << "\n";
  return kExitDone;
}

int restore_command(const Options& o) {
  if (o.positional.size() != 2)
    tools::usage_error(tools::say("restore takes CATEGORY BACKUP", "restore 需要 分类 备份"));
  Scope s = open_scope(o, o.positional[0]);
  const Folder& folder = s.folder;
  const app::Category& c = s.category();
  const std::string& name = o.positional[1];
  const std::optional<editing::Backup> backup = folder.backups().find(folder.table_path(c), name);
  if (!backup)
    tools::usage_error(tools::say("no backup {1} of {2}; toolbox backups {2} lists them",
                                  "{2} 没有备份 {1}；toolbox backups {2} 列出它的备份", name,
                                  c.label));
  // The table is opened for writing before the loss is read, and the same handle is used for the
  // restore.
  CategoryTable table(s, Access::write);
  tools::TableWait& wait = s.wait;
  // What it would lose is listed first, and needs --force: another program's work among it.
  const std::string label(c.label);
  editing::RestoreLoss loss;
  editing::LossFailure unread;
  // This is the same retry rule as in backup_diff, with "nothing was changed" added to each
  // failure.
  while (!editing::restore_loss(storage::native_file_system(), table, *backup, &loss, &unread)) {
    if (unread.in_backup)
      return report({kExitFailed, "cannot read backup " + name + ": " +
                                      tools::storage_error_text(unread.error, backup->table_file) +
                                      "; nothing was changed"});
    if (!wait.again(table.error()))
      return report(storage_failure(table, "cannot read " + label + "; nothing was changed"));
  }
  wait.succeeded();
  // An empty loss restores without asking; any loss is printed and then needs --force.
  if (!loss.empty()) {
    print_loss(loss, label, name);
    if (!o.force)
      return report({kExitFailed,
                     "not restored: it would lose the changes above; nothing was "
                     "changed (--force restores it all the same)"});
  }
  std::string why;
  editing::Backups::Restored restored;
  // The restore is retried only while the result is neither restored nor unsound and wait.again
  // accepts the error; an unsound result is never retried.
  do {
    restored = folder.backups().restore(table, *backup, &why);
  } while (restored != editing::Backups::Restored::restored &&
           restored != editing::Backups::Restored::unsound && wait.again(table.error()));
  if (restored != editing::Backups::Restored::restored) {
    // A lock conflict is reported as a storage failure; any other failure reports restore's own
    // reason.
    if (storage::is_lock_conflict(table.error()))
      return report(storage_failure(table, tools::say("cannot restore {1}; nothing was changed",
                                                      "无法恢复 {1}；未作任何改动", name)));
    return report({kExitFailed, tools::say("{1}; nothing was changed", "{1}；未作任何改动", why)});
  }
  // The last backup listed for the table after the restore is named as the copy of what was
  // replaced.
  std::cout << tools::say("restored {1} from {2} ({3}); what it replaced is backup {4}",
                          "已从 {2} 恢复{1}（{3}）；被替换的内容是备份 {4}", c.label, name,
                          tools_count(static_cast<size_t>(table.count())),
                          folder.backups().list(folder.table_path(c)).back().name)
            << "\n";
  return kExitDone;
}

int settings_command(const Options& o) {
  if (o.positional.size() > 2)
    tools::usage_error(
        tools::say("settings takes at most NAME VALUE", "settings 最多接受 名称 值"));
  // With no NAME, named stays null and every setting is printed.
  const editing::SettingRule* named =
      o.positional.empty() ? nullptr : editing::find_setting(o.positional[0]);
  if (!o.positional.empty() && !named)
    tools::usage_error(tools::say("no setting {1}; toolbox settings lists them",
                                  "没有设置 {1}；toolbox settings 列出全部设置", o.positional[0]));
  const Folder folder = open_folder(o.dir);
  storage::FileSystem& fs = storage::native_file_system();
  std::vector<std::string> problems;  // the folder's open has said them
  editing::Settings settings = editing::read_settings(fs, folder.dir(), &problems);
  // NAME VALUE first sets the value in memory, then writes the settings file. A refused value
  // reports the rule's least and most values as the range.
  if (o.positional.size() == 2) {
    std::string why;
    if (!editing::set_setting(&settings, o.positional[0], o.positional[1], &why))
      tools::usage_error(tools::say("{1} takes a whole number from {2} to {3}",
                                    "{1} 须是 {2} 到 {3} 之间的整数", o.positional[0],
                                    std::to_string(named->least), std::to_string(named->most)));
    if (!editing::write_settings(fs, folder.dir(), settings, &why))
      return report({kExitFailed, why});
  }
  // After a set, only the named rule is printed, now showing the new value.
  for (const editing::SettingRule& rule : editing::kSettingRules) {
    if (named && named != &rule) continue;
    std::cout << editing::setting_name(rule) << " = " << editing::setting_value(settings, rule)
              << "\t# " << rule.meaning << "\n";
  }
  return kExitDone;
}

}  // namespace toolbox

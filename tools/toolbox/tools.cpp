/*
 * Holds the pieces the commands share: reporting failures, looking up catalogue categories, and
 * opening a toolbox folder and its tables. Folder::open must come first, since it sets the
 * directory, the host directory and the backups that open_table uses. Scope, open_folder and
 * CategoryTable end the program through tools::stop on failure. for_each_category reads each
 * wanted category and collects the unreadable ones instead of stopping. Table notices are printed
 * after each open and, for writes, after each change.
 */
#include "tools.h"

#include <iostream>

#include "app/toolbox_folder.h"
#include "length_repair.h"
#include "notices.h"
#include "platform/command_line.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "say.h"
#include "storage/error.h"
#include "storage/recovery.h"
#include "terminal_text.h"

namespace toolbox {

// Returns the status, so callers can end with `return report(f)`.
int report(const Failure& f) {
  std::cerr << "toolbox: " << tools::terminal_text(f.message) << "\n";
  return f.status;
}

// A linear search for an exact label; nullptr when no category has it.
const app::Category* find_category(std::string_view label) {
  for (const app::Category& c : app::kCatalogue)
    if (c.label == label) return &c;
  return nullptr;
}

// An empty label means every category, in catalogue order. An unknown label fails as a usage error
// that lists every known label, separated by spaces.
bool categories(std::string_view label, std::vector<const app::Category*>* out, Failure* failure) {
  out->clear();
  if (label.empty()) {
    for (const app::Category& c : app::kCatalogue) out->push_back(&c);
    return true;
  }
  if (const app::Category* c = find_category(label)) {
    out->push_back(c);
    return true;
  }
  std::string known;
  for (const app::Category& c : app::kCatalogue)
    known += (known.empty() ? "" : " ") + std::string(c.label);
  *failure = {kExitUsage, tools::say("unknown category {1}; one of: {2}",
                                     "未知分类 {1}；应是其中之一：{2}", label, known)};
  return false;
}

// An empty dir means ".". Trailing slashes are stripped, but a lone "/" is kept; for example,
// "tb//" becomes "tb". Setting problems are printed and do not stop the open.
bool Folder::open(const std::string& dir, Failure* failure) {
  dir_ = dir.empty() ? "." : platform::folder_argument(dir);
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (!app::is_toolbox_folder(storage::native_file_system(), dir_)) {
    *failure = {kExitUsage, tools::say("{1} is not a toolbox folder (it needs List and Skin)",
                                       "{1} 不是工具箱目录（须有 List 和 Skin）", dir_)};
    return false;
  }
  // As the window holds its own folder: at a drive's root "E:", so a path below it keeps
  // its separator after the host's token.
  const std::string absolute =
      platform::native_folder(storage::native_file_system().absolute_path(dir_));
  // host_dir_ is left empty when the folder has no host form.
  if (!platform::native_to_host_path(absolute, &host_dir_)) host_dir_.clear();
  std::vector<std::string> problems;
  const editing::Settings settings =
      editing::read_settings(storage::native_file_system(), dir_, &problems);
  for (const std::string& p : problems) std::cerr << "toolbox: " << p << "\n";
  backups_ = std::make_shared<editing::Backups>(storage::native_file_system(), dir_,
                                                editing::Backups::Clock{}, settings.backups);
  return true;
}

std::string Folder::table_path(const app::Category& c) const {
  return app::category_table_path(storage::native_file_system(), dir_, c.base_name);
}

bool Folder::has_table(const app::Category& c) const {
  // The table is looked up ignoring case; an empty result means there is none.
  return !storage::native_file_system().find_ignoring_case(table_path(c)).empty();
}

namespace {

// What the table's last open or change met besides its result.
void say_notices(editing::ToolTable& table) {
  // Taking the notices empties the table's list, so each notice is printed once.
  for (const storage::Notice& n : table.take_notices())
    for (const std::string& line : tools::notice_lines(n)) std::cerr << "toolbox: " << line << "\n";
}

}  // namespace

// Opens one category's table. Any access other than read is first checked with refusal_to_write. A
// write access also gets a notice printer after each change and a backup guard. Reading opens the
// table read-only. Opening is retried as the wait allows.
bool Folder::open_table(editing::ToolTable& table, const app::Category& c, Access access,
                        tools::TableWait& wait, Failure* failure) const {
  const std::string path = table_path(c);
  if (access != Access::read) {
    const std::string refusal = tools::refusal_to_write(path, std::string(editing::kTablePassword));
    if (!refusal.empty()) {
      *failure = {kExitFailed, refusal};
      return false;
    }
  }
  // The hooks are reset because one table object is reused across categories (as in
  // for_each_category), and it must not keep callbacks from an earlier open.
  table.set_before_change({});
  table.set_after_change({});
  if (access == Access::write) {
    table.set_after_change([&table] { say_notices(table); });
    // A table in use is waited for by the change itself; anything else is said here.
    backups_->guard(table, [&table](const std::string& why) {
      if (!storage::is_lock_conflict(table.error()))
        std::cerr << "toolbox: " << tools::terminal_text(why) << "\n";
    });
  }
  editing::OpenResult result = editing::OpenResult::failed;
  wait.retry(
      [&] {
        result = table.open(path, access != Access::write);
        return result != editing::OpenResult::failed;
      },
      [&] { return table.error(); });
  say_notices(table);
  // insert().second is true only the first time a path is seen by this Folder, so the set-aside
  // note is printed once per table.
  if (result != editing::OpenResult::failed && told_set_aside_.insert(path).second) {
    auto& fs = storage::native_file_system();
    const std::string found = fs.find_ignoring_case(path);
    const std::string note = tools::set_aside_note(found, storage::set_aside_journals(fs, found));
    if (!note.empty()) std::cerr << "toolbox: " << note << "\n";
  }
  switch (result) {
    case editing::OpenResult::opened:
      return true;
    case editing::OpenResult::failed:
      *failure = storage_failure(table, tools::say("cannot open {1}", "无法打开 {1}", path));
      return false;
    // A table that opened with too few fields falls out of the switch to its own failure.
    case editing::OpenResult::too_few_fields:
      break;
  }
  *failure = {kExitFailed, tools::say("{1} has too few fields for a tool table",
                                      "{1} 的字段太少，不是工具表", path)};
  return false;
}

Folder open_folder(const std::string& dir) {
  Folder folder;
  Failure failure;
  if (!folder.open(dir, &failure)) tools::stop(failure.status, failure.message);
  return folder;
}

Scope open_scope(const Options& o, std::string_view label) {
  // The third member is true when the label is empty, the case where categories() returns every
  // category. Categories are resolved before the folder is opened, so an unknown label is reported
  // even when the folder is not a toolbox.
  Scope s{{}, {}, label.empty(), tools::TableWait(o.wait)};
  Failure failure;
  if (!categories(label, &s.wanted, &failure)) tools::stop(failure.status, failure.message);
  s.folder = open_folder(o.dir);
  return s;
}

// A failed open ends in tools::stop.
CategoryTable::CategoryTable(Scope& scope, const app::Category& category, Access access)
    : editing::ToolTable(db) {
  Failure failure;
  if (!scope.folder.open_table(*this, category, access, scope.wait, &failure))
    tools::stop(failure.status, failure.message);
}

bool read_tools(editing::ToolTable& table, std::vector<editing::ToolRecord>* tools,
                tools::TableWait& wait, Failure* failure) {
  int64_t failed = 0;
  // The retry decides from the table's error whether to try again; failed receives the record that
  // could not be read, for the message.
  if (wait.retry([&] { return table.read_all(tools, &failed); }, [&] { return table.error(); }))
    return true;
  *failure =
      storage_failure(table, tools::say("cannot read record {1} of {2}",
                                        "无法读取 {2} 的第 {1} 条记录", failed, table.path()));
  return false;
}

// Uses one table for every category. With all set, a category without a table is noted and skipped
// rather than counted as unreadable. A category that cannot be opened or read is reported,
// recorded, and passed over. each is called only for the categories that were read.
std::vector<Unreadable> for_each_category(const Folder& folder,
                                          const std::vector<const app::Category*>& wanted, bool all,
                                          tools::TableWait& wait, const EachCategory& each) {
  std::vector<Unreadable> unread;
  storage::Database db;
  editing::ToolTable table(db);
  for (const app::Category* c : wanted) {
    if (all && !folder.has_table(*c)) {
      std::cerr << "toolbox: " << tools::say("no table for {1}", "{1} 没有表", c->label) << "\n";
      continue;
    }
    Failure failure;
    std::vector<editing::ToolRecord> tools;
    if (!folder.open_table(table, *c, Access::read, wait, &failure) ||
        !read_tools(table, &tools, wait, &failure)) {
      report(failure);
      unread.push_back({c, failure.message});
      continue;
    }
    each(*c, table, tools);
  }
  return unread;
}

std::string describe(const editing::Cut& cut) {
  const std::string field = shown(editing::field_name(cut.field));
  switch (cut.why) {
    // Each case returns, except too_long, which falls out of the switch to the bytes message, such
    // as "takes 300 bytes and the table keeps 260".
    case editing::Cut::Why::zero_byte:
      return tools::say("{1} holds a 0 byte", "{1} 含有 0 字节", field);
    case editing::Cut::Why::no_field:
      return tools::say("{1} cannot be kept: the table has no such field",
                        "无法保存{1}：表中没有这个字段", field);
    case editing::Cut::Why::too_long:
      break;
  }
  return tools::say("{1} takes {2} bytes and the table keeps {3}",
                    "{1}占 {2} 字节，而表只能保存 {3} 字节", field, cut.bytes, cut.kept);
}

// Returns "" when every required field is filled; otherwise it names the first missing one.
std::string incomplete(const editing::ToolRecord& tool) {
  const std::optional<editing::ToolField> missing = editing::first_missing_required(tool);
  if (!missing) return "";
  return tools::say("{1} is empty, and a tool needs a 路径, a 目录 and a 工具名",
                    "{1}为空，而工具须有路径、目录和工具名", shown(editing::field_name(*missing)));
}

// The failure is always kExitFailed: the given text, ": ", then the table's storage error for its
// path.
Failure storage_failure(const editing::ToolTable& table, std::string_view what) {
  return {kExitFailed,
          std::string(what) + ": " + tools::storage_error_text(table.error(), table.path())};
}

// Converted from GBK and made fit for the terminal; utf8() below does only the conversion, for
// JSON.
std::string shown(std::string_view gbk) {
  return tools::terminal_text(platform::gbk_to_utf8(gbk));
}

std::string utf8(std::string_view gbk) {
  return platform::gbk_to_utf8(gbk);
}

std::string named(const editing::ToolRecord& t) {
  return shown(t.name) + " (" + shown(t.path) + ")";
}

// English picks "tool" or "tools" from n, while the Chinese wording is the same for any count.
std::string tools_count(size_t n) {
  return tools::say(n == 1 ? "{1} tool" : "{1} tools", "{1} 个工具", n);
}

}  // namespace toolbox

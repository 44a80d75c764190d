// What the toolbox command works on: a toolbox folder's category tables, read and written
// as whole tools through the tool table, waiting for a table another program holds.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "command.h"
#include "editing/backups.h"
#include "editing/tool_table.h"
#include "options.h"
#include "table_wait.h"

namespace toolbox {

using tools::kExitDone;
using tools::kExitFailed;  // a storage error, missing files, conflicts
using tools::kExitUsage;   // bad arguments or bad input

// A native path (UTF-8) as std::filesystem takes it, and back: std::filesystem's narrow
// strings are the ANSI code page on Windows, which cannot hold every name.
inline std::filesystem::path fs_path(const std::string& native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}
inline std::string native_string(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

// A failure to report: its message (UTF-8) and exit status.
struct Failure {
  int status = kExitFailed;
  std::string message;
};

// Says the failure on standard error and returns its status.
int report(const Failure& f);

// The category of a catalogue label, nullptr when none.
const app::Category* find_category(std::string_view label);
// The categories named: one label, or all eleven for "".
bool categories(std::string_view label, std::vector<const app::Category*>* out, Failure* failure);

// read_to_write: read now, to plan a write later, so refused as a write would be when the
// table's length repair would lose records.
enum class Access { read, read_to_write, write };

class Folder {
 public:
  // False when `dir` is no toolbox folder (List or Skin missing).
  bool open(const std::string& dir, Failure* failure);
  const std::string& dir() const { return dir_; }
  // The folder in the host's form, as it stands in a stored path's place of the token; ""
  // when the host's code page cannot write it.
  const std::string& host_dir() const { return host_dir_; }
  std::string table_path(const app::Category& c) const;
  bool has_table(const app::Category& c) const;
  // Opens the category's table, trying again while another program holds it. For writing,
  // a table whose length repair would lose records is refused before it is opened, and the
  // run's first change of it is preceded by a backup (a change without one is not made).
  bool open_table(editing::ToolTable& table, const app::Category& c, Access access,
                  tools::TableWait& wait, Failure* failure) const;
  // The backups of the folder's tables, and this run's.
  editing::Backups& backups() const { return *backups_; }

 private:
  std::string dir_, host_dir_;
  std::shared_ptr<editing::Backups> backups_;
  mutable std::set<std::string> told_set_aside_;  // tables whose set-aside journals were named
};

// The toolbox folder `dir` names; the command stops with why (status 2) when it is none.
Folder open_folder(const std::string& dir);

// What a command works in: the toolbox folder --dir names, the categories the command names
// by their labels in the 分类 menu, and the wait for a table another program holds.
struct Scope {
  Folder folder;
  std::vector<const app::Category*> wanted;
  bool all = false;  // no category was named: every one is wanted
  tools::TableWait wait;

  // The one category named.
  const app::Category& category() const { return *wanted.front(); }
};

// The scope of a command naming the category `label` ("" for all eleven) in --dir, before
// anything is read. The command stops with why (status 2) when there is no such category, or
// else no toolbox folder.
Scope open_scope(const Options& o, std::string_view label);

namespace detail {
struct TableDatabase {
  storage::Database db;
};
}  // namespace detail

// A category's table, opened for `access` in the scope's folder once another program lets go
// of it (the scope's wait goes on for the command's changes); the command stops with why when
// it cannot be opened.
class CategoryTable : private detail::TableDatabase, public editing::ToolTable {
 public:
  CategoryTable(Scope& scope, const app::Category& category, Access access);
  // The scope's one category.
  CategoryTable(Scope& scope, Access access) : CategoryTable(scope, scope.category(), access) {}
};

// Every tool of the open table, in record order, read again while another program holds it.
bool read_tools(editing::ToolTable& table, std::vector<editing::ToolRecord>* tools,
                tools::TableWait& wait, Failure* failure);

// A category whose tools could not be read, and why.
struct Unreadable {
  const app::Category* category;
  std::string why;
};

// Runs `each` on the tools of every category named (all eleven for ""), in catalogue order.
// A category without a table is said on standard error and left out when all were asked for;
// one that cannot be read is said there too, and the others go on. The ones not read.
using EachCategory = std::function<void(const app::Category& c, editing::ToolTable& table,
                                        const std::vector<editing::ToolRecord>& tools)>;
std::vector<Unreadable> for_each_category(const Folder& folder,
                                          const std::vector<const app::Category*>& wanted, bool all,
                                          tools::TableWait& wait, const EachCategory& each);

// What a table would not keep of a tool.
std::string describe(const editing::Cut& cut);
// Why a tool cannot be added at all (the add panel's rule), "" when it can.
std::string incomplete(const editing::ToolRecord& tool);

// The storage failure the table's last call left, as a message.
Failure storage_failure(const editing::ToolTable& table, std::string_view what);

// A stored text for a terminal (bytes outside the code page as U+FFFD, control characters as
// their pictures).
std::string shown(std::string_view gbk);
// A stored text as UTF-8 for JSON, which escapes what it must itself.
std::string utf8(std::string_view gbk);
// "name (path)" of a tool, shown.
std::string named(const editing::ToolRecord& t);
std::string tools_count(size_t n);

}  // namespace toolbox

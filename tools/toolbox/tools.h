// What the toolbox command works on: a toolbox folder's category tables, read and written
// as whole tools through the table operations and the editing rules the window uses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "command.h"
#include "editing/tool_table.h"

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

// The category of a catalogue label, nullptr when none.
const app::Category* find_category(std::string_view label);
// The categories named: one label, or all eleven for "".
bool categories(std::string_view label, std::vector<const app::Category*>* out, Failure* failure);

class Folder {
 public:
  // False when `dir` is no toolbox folder (List or Skin missing).
  bool open(const std::string& dir, Failure* failure);
  const std::string& dir() const { return dir_; }
  // The folder in the host's form, as it stands in a stored path's place of the token.
  const std::string& host_dir() const { return host_dir_; }
  std::string table_path(const app::Category& c) const;
  bool has_table(const app::Category& c) const;
  // Opens the category's table.
  bool open_table(editing::ToolTable& table, const app::Category& c, bool read_only,
                  Failure* failure) const;

 private:
  std::string dir_, host_dir_;
};

// Every tool of the open table, in record order.
bool read_tools(editing::ToolTable& table, std::vector<editing::ToolRecord>* tools,
                Failure* failure);

// Why a tool would not come back from a table as it is.
std::string describe(const editing::Cut& cut);

// The storage failure the table's last call left, as a message.
Failure storage_failure(const editing::ToolTable& table, std::string_view what);

// UTF-8 of a stored text for reading (bytes outside the code page as U+FFFD).
std::string shown(std::string_view gbk);

}  // namespace toolbox

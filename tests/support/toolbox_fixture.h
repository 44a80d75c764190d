// A host toolbox folder in a temporary directory: List/ with protected category tables,
// Skin/, and helpers to fill and read the tables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "editing/tool_record.h"
#include "fake_window.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/format.h"

namespace app_test {

// Texts in UTF-8; icons are raw bytes.
struct Tool {
  std::string name, path, directory, description, icon32, display_name, icon40, icon48;
  bool operator==(const Tool&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Tool& t) {
  return os << "{" << t.name << ", " << t.path << ", " << t.directory << ", " << t.description
            << ", icon " << t.icon32.size() << "/" << t.icon40.size() << "/" << t.icon48.size()
            << ", " << t.display_name << "}";
}

inline Tool sample_tool(const std::string& name) {
  return {name,
          "岚澄工具箱目录\\Tools\\" + name + ".exe",
          "岚澄工具箱目录\\Tools\\",
          name + "说明",
          "PNG32-" + name + std::string("\0\x89", 2),
          name + "/换行/显示",
          "PNG40-" + name,
          "PNG48-" + name};
}

// A native path (UTF-8) as std::filesystem takes one: through u8string, since its narrow
// strings are the ANSI code page on Windows.
inline std::filesystem::path fs_path(const std::string& native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

// A new folder in the system's temporary folder, as a native path.
inline std::string make_temp_folder(const std::string& prefix) {
  std::random_device seed;
  for (;;) {
    const auto p = std::filesystem::temp_directory_path() /
                   (prefix + std::to_string(seed()) + std::to_string(seed()));
    if (std::filesystem::create_directory(p)) {
      const std::u8string u = p.u8string();
      return std::string(u.begin(), u.end());
    }
  }
}

class Toolbox {
 public:
  Toolbox() : dir_(make_temp_folder("toolmgr-app-")) {
    std::filesystem::create_directory(fs_path(dir_ + "/List"));
    std::filesystem::create_directory(fs_path(dir_ + "/Skin"));
  }
  ~Toolbox() {
    std::error_code ec;
    std::filesystem::remove_all(fs_path(dir_), ec);
  }
  Toolbox(const Toolbox&) = delete;
  Toolbox& operator=(const Toolbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string table(const std::string& base) const { return dir_ + "/List/" + base + ".edb"; }

  // The host's table with narrower texts, so that short texts meet the panels' length checks;
  // `field_count` keeps the first fields, as an older host's table has them.
  static std::vector<storage::NewField> fields(int field_count = 8) {
    using editing::ToolField;
    return editing::host_table_fields(
        field_count,
        {{ToolField::name, 80}, {ToolField::description, 200}, {ToolField::display_name, 80}});
  }

  void create(const std::string& base, const std::vector<Tool>& tools, int field_count = 8) {
    std::string error;
    ASSERT_TRUE(storage::create_table(table(base), fields(field_count), "kestrova907", &error))
        << error;
    storage::Database db;
    ASSERT_TRUE(db.open_table(table(base), "kestrova907"));
    for (const Tool& t : tools) {
      ASSERT_TRUE(db.append_record());
      auto put = [&](const char* field, const std::string& value, bool bytes) {
        std::string name = gbk(field);
        if (db.find_field(name) == 0) return;
        ASSERT_TRUE(db.write_field(
            name, bytes ? storage::Value::bytes(value) : storage::Value::text(gbk(value))));
      };
      put("工具名", t.name, false);
      put("路径", t.path, false);
      put("目录", t.directory, false);
      put("说明", t.description, false);
      put("图标", t.icon32, true);
      put("处理后的工具名", t.display_name, false);
      put("图标40", t.icon40, true);
      put("图标48", t.icon48, true);
    }
  }

  // Every category table with one tool named after the category's file.
  void create_all(const std::vector<std::string>& bases) {
    for (const std::string& b : bases) create(b, {sample_tool(b + "-工具")});
  }

  std::vector<Tool> read(const std::string& base) const { return read_table(table(base)); }
  static std::vector<Tool> read_table(const std::string& path) {
    storage::Database db;
    std::vector<Tool> out;
    EXPECT_TRUE(db.open_table(path, "kestrova907"));
    int n = db.record_count();
    for (int i = 1; i <= n; ++i) {
      db.go_to_record(i);
      auto get = [&](const char* field, bool bytes) {
        std::string name = gbk(field);
        if (db.find_field(name) == 0) return std::string();
        std::string v = db.read_field(name).data;
        return bytes ? v : utf8(v);
      };
      out.push_back({get("工具名", false), get("路径", false), get("目录", false),
                     get("说明", false), get("图标", true), get("处理后的工具名", false),
                     get("图标40", true), get("图标48", true)});
    }
    return out;
  }

 private:
  std::string dir_;
};

}  // namespace app_test

#include "tools.h"

#include "app/toolbox_folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "storage/error.h"
#include "storage/format.h"

namespace toolbox {

const app::Category* find_category(std::string_view label) {
  for (const app::Category& c : app::kCatalogue)
    if (c.label == label) return &c;
  return nullptr;
}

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
  for (const app::Category& c : app::kCatalogue) known += " " + std::string(c.label);
  *failure = {kExitUsage, "unknown category " + std::string(label) + "; one of:" + known};
  return false;
}

bool Folder::open(const std::string& dir, Failure* failure) {
  dir_ = dir.empty() ? "." : dir;
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (!app::is_toolbox_folder(storage::native_file_system(), dir_)) {
    *failure = {kExitUsage, dir_ + " is not a toolbox folder (it needs List and Skin)"};
    return false;
  }
  const std::string absolute = storage::native_file_system().absolute_path(dir_);
  if (!platform::native_to_host_path(absolute, &host_dir_)) host_dir_.clear();
  return true;
}

std::string Folder::table_path(const app::Category& c) const {
  return app::category_table_path(storage::native_file_system(), dir_, c.base_name);
}

bool Folder::has_table(const app::Category& c) const {
  return !storage::native_file_system().find_ignoring_case(table_path(c)).empty();
}

bool Folder::open_table(storage::Database& db, const app::Category& c, bool read_only,
                        Failure* failure) const {
  storage::OpenOptions options;
  options.read_only = read_only;
  db.close_table();
  if (!db.open_table(table_path(c), app::kTablePassword, options)) {
    *failure = storage_failure(db, "cannot open " + table_path(c));
    return false;
  }
  if (!editing::is_supported_field_count(db.field_count())) {
    *failure = {kExitFailed, table_path(c) + " has too few fields for a tool table"};
    return false;
  }
  return true;
}

bool read_tools(storage::Database& db, std::vector<editing::ToolRecord>* tools,
                editing::ToolLayout* layout, Failure* failure) {
  editing::DatabaseFieldStore store(db);
  *layout = editing::tool_layout(store);
  tools->clear();
  const int n = db.record_count();
  for (int i = 1; i <= n; ++i) {
    editing::ToolRecord tool;
    if (!editing::read_tool(store, i, &tool)) {
      *failure = storage_failure(db, "cannot read record " + std::to_string(i));
      return false;
    }
    tools->push_back(std::move(tool));
  }
  return true;
}

std::string why_not_kept_whole(const storage::Database& db, const editing::ToolLayout& layout,
                               const editing::ToolRecord& tool) {
  using editing::ToolField;
  for (ToolField f : {ToolField::name, ToolField::path, ToolField::directory,
                      ToolField::description, ToolField::display_name}) {
    if (!layout.has(f)) continue;
    const storage::FieldDescriptor& d = db.fields()[layout.number[static_cast<int>(f)] - 1];
    const std::string& value = tool[f];
    const std::string field = shown(editing::field_name(f));
    if (value.find('\0') != std::string::npos) return field + " holds a 0 byte";
    if (d.type == storage::kText && value.size() > static_cast<size_t>(d.size))
      return field + " takes " + std::to_string(value.size()) + " bytes and the table keeps " +
             std::to_string(d.size);
  }
  return "";
}

Failure storage_failure(const storage::Database& db, std::string_view what) {
  return {kExitFailed, std::string(what) + ": " + std::to_string(db.error()) + " " +
                           std::string(storage::error_text(db.error()))};
}

bool same_tool(const editing::ToolRecord& a, const editing::ToolRecord& b) {
  if (!a.path.empty() && a.path == b.path) return true;
  return !a.name.empty() && a.name == b.name;
}

int find_same(const std::vector<editing::ToolRecord>& tools, const editing::ToolRecord& tool) {
  for (size_t i = 0; i < tools.size(); ++i)
    if (same_tool(tools[i], tool)) return static_cast<int>(i) + 1;
  return 0;
}

std::string shown(std::string_view gbk) {
  return platform::gbk_to_utf8(gbk);
}

}  // namespace toolbox

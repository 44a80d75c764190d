#include "tools.h"

#include "app/toolbox_folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "storage/error.h"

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

bool Folder::open_table(editing::ToolTable& table, const app::Category& c, bool read_only,
                        Failure* failure) const {
  switch (table.open(table_path(c), read_only)) {
    case editing::OpenResult::opened:
      return true;
    case editing::OpenResult::failed:
      *failure = storage_failure(table, "cannot open " + table_path(c));
      return false;
    case editing::OpenResult::too_few_fields:
      break;
  }
  *failure = {kExitFailed, table_path(c) + " has too few fields for a tool table"};
  return false;
}

bool read_tools(editing::ToolTable& table, std::vector<editing::ToolRecord>* tools,
                Failure* failure) {
  int64_t failed = 0;
  if (table.read_all(tools, &failed)) return true;
  *failure = storage_failure(table, "cannot read record " + std::to_string(failed));
  return false;
}

std::string describe(const editing::Cut& cut) {
  const std::string field = shown(editing::field_name(cut.field));
  if (cut.zero_byte) return field + " holds a 0 byte";
  return field + " takes " + std::to_string(cut.bytes) + " bytes and the table keeps " +
         std::to_string(cut.kept);
}

Failure storage_failure(const editing::ToolTable& table, std::string_view what) {
  return {kExitFailed, std::string(what) + ": " + std::to_string(table.error()) + " " +
                           std::string(storage::error_text(table.error()))};
}

std::string shown(std::string_view gbk) {
  return platform::gbk_to_utf8(gbk);
}

}  // namespace toolbox

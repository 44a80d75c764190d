#include "editing/tool_record.h"
#include "storage/error.h"
#include "storage/format.h"

// Kept apart from the record rules so that they link without the storage engine.
namespace editing {

int DatabaseFieldStore::field_count() {
  return db_.has_current_table() ? db_.field_count() : 0;
}

int DatabaseFieldStore::find_field(std::string_view name) {
  return db_.has_current_table() ? db_.find_field(name) : 0;
}

bool DatabaseFieldStore::go_to_record(int64_t n) {
  return db_.go_to_record(n);
}

bool DatabaseFieldStore::append_record() {
  return db_.append_record();
}

bool DatabaseFieldStore::read_field(int number, std::string* value) {
  storage::Value v = db_.read_field(number);
  if (db_.error() != storage::kOk) return false;
  *value = std::move(v.data);
  return true;
}

bool DatabaseFieldStore::write_field(int number, const storage::Value& value) {
  return db_.write_field(number, value);
}

AddResult add_tool_to_table(storage::Database& db, const ToolRecord& tool, AddMode mode,
                            const TextWidth& text_width) {
  DatabaseFieldStore store(db);
  const int before = db.has_current_table() ? db.record_count() : 0;
  const AddResult result =
      mode == AddMode::as_stored ? add_stored_tool(store, tool) : add_tool(store, tool, text_width);
  // The new record is still the current one.
  if (result == AddResult::name_not_written && db.has_current_table() &&
      db.record_count() > before && db.mark_deleted())
    db.pack_table();
  return result;
}

}  // namespace editing

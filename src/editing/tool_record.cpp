/*
 * Maps a tool's fields onto the numbered fields of a table and reads or writes one record through
 * a FieldStore. tool_layout looks up each field by its host name; a field the table lacks gets
 * number 0 and is skipped or counted as unwritten. Adding appends a record and writes the name
 * first, then the other fields, ending in write_tail; saving writes into the current record. Icons
 * are written as bytes, every other field as text.
 */
#include "editing/tool_record.h"

#include "editing/display_name.h"

namespace editing {
namespace {

using F = ToolField;

int number_of(const ToolLayout& layout, ToolField f) {
  return layout.number[static_cast<int>(f)];
}

bool is_icon(ToolField f) {
  return f == F::icon32 || f == F::icon40 || f == F::icon48;
}

// Writes one field when the table has it; a field it lacks counts as not written.
bool write_one(FieldStore& store, const ToolLayout& layout, ToolField f, std::string_view value) {
  const int n = number_of(layout, f);
  // A missing field returns false here, unlike write_if_present, which treats it as success.
  if (n == 0) return false;
  if (is_icon(f)) return store.write_field(n, storage::Value::bytes(value));
  return store.write_field(n, storage::Value::text(value));
}

// Writes a field the table has; true when it has none or the write succeeded.
bool write_if_present(FieldStore& store, const ToolLayout& layout, ToolField f,
                      std::string_view value) {
  return !layout.has(f) || write_one(store, layout, f, value);
}

// Tables of seven fields or fewer come from hosts that did not read 处理后的工具名 yet: the
// panels leave it as it is there.
constexpr int kDisplayNameFieldCount = 8;

// The panels' write order after the name: the display name before the two larger icons.
// True when every field the table has was written.
bool write_tail(FieldStore& store, const ToolLayout& layout, const ToolRecord& tool,
                std::string_view display_name) {
  bool all = true;
  // The display name is written only when the field exists and the table has at least eight
  // fields.
  if (layout.has(F::display_name) && store.field_count() >= kDisplayNameFieldCount)
    all &= write_one(store, layout, F::display_name, display_name);
  all &= write_if_present(store, layout, F::icon40, tool.icon40);
  all &= write_if_present(store, layout, F::icon48, tool.icon48);
  return all;
}

// The description is in ToolField's order, so that a field's row is found by its number.
constexpr bool host_fields_in_order() {
  // Lets field_name and host_table_fields index kHostFields directly by enum value.
  for (int i = 0; i < kToolFieldCount; ++i)
    if (kHostFields[i].field != static_cast<ToolField>(i)) return false;
  return true;
}
static_assert(host_fields_in_order());

}  // namespace

std::string_view field_name(ToolField f) {
  return kHostFields[static_cast<int>(f)].name;
}

std::vector<storage::NewField> host_table_fields(int field_count,
                                                 std::initializer_list<FieldWidth> widths) {
  std::vector<storage::NewField> fields;
  for (const HostField& f : kHostFields) {
    if (static_cast<int>(fields.size()) == field_count) break;
    storage::NewField made{std::string(f.name), f.type, f.width};
    for (const FieldWidth& w : widths)
      if (w.field == f.field) made = {std::string(f.name), storage::kText, w.width};
    fields.push_back(std::move(made));
  }
  return fields;
}

std::string& ToolRecord::operator[](ToolField f) {
  switch (f) {
    case F::name:
      return name;
    case F::path:
      return path;
    case F::directory:
      return directory;
    case F::description:
      return description;
    case F::icon32:
      return icon32;
    case F::display_name:
      return display_name;
    case F::icon40:
      return icon40;
    case F::icon48:
      // icon48 leaves the switch, so every path returns a reference.
      break;
  }
  return icon48;
}

const std::string& ToolRecord::operator[](ToolField f) const {
  // The const_cast only selects the non-const overload; the result is handed back as const.
  return const_cast<ToolRecord&>(*this)[f];
}

std::optional<ToolField> first_missing_required(const ToolRecord& tool) {
  // The order sets which missing field is reported first: path, then directory, then name.
  for (F f : {F::path, F::directory, F::name})
    if (tool[f].empty()) return f;
  return std::nullopt;
}

ToolLayout tool_layout(FieldStore& store) {
  ToolLayout layout;
  if (store.field_count() <= 0) return layout;
  for (int i = 0; i < kToolFieldCount; ++i)
    layout.number[i] = store.find_field(field_name(static_cast<ToolField>(i)));
  return layout;
}

bool read_tool(FieldStore& store, int64_t record_number, ToolRecord* out) {
  const ToolLayout layout = tool_layout(store);
  // *out is assigned only at the end, so any failed read leaves it untouched; fields the table
  // lacks stay empty.
  if (store.field_count() <= 0 || !store.go_to_record(record_number)) return false;
  ToolRecord tool;
  for (ToolField f : {F::name, F::path, F::directory, F::description, F::icon32, F::icon40,
                      F::icon48, F::display_name}) {
    const int n = number_of(layout, f);
    if (n != 0 && !store.read_field(n, &tool[f])) return false;
  }
  *out = std::move(tool);
  return true;
}

namespace {

// Appends a record and writes the tool in the add order, with `display_name`.
AddResult append_in_add_order(FieldStore& store, const ToolRecord& tool,
                              std::string_view display_name) {
  const ToolLayout layout = tool_layout(store);
  if (store.field_count() <= 0) return AddResult::append_failed;
  // This is checked before appending, so a table with no name field gains no record.
  if (!layout.has(F::name)) return AddResult::name_not_written;
  if (!store.append_record()) return AddResult::append_failed;
  if (!write_one(store, layout, F::name, tool.name)) return AddResult::name_not_written;
  bool all = true;
  all &= write_if_present(store, layout, F::description, tool.description);
  all &= write_if_present(store, layout, F::directory, tool.directory);
  all &= write_if_present(store, layout, F::path, tool.path);
  all &= write_if_present(store, layout, F::icon32, tool.icon32);
  all &= write_tail(store, layout, tool, display_name);
  // partly_written means the name was written but some other field the table has was not.
  return all ? AddResult::added : AddResult::partly_written;
}

}  // namespace

AddResult add_tool(FieldStore& store, const ToolRecord& tool, const TextWidth& text_width) {
  // A new tool gets a display name derived from its name; add_stored_tool keeps the stored one.
  return append_in_add_order(store, tool, make_display_name(tool.name, text_width));
}

AddResult add_stored_tool(FieldStore& store, const ToolRecord& tool) {
  return append_in_add_order(store, tool, tool.display_name);
}

bool save_tool(FieldStore& store, const ToolRecord& tool, const TextWidth& text_width,
               bool* all_written) {
  const ToolLayout layout = tool_layout(store);
  // If the name cannot be written, nothing else is tried and *all_written is left unset.
  if (!write_one(store, layout, F::name, tool.name)) return false;
  bool all = true;
  all &= write_if_present(store, layout, F::description, tool.description);
  // Path is written before directory here, the reverse of the add order.
  all &= write_if_present(store, layout, F::path, tool.path);
  all &= write_if_present(store, layout, F::directory, tool.directory);
  all &= write_if_present(store, layout, F::icon32, tool.icon32);
  all &= write_tail(store, layout, tool, make_display_name(tool.name, text_width));
  if (all_written) *all_written = all;
  return true;
}

bool rename_tool(FieldStore& store, std::string_view display_name) {
  // Writes only the display name of the current record, without write_tail's field-count check.
  return write_one(store, tool_layout(store), F::display_name, display_name);
}

std::vector<ToolField> carried_fields(const ToolLayout& layout) {
  std::vector<ToolField> fields;
  for (ToolField f : {F::name, F::path, F::directory, F::description, F::icon32, F::icon40,
                      F::icon48, F::display_name})
    if (layout.has(f)) fields.push_back(f);
  return fields;
}

bool write_tool_field(FieldStore& store, const ToolLayout& layout, ToolField f,
                      const ToolRecord& tool) {
  return write_one(store, layout, f, tool[f]);
}

bool write_tool(FieldStore& store, const ToolRecord& tool) {
  const ToolLayout layout = tool_layout(store);
  bool all = true;
  // Writing continues after a failure, so every field the table has is tried.
  for (ToolField f : carried_fields(layout))
    if (!write_one(store, layout, f, tool[f])) all = false;
  return all;
}

}  // namespace editing

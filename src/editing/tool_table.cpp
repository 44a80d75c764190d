#include "editing/tool_table.h"

#include "platform/path_case.h"
#include "storage/format.h"

namespace editing {

using F = ToolField;

OpenResult ToolTable::open(const std::string& path, bool read_only) {
  db_.close_table();
  path_ = path;
  storage::OpenOptions options;
  options.read_only = read_only;
  if (!db_.open_table(path, kTablePassword, options)) return OpenResult::failed;
  if (!is_supported_field_count(db_.field_count())) return OpenResult::too_few_fields;
  return OpenResult::opened;
}

int ToolTable::count() {
  return is_open() ? db_.record_count() : 0;
}

ToolLayout ToolTable::layout() {
  DatabaseFieldStore store(db_);
  return tool_layout(store);
}

void ToolTable::list(const std::function<void(const ToolRef&, const ListCells&)>& each) {
  if (!is_open()) return;
  constexpr F kShown[] = {F::name, F::path, F::directory, F::description};
  int number[4];
  for (int c = 0; c < 4; ++c) number[c] = db_.find_field(field_name(kShown[c]));
  const int n = db_.record_count();
  ListCells cells;
  for (int i = 1; i <= n; ++i) {
    db_.go_to_record(i);
    for (int c = 0; c < 4; ++c) cells[c] = number[c] > 0 ? db_.read_field(number[c]).data : "";
    each(ToolRef{i, 0, cells[0], cells[1]}, cells);
  }
}

bool ToolTable::read(int64_t record, ToolRecord* tool, ToolRef* ref) {
  DatabaseFieldStore store(db_);
  ToolRecord read;
  if (!read_tool(store, record, &read)) return false;
  if (ref) {
    int32_t id = 0;
    // The record stays current after read_tool; its id goes with what the user saw.
    if (!db_.read_record_id(&id)) return false;
    *ref = ToolRef{record, id, read.name, read.path};
  }
  *tool = std::move(read);
  return true;
}

bool ToolTable::read_all(std::vector<ToolRecord>* tools, int64_t* failed_record) {
  DatabaseFieldStore store(db_);
  tools->clear();
  const int n = count();
  for (int i = 1; i <= n; ++i) {
    ToolRecord tool;
    if (!read_tool(store, i, &tool)) {
      if (failed_record) *failed_record = i;
      return false;
    }
    tools->push_back(std::move(tool));
  }
  return true;
}

bool ToolTable::read_display_name(const ToolRef& tool, std::string* display_name) {
  const ToolLayout l = layout();
  DatabaseFieldStore store(db_);
  return l.has(F::display_name) && go_to(tool) &&
         store.read_field(l.number[static_cast<int>(F::display_name)], display_name);
}

AddResult ToolTable::add(const ToolRecord& tool, AddMode mode, const TextWidth& text_width) {
  DatabaseFieldStore store(db_);
  const int before = count();
  const AddResult result =
      mode == AddMode::as_stored ? add_stored_tool(store, tool) : add_tool(store, tool, text_width);
  // The new record is still the current one.
  if (result == AddResult::name_not_written && is_open() && db_.record_count() > before &&
      db_.mark_deleted())
    db_.pack_table();
  return result;
}

SaveResult ToolTable::save(const ToolRef& tool, const ToolRecord& values,
                           const TextWidth& text_width) {
  DatabaseFieldStore store(db_);
  bool all_written = false;
  if (!go_to(tool) || !save_tool(store, values, text_width, &all_written))
    return SaveResult::not_saved;
  return all_written ? SaveResult::saved : SaveResult::partly_saved;
}

bool ToolTable::rename(const ToolRef& tool, std::string_view display_name) {
  DatabaseFieldStore store(db_);
  return go_to(tool) && rename_tool(store, display_name);
}

bool ToolTable::replace(const ToolRef& tool, const ToolRecord& values) {
  DatabaseFieldStore store(db_);
  return go_to(tool) && write_tool(store, values);
}

RemoveResult ToolTable::remove(const ToolRef& tool) {
  if (!go_to(tool) || !db_.mark_deleted()) return RemoveResult::not_marked;
  return db_.pack_table() ? RemoveResult::removed : RemoveResult::not_packed;
}

ExchangeResult ToolTable::exchange(const ToolRef& a, const ToolRef& b) {
  DatabaseFieldStore store(db_);
  const ToolLayout l = tool_layout(store);
  const std::vector<ToolField> fields = carried_fields(l);
  // Writes the first `n` fields of `values` into `tool`'s record; the number written before
  // a failure goes to *written.
  auto write = [&](const ToolRef& tool, const ToolRecord& values, size_t n, size_t* written) {
    *written = 0;
    if (!go_to(tool)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!write_tool_field(store, l, fields[i], values)) return false;
      ++*written;
    }
    return true;
  };

  ToolRecord ra, rb;
  if (!read_tool(store, a.record, &ra) || !read_tool(store, b.record, &rb))
    return ExchangeResult::not_read;
  // What was written is put back, so that the two tools are never left partly exchanged.
  size_t done_a = 0, done_b = 0, put_back = 0;
  bool restored;
  if (!write(a, rb, fields.size(), &done_a)) {
    restored = write(a, ra, done_a, &put_back);
  } else if (!write(b, ra, fields.size(), &done_b)) {
    restored = write(b, rb, done_b, &put_back) && write(a, ra, fields.size(), &put_back);
  } else {
    return ExchangeResult::exchanged;
  }
  return restored ? ExchangeResult::put_back : ExchangeResult::not_put_back;
}

std::optional<Cut> ToolTable::first_cut(const ToolRecord& tool) {
  const ToolLayout l = layout();
  for (F f : {F::name, F::path, F::directory, F::description, F::display_name}) {
    if (!l.has(f)) continue;
    const storage::FieldDescriptor& d = db_.fields()[l.number[static_cast<int>(f)] - 1];
    const std::string& value = tool[f];
    if (value.find('\0') != std::string::npos) return Cut{f, true};
    if (d.type == storage::kText && value.size() > static_cast<size_t>(d.size))
      return Cut{f, false, value.size(), d.size};
  }
  return std::nullopt;
}

bool same_tool(const ToolRecord& a, const ToolRecord& b) {
  // A stored path is a Windows path: its case does not make another file.
  if (!a.path.empty() && platform::same_path(a.path, b.path)) return true;
  return !a.name.empty() && a.name == b.name;
}

int64_t find_same(const std::vector<ToolRecord>& tools, const ToolRecord& tool) {
  for (size_t i = 0; i < tools.size(); ++i)
    if (same_tool(tools[i], tool)) return static_cast<int64_t>(i) + 1;
  return 0;
}

MergePlan plan_merge(const std::vector<ToolRecord>& existing,
                     const std::vector<ToolRecord>& incoming, OnExisting on_existing) {
  MergePlan plan;
  for (const ToolRecord& t : incoming) {
    const int64_t record = find_same(existing, t);
    if (record == 0)
      plan.add.push_back(t);
    else if (on_existing == OnExisting::skip)
      plan.skipped.push_back(t);
    else if (on_existing == OnExisting::replace)
      plan.replace.push_back({record, t});
    else
      plan.conflicts.push_back({record, t});
  }
  return plan;
}

std::optional<CutTool> first_cut_tool(ToolTable& table, const MergePlan& plan) {
  for (const PlacedTool& p : plan.replace)
    if (std::optional<Cut> cut = table.first_cut(p.tool)) return CutTool{&p.tool, *cut};
  for (const ToolRecord& t : plan.add)
    if (std::optional<Cut> cut = table.first_cut(t)) return CutTool{&t, *cut};
  return std::nullopt;
}

std::vector<std::pair<ToolRecord, Cut>> take_out_cut_tools(ToolTable& table, MergePlan* plan) {
  std::vector<std::pair<ToolRecord, Cut>> out;
  std::erase_if(plan->add, [&](const ToolRecord& t) {
    const std::optional<Cut> cut = table.first_cut(t);
    if (cut) out.push_back({t, *cut});
    return cut.has_value();
  });
  return out;
}

std::optional<MergeFailure> apply_merge(ToolTable& table, const MergePlan& plan,
                                        const std::function<void(const ToolRecord&)>& written) {
  using Kind = MergeFailure::Kind;
  for (const PlacedTool& p : plan.replace) {
    // Read again first: if the host moved another tool there since the plan, nothing is
    // overwritten.
    ToolRecord there;
    if (!table.read(p.record, &there) || !same_tool(there, p.tool))
      return MergeFailure{Kind::moved, p.tool, p.record};
    if (!table.replace(ToolRef{p.record, 0, there.name, there.path}, p.tool))
      return MergeFailure{Kind::not_replaced, p.tool, p.record};
    if (written) written(p.tool);
  }
  for (const ToolRecord& t : plan.add) {
    const AddResult result = table.add(t, AddMode::as_stored);
    if (result == AddResult::partly_written) return MergeFailure{Kind::partly_added, t};
    if (result != AddResult::added) return MergeFailure{Kind::not_added, t};
    if (written) written(t);
  }
  return std::nullopt;
}

}  // namespace editing

#include "editing/tool_table.h"

#include "platform/path_case.h"
#include "storage/error.h"
#include "storage/format.h"

namespace editing {

using F = ToolField;

OpenResult ToolTable::open(const std::string& path, bool read_only) {
  db_.close_table();
  path_ = path;
  read_only_ = read_only;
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
    int32_t id = 0;
    if (!db_.read_record_id(&id)) id = 0;
    for (int c = 0; c < 4; ++c) cells[c] = number[c] > 0 ? db_.read_field(number[c]).data : "";
    each(ToolRef{i, id, cells[0], cells[1]}, cells);
  }
}

bool ToolTable::read_stamp(std::string* stamp) {
  std::string table, side;
  if (!is_open() || !db_.read_headers(&table, &side)) return false;
  *stamp = table + side;
  return true;
}

bool ToolTable::holds(const ToolRef& tool) {
  moved_ = false;
  const int n = count();
  if (n == 0 && db_.error() != storage::kOk) return false;
  if (tool.record < 1 || tool.record > n) {
    moved_ = true;
    return false;
  }
  if (!db_.go_to_record(tool.record)) return false;
  int32_t id = 0;
  if (tool.id != 0 && !db_.read_record_id(&id)) return false;
  const ToolLayout l = layout();
  DatabaseFieldStore store(db_);
  std::string name, path;
  auto read = [&](F f, std::string* out) {
    return !l.has(f) || store.read_field(l.number[static_cast<int>(f)], out);
  };
  if (!read(F::name, &name) || !read(F::path, &path)) return false;
  moved_ = (tool.id != 0 && id != tool.id) || name != tool.name || path != tool.path;
  return !moved_;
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
  // a failure goes to *written. Both records were checked before the first write: a half
  // exchanged record no longer holds the tool it is put back to.
  auto write = [&](const ToolRef& tool, const ToolRecord& values, size_t n, size_t* written) {
    *written = 0;
    if (!db_.go_to_record(tool.record)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!write_tool_field(store, l, fields[i], values)) return false;
      ++*written;
    }
    return true;
  };

  ToolRecord ra, rb;
  if (!holds(a) || !holds(b) || !read_tool(store, a.record, &ra) ||
      !read_tool(store, b.record, &rb))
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
  for (F f : {F::name, F::path, F::directory, F::description, F::display_name, F::icon32, F::icon40,
              F::icon48}) {
    const std::string& value = tool[f];
    if (!l.has(f)) {
      if (!value.empty()) return Cut{f, Cut::Why::no_field};
      continue;
    }
    if (f == F::icon32 || f == F::icon40 || f == F::icon48) continue;
    const storage::FieldDescriptor& d = db_.fields()[l.number[static_cast<int>(f)] - 1];
    if (value.find('\0') != std::string::npos) return Cut{f, Cut::Why::zero_byte};
    if (d.type == storage::kText && value.size() > static_cast<size_t>(d.size))
      return Cut{f, Cut::Why::too_long, value.size(), d.size};
  }
  return std::nullopt;
}

Likeness likeness(const ToolRecord& a, const ToolRecord& b) {
  const bool same_name = a.name == b.name;
  const bool same_path = platform::same_path(a.path, b.path);
  if (same_name && same_path)
    return a.name.empty() && a.path.empty() ? Likeness::different : Likeness::same;
  if (same_path && !a.path.empty()) return Likeness::same_path;
  if (same_name && !a.name.empty()) return Likeness::same_name;
  return Likeness::different;
}

bool same_tool(const ToolRecord& a, const ToolRecord& b) {
  return likeness(a, b) == Likeness::same;
}

int64_t find_same(const std::vector<ToolRecord>& tools, const ToolRecord& tool) {
  for (size_t i = 0; i < tools.size(); ++i)
    if (same_tool(tools[i], tool)) return static_cast<int64_t>(i) + 1;
  return 0;
}

namespace {

// The first tool of `tools` that shares the path or the name of `tool`, 0 when none.
int64_t find_lookalike(const std::vector<ToolRecord>& tools, const ToolRecord& tool,
                       Likeness* how) {
  for (size_t i = 0; i < tools.size(); ++i) {
    *how = likeness(tools[i], tool);
    if (*how == Likeness::same_path || *how == Likeness::same_name)
      return static_cast<int64_t>(i) + 1;
  }
  return 0;
}

}  // namespace

MergePlan plan_merge(const std::vector<ToolRecord>& existing,
                     const std::vector<ToolRecord>& incoming, OnExisting on_existing,
                     OnLookalike on_lookalike) {
  MergePlan plan;
  plan.on_existing = on_existing;
  plan.planned_count = static_cast<int64_t>(existing.size());
  for (const ToolRecord& t : incoming) {
    const int64_t record = find_same(existing, t);
    if (record != 0) {
      if (on_existing == OnExisting::skip)
        plan.skipped.push_back(t);
      else if (on_existing == OnExisting::replace)
        plan.replace.push_back({record, t});
      else
        plan.conflicts.push_back({record, t});
      continue;
    }
    Likeness how = Likeness::different;
    if (const int64_t like = find_lookalike(existing, t, &how)) {
      plan.lookalikes.push_back({like, existing[like - 1], t, how});
      if (on_lookalike == OnLookalike::keep_out) continue;
    }
    plan.add.push_back(t);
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

namespace {

using Kind = MergeFailure::Kind;

// One tool of a plan written as one step, checked against the table just before.
class MergeWriter {
 public:
  MergeWriter(ToolTable& table, const MergePlan& plan, const MergeHooks& hooks)
      : table_(table), plan_(plan), hooks_(hooks), expected_count_(plan.planned_count) {}

  std::optional<MergeFailure> replace(const PlacedTool& p);
  std::optional<MergeFailure> add(const ToolRecord& t);

 private:
  bool again() { return hooks_.again && hooks_.again(table_.error()); }
  // The record that holds `tool` by now, 0 when none. The table is listed again only once
  // its count shows that another program added or removed tools since the plan.
  int64_t there_by_now(const ToolRecord& tool);

  ToolTable& table_;
  const MergePlan& plan_;
  const MergeHooks& hooks_;
  int64_t expected_count_;
  bool changed_elsewhere_ = false;
};

std::optional<MergeFailure> MergeWriter::replace(const PlacedTool& p) {
  for (;;) {
    // Read again first: if the host moved another tool there since the plan, nothing is
    // overwritten.
    ToolRecord there;
    if (!table_.read(p.record, &there)) {
      if (again()) continue;
      return MergeFailure{Kind::not_replaced, p.tool, p.record};
    }
    if (!same_tool(there, p.tool)) return MergeFailure{Kind::moved, p.tool, p.record};
    // A replacement writes every field, so writing it again mends one cut short.
    if (table_.replace(ToolRef{p.record, 0, there.name, there.path}, p.tool)) break;
    if (!again()) return MergeFailure{Kind::not_replaced, p.tool, p.record};
  }
  if (hooks_.written) hooks_.written(p.tool);
  return std::nullopt;
}

int64_t MergeWriter::there_by_now(const ToolRecord& tool) {
  if (!changed_elsewhere_ && table_.count() == expected_count_) return 0;
  changed_elsewhere_ = true;
  int64_t found = 0;
  table_.list([&](const ToolRef& r, const ListCells& cells) {
    ToolRecord shown;
    shown.name = cells[0];
    shown.path = cells[1];
    if (found == 0 && same_tool(shown, tool)) found = r.record;
  });
  return found;
}

std::optional<MergeFailure> MergeWriter::add(const ToolRecord& t) {
  if (const int64_t record = there_by_now(t)) {
    switch (plan_.on_existing) {
      case OnExisting::skip:
        if (hooks_.skipped) hooks_.skipped(t);
        return std::nullopt;
      case OnExisting::replace:
        return replace({record, t});
      case OnExisting::conflict:
        return MergeFailure{Kind::appeared, t, record};
    }
  }
  for (;;) {
    const int64_t before = table_.count();
    const AddResult result = table_.add(t, AddMode::as_stored);
    if (result == AddResult::added) break;
    if (result == AddResult::partly_written) return MergeFailure{Kind::partly_added, t};
    // Nothing of the tool stayed in the table: it may be written again.
    const bool untouched = result == AddResult::append_failed || table_.count() == before;
    if (!untouched || !again()) return MergeFailure{Kind::not_added, t};
  }
  ++expected_count_;
  if (hooks_.written) hooks_.written(t);
  return std::nullopt;
}

}  // namespace

std::optional<MergeFailure> apply_merge(ToolTable& table, const MergePlan& plan,
                                        const MergeHooks& hooks) {
  MergeWriter writer(table, plan, hooks);
  for (const PlacedTool& p : plan.replace)
    if (std::optional<MergeFailure> f = writer.replace(p)) return f;
  for (const ToolRecord& t : plan.add)
    if (std::optional<MergeFailure> f = writer.add(t)) return f;
  return std::nullopt;
}

}  // namespace editing

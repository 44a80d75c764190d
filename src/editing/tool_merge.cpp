#include "editing/tool_merge.h"

#include "platform/path_case.h"

namespace editing {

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

// One tool of a plan written as one change, checked against the table inside it.
class MergeWriter {
 public:
  MergeWriter(ToolTable& table, const MergePlan& plan, const MergeHooks& hooks)
      : table_(table), plan_(plan), hooks_(hooks), expected_count_(plan.planned_count) {}

  std::optional<MergeFailure> replace(const PlacedTool& p);
  std::optional<MergeFailure> add(const ToolRecord& t);
  // Adds tools [first, last) of plan.add as one change: one set of syncs for them all. False
  // when that change failed or met a refusal: nothing of the batch is written then, and the
  // caller adds them one by one, to write those before the failure and name it.
  bool add_batch(size_t first, size_t last);

 private:
  enum class Outcome { added, replaced, skipped };
  bool again() { return hooks_.again && hooks_.again(table_.error()); }
  // Within a change: adds t, or replaces or skips the tool the table has by now.
  bool add_checked(const ToolRecord& t, Outcome* how, std::optional<MergeFailure>* refusal);
  void report(const ToolRecord& t, Outcome how);
  // Within a change: replaces p.record when it still holds p.tool; false, with *refusal set
  // when it holds another tool by now.
  bool replace_checked(const PlacedTool& p, std::optional<MergeFailure>* refusal);
  // Within a change: the record that holds `tool` by now in *record, 0 when none; false when
  // the table cannot be read. The table is listed again only once its count shows that
  // another program added or removed tools since the plan.
  bool there_by_now(const ToolRecord& tool, int64_t* record);

  ToolTable& table_;
  const MergePlan& plan_;
  const MergeHooks& hooks_;
  int64_t expected_count_;
  bool changed_elsewhere_ = false;
};

bool MergeWriter::replace_checked(const PlacedTool& p, std::optional<MergeFailure>* refusal) {
  // Read first, under the record's lock the change keeps: if the host moved another tool there
  // since the plan, nothing is overwritten.
  ToolRecord there;
  if (!table_.read(p.record, &there)) return false;
  if (!same_tool(there, p.tool)) {
    *refusal = MergeFailure{Kind::moved, p.tool, p.record};
    return false;
  }
  return table_.replace(ToolRef{p.record, 0, there.name, there.path}, p.tool);
}

std::optional<MergeFailure> MergeWriter::replace(const PlacedTool& p) {
  for (;;) {
    std::optional<MergeFailure> refusal;
    if (table_.as_one_change([&] { return replace_checked(p, &refusal); })) break;
    if (refusal) return refusal;
    if (!again()) return MergeFailure{Kind::not_replaced, p.tool, p.record};
  }
  if (hooks_.written) hooks_.written(p.tool);
  return std::nullopt;
}

bool MergeWriter::there_by_now(const ToolRecord& tool, int64_t* record) {
  *record = 0;
  const int64_t count = table_.count();
  if (table_.error() != 0) return false;
  if (!changed_elsewhere_ && count == expected_count_) return true;
  changed_elsewhere_ = true;
  bool read = true;
  table_.list([&](const ToolRef& r, const ListCells& cells) {
    read = read && table_.error() == 0;
    ToolRecord shown;
    shown.name = cells[0];
    shown.path = cells[1];
    if (*record == 0 && same_tool(shown, tool)) *record = r.record;
  });
  return read && table_.error() == 0;
}

bool MergeWriter::add_checked(const ToolRecord& t, Outcome* how,
                              std::optional<MergeFailure>* refusal) {
  // Counting takes the header's lock, which the change keeps until it commits: no other
  // program adds a tool between this look and the append.
  *how = Outcome::added;
  int64_t record = 0;
  if (!there_by_now(t, &record)) return false;
  if (record == 0) {
    if (table_.add(t, AddMode::as_stored) != AddResult::added) return false;
    ++expected_count_;
    return true;
  }
  switch (plan_.on_existing) {
    case OnExisting::skip:
      *how = Outcome::skipped;
      return true;
    case OnExisting::replace:
      *how = Outcome::replaced;
      return replace_checked({record, t}, refusal);
    case OnExisting::conflict:
      *refusal = MergeFailure{Kind::appeared, t, record};
      return false;
  }
  return false;
}

void MergeWriter::report(const ToolRecord& t, Outcome how) {
  if (how == Outcome::skipped && hooks_.skipped) hooks_.skipped(t);
  if (how != Outcome::skipped && hooks_.written) hooks_.written(t);
}

std::optional<MergeFailure> MergeWriter::add(const ToolRecord& t) {
  for (;;) {
    std::optional<MergeFailure> refusal;
    Outcome how = Outcome::added;
    const int64_t count_before = expected_count_;
    if (table_.as_one_change([&] { return add_checked(t, &how, &refusal); })) {
      report(t, how);
      return std::nullopt;
    }
    expected_count_ = count_before;
    if (refusal) return refusal;
    // Nothing of the tool reached the table: it may be written again.
    if (!again()) return MergeFailure{Kind::not_added, t};
  }
}

bool MergeWriter::add_batch(size_t first, size_t last) {
  std::vector<Outcome> outcomes;
  const int64_t count_before = expected_count_;
  const bool elsewhere_before = changed_elsewhere_;
  const bool done = table_.as_one_change([&] {
    for (size_t i = first; i < last; ++i) {
      std::optional<MergeFailure> refusal;
      Outcome how = Outcome::added;
      if (!add_checked(plan_.add[i], &how, &refusal)) return false;
      outcomes.push_back(how);
    }
    return true;
  });
  if (!done) {
    expected_count_ = count_before;
    changed_elsewhere_ = elsewhere_before;
    return false;
  }
  for (size_t i = first; i < last; ++i) report(plan_.add[i], outcomes[i - first]);
  return true;
}

// How many tools of an import go into one change: few enough that the change holds its writes
// in memory and its locks for a moment only, many enough that the syncs are shared.
constexpr size_t kBatchTools = 32;
constexpr size_t kBatchBytes = size_t{4} << 20;

size_t tool_bytes(const ToolRecord& t) {
  return t.name.size() + t.path.size() + t.directory.size() + t.description.size() +
         t.display_name.size() + t.icon32.size() + t.icon40.size() + t.icon48.size();
}

}  // namespace

std::optional<MergeFailure> apply_merge(ToolTable& table, const MergePlan& plan,
                                        const MergeHooks& hooks) {
  MergeWriter writer(table, plan, hooks);
  for (const PlacedTool& p : plan.replace)
    if (std::optional<MergeFailure> f = writer.replace(p)) return f;
  for (size_t first = 0; first < plan.add.size();) {
    size_t last = first, bytes = 0;
    while (last < plan.add.size() && last - first < kBatchTools &&
           (last == first || bytes + tool_bytes(plan.add[last]) <= kBatchBytes))
      bytes += tool_bytes(plan.add[last++]);
    if (last - first == 1 || !writer.add_batch(first, last)) {
      // One by one: those before a failure are written, and the failure is named.
      for (size_t i = first; i < last; ++i)
        if (std::optional<MergeFailure> f = writer.add(plan.add[i])) return f;
    }
    first = last;
  }
  return std::nullopt;
}

}  // namespace editing

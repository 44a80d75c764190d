#include "editing/history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/gbk.h"
#include "platform/path_case.h"

namespace editing {

namespace {

using Kind = ToolEdit::Kind;
using Outcome = StepResult::Outcome;

// The tool an edit is about: the one put in, or the one there before.
const ToolRecord& tool_of(const ToolEdit& edit) {
  return edit.kind == Kind::insert || edit.kind == Kind::put ? edit.after : edit.before;
}

// Whether two references name the same tool: 工具名, and 路径 with its letter case ignored.
bool same_ref(const ToolRef& a, const ToolRef& b) {
  return a.name == b.name && platform::same_path(a.path, b.path);
}

// The record a tool goes to so that it stands at `place`, in a table of `refs` where it stands
// at `current` (0 when it is not in the table): after its neighbour before, else before its
// neighbour after, else at the end it stood at, else at `hint`.
int64_t target_of(const std::vector<ToolRef>& refs, const Place& place, int64_t current,
                  int64_t hint) {
  auto find = [&](const std::optional<ToolRef>& n) -> int64_t {
    if (!n) return 0;
    for (const ToolRef& r : refs)
      if (r.record != current && same_ref(r, *n)) return r.record;
    return 0;
  };
  // Records past the tool move up by one once it is taken out.
  auto without = [&](int64_t r) { return current != 0 && current < r ? r - 1 : r; };
  const int64_t others = static_cast<int64_t>(refs.size()) - (current != 0 ? 1 : 0);
  if (const int64_t p = find(place.prev)) return without(p) + 1;
  if (const int64_t q = find(place.next)) return without(q);
  if (!place.prev) return 1;
  if (!place.next) return others + 1;
  return std::clamp<int64_t>(hint, 1, others + 1);
}

ToolRef key_of(const ToolRecord& tool) {
  return ToolRef{0, 0, tool.name, tool.path};
}

bool has_ref(const std::vector<ToolRef>& refs, const ToolRef& key) {
  return std::any_of(refs.begin(), refs.end(), [&](const ToolRef& r) { return same_ref(r, key); });
}

// A tool to put in is there already: more copies of it than the edit left beside it.
bool more_than(const std::vector<ToolRef>& refs, const ToolRecord& tool, int twins) {
  if (tool.name.empty() && tool.path.empty()) return false;
  const ToolRef key = key_of(tool);
  return std::count_if(refs.begin(), refs.end(),
                       [&](const ToolRef& r) { return same_ref(r, key); }) > twins;
}

// The tools a step is about, each once by name and path.
size_t tool_count(const std::vector<ToolEdit>& edits) {
  std::vector<ToolRef> seen;
  for (const ToolEdit& e : edits)
    if (!has_ref(seen, key_of(tool_of(e)))) seen.push_back(key_of(tool_of(e)));
  return seen.size();
}

// The tool operations an undo or redo is made of, each within the running change of one table.
// A tool is found by its record's id and all its fields, wherever it stands by now; a change
// goes ahead only when it is there as the step left it, and an insert only when no tool of the
// same name and path is there already.
class EditRunner {
 public:
  explicit EditRunner(ToolTable& table) : table_(table) {}

  bool apply(ToolEdit& e, bool forward) {
    switch (e.kind) {
      case Kind::put:
        return forward ? write(&e.record, e.id_before, e.before, e.after)
                       : write(&e.record, e.id_after, e.after, e.before);
      case Kind::insert:
        return forward ? insert(&e.record, e.after, e.to, 0, &e.id_after)
                       : erase(e.record, e.id_after, e.after);
      case Kind::erase:
        return forward ? erase(e.record, e.id_before, e.before)
                       : insert(&e.record, e.before, e.from, e.twins, &e.id_before);
      case Kind::move:
        return forward ? move(e.record, e.id_before, e.before, e.to, &e.to_record, &e.id_after)
                       : move(e.to_record, e.id_after, e.after, e.from, &e.record, &e.id_before);
    }
    return false;
  }

  // The tool that was not as the step left it, or that was there already; empty when none.
  const std::string& refused() const { return refused_.name; }
  const std::string& refused_path() const { return refused_.path; }
  bool already_there() const { return already_there_; }

 private:
  // The record holding `tool` as the step left it; 0, naming the tool as refused, when it is
  // gone or changed, or when it cannot be read.
  int64_t find(int32_t id, const ToolRecord& tool, int64_t hint) {
    const int64_t record = table_.locate(id, tool, hint);
    if (record == 0) refused_ = key_of(tool);
    return std::max<int64_t>(record, 0);
  }

  bool write(int64_t* record, int32_t id, const ToolRecord& expected, const ToolRecord& values) {
    const int64_t r = find(id, expected, *record);
    ToolRecord there;
    ToolRef ref;
    if (r == 0 || !table_.read(r, &there, &ref) || !table_.replace(ref, values)) return false;
    *record = r;
    return true;
  }

  bool erase(int64_t hint, int32_t id, const ToolRecord& expected) {
    const int64_t r = find(id, expected, hint);
    ToolRecord there;
    ToolRef ref;
    return r != 0 && table_.read(r, &there, &ref) && table_.remove(ref) == RemoveResult::removed;
  }

  // Puts `tool` in at `place` unless more than `twins` copies of it are there; *record and
  // *id become where it stands.
  bool insert(int64_t* record, const ToolRecord& tool, const Place& place, int twins, int32_t* id) {
    std::vector<ToolRef> refs;
    if (!table_.read_refs(&refs)) return false;
    if (more_than(refs, tool, twins)) {
      refused_ = key_of(tool);
      already_there_ = true;
      return false;
    }
    const int64_t n = static_cast<int64_t>(refs.size());
    const int64_t target = target_of(refs, place, 0, *record);
    if (table_.add(tool, AddMode::as_stored) != AddResult::added) return false;
    // The add's order leaves out what an older table does not read (处理后的工具名 below
    // eight fields): every field the table has goes back as it was.
    ToolRecord added;
    ToolRef ref;
    if (!table_.read(n + 1, &added, &ref) || !table_.replace(ref, tool)) return false;
    if (target != n + 1 && table_.move_to(ref, target) != MoveResult::moved) return false;
    if (!table_.read(target, &added, &ref)) return false;
    *record = target;
    *id = ref.id;
    return true;
  }

  bool move(int64_t hint, int32_t id, const ToolRecord& tool, const Place& place,
            int64_t* new_record, int32_t* new_id) {
    const int64_t from = find(id, tool, hint);
    std::vector<ToolRef> refs;
    if (from == 0 || !table_.read_refs(&refs)) return false;
    const int64_t to = target_of(refs, place, from, *new_record);
    ToolRef ref = refs[from - 1];
    if (to != from && table_.move_to(ref, to) != MoveResult::moved) return false;
    ToolRecord there;
    if (!table_.read(to, &there, &ref)) return false;
    *new_record = to;
    *new_id = ref.id;
    return true;
  }

  ToolTable& table_;
  ToolRef refused_;
  bool already_there_ = false;
};

}  // namespace

std::string Step::caption() const {
  if (edits.empty()) return action;
  const bool all_inserts = std::all_of(edits.begin(), edits.end(),
                                       [](const ToolEdit& e) { return e.kind == Kind::insert; });
  if (all_inserts && edits.size() > 1)
    return action + " " + std::to_string(edits.size()) + " 个工具";
  // Several tools deleted, moved or carried to another category at once.
  const bool no_puts = std::none_of(edits.begin(), edits.end(),
                                    [](const ToolEdit& e) { return e.kind == Kind::put; });
  if (const size_t tools = tool_count(edits); no_puts && tools > 1)
    return action + " " + std::to_string(tools) + " 个工具";
  // Two tools exchanged (上移, 下移): the first is the one the user moved, which the second
  // record holds after it.
  const bool exchange = edits.size() == 2 && edits[0].kind == Kind::put &&
                        edits[1].kind == Kind::put && edits[0].before == edits[1].after &&
                        edits[0].after == edits[1].before;
  const ToolRecord& tool = exchange ? edits[0].before : tool_of(edits.front());
  return action + "“" + platform::gbk_to_utf8(tool.name) + "”";
}

void History::record(std::string_view action, std::vector<ToolEdit> edits) {
  if (group_depth_ > 0) {
    for (ToolEdit& e : edits) group_.edits.push_back(std::move(e));
    return;
  }
  undo_.push_back(Step{std::string(action), std::move(edits)});
  redo_.clear();
  tell();
}

void History::begin_group(std::string_view action) {
  if (group_depth_++ == 0) group_ = Step{std::string(action), {}};
}

void History::end_group() {
  if (group_depth_ == 0 || --group_depth_ > 0) return;
  if (group_.edits.empty()) return;
  undo_.push_back(std::move(group_));
  group_ = Step{};
  redo_.clear();
  tell();
}

bool History::open(const std::string& path) {
  return table_.open(path) == OpenResult::opened;
}

namespace {

// Whether applying `edit` takes a tool out of its table: the pack that follows ends what one
// change of the table can hold.
bool takes_out(const ToolEdit& edit, bool forward) {
  return edit.kind == (forward ? Kind::erase : Kind::insert);
}

}  // namespace

StepResult History::apply_chunk(std::vector<ToolEdit*> chunk, bool forward) {
  StepResult result;
  result.table = chunk.front()->table;
  if (!open(result.table)) {
    result.outcome = Outcome::failed;
    result.error = table_.error();
    return result;
  }
  // The ids the edits keep change only with a change that commits.
  std::vector<ToolEdit> run;
  for (ToolEdit* e : chunk) run.push_back(*e);
  EditRunner runner(table_);
  const bool done = table_.as_one_change([&] {
    for (ToolEdit& e : run)
      if (!runner.apply(e, forward)) return false;
    return true;
  });
  const int error = table_.error();
  table_.close();
  if (!done) {
    result.outcome = runner.already_there()     ? Outcome::already_there
                     : runner.refused().empty() ? Outcome::failed
                                                : Outcome::refused;
    result.tool_name = runner.refused();
    result.tool_path = runner.refused_path();
    result.error = error;
    return result;
  }
  for (size_t i = 0; i < chunk.size(); ++i) *chunk[i] = std::move(run[i]);
  result.outcome = Outcome::done;
  return result;
}

StepResult History::apply(Step& step, bool forward, size_t* applied) {
  // The edits in the order they are applied, in chunks of one change each: the edits of one
  // table in a row, ending with the first that takes a tool out.
  std::vector<ToolEdit*> order;
  for (ToolEdit& e : step.edits) order.push_back(&e);
  if (!forward) std::reverse(order.begin(), order.end());
  *applied = 0;
  StepResult result;
  std::vector<std::string> tables;
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j < order.size() && order[j]->table == order[i]->table) {
      if (takes_out(*order[j++], forward)) break;
    }
    result = apply_chunk({order.begin() + i, order.begin() + j}, forward);
    if (std::find(tables.begin(), tables.end(), order[i]->table) == tables.end())
      tables.push_back(order[i]->table);
    result.tables = tables;
    if (result.outcome != Outcome::done) return result;
    *applied = j;
    i = j;
  }
  // Where the tool the user last sees changed stands now: the last edit that leaves a tool in
  // its table (a move to another category puts it back before taking it out of the other).
  const ToolEdit* last = order.back();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (!takes_out(**it, forward)) {
      last = *it;
      break;
    }
  const ToolEdit& e = *last;
  result.table = e.table;
  const bool moved_on = forward && e.kind == Kind::move;
  result.record = takes_out(e, forward) ? 0 : moved_on ? e.to_record : e.record;
  return result;
}

bool History::check(const Step& step, bool forward, StepResult* result,
                    std::vector<ToolRef>* refused) {
  std::vector<const ToolEdit*> order;
  for (const ToolEdit& e : step.edits) order.push_back(&e);
  if (!forward) std::reverse(order.begin(), order.end());
  // A tool an earlier edit of the step changed in that table is checked by that edit only.
  std::vector<std::pair<std::string, ToolRef>> touched;
  // (The side an insert or an erase lacks is no tool.)
  auto seen = [&](const ToolEdit& e, const ToolRecord& tool) {
    if (tool.name.empty() && tool.path.empty()) return false;
    for (const auto& [table, ref] : touched)
      if (table == e.table && same_ref(ref, key_of(tool))) return true;
    return false;
  };
  std::string opened;
  for (const ToolEdit* e : order) {
    const ToolRecord& expected = forward ? e->before : e->after;
    const bool puts_in = e->kind == (forward ? Kind::insert : Kind::erase);
    const ToolRecord& tool = puts_in ? (forward ? e->after : e->before) : expected;
    if (!seen(*e, e->before) && !seen(*e, e->after)) {
      if (e->table != opened) {
        if (!open(e->table)) {
          result->outcome = Outcome::failed;
          result->error = table_.error();
          result->table = e->table;
          return false;
        }
        opened = e->table;
      }
      bool ok = true, there = false;
      if (puts_in) {
        std::vector<ToolRef> refs;
        if (!table_.read_refs(&refs)) ok = false;
        there = more_than(refs, tool, forward ? 0 : e->twins);
      } else {
        const int32_t id = forward ? e->id_before : e->id_after;
        const int64_t hint = !forward && e->kind == Kind::move ? e->to_record : e->record;
        const int64_t r = table_.locate(id, expected, hint);
        ok = r >= 0;
        there = r > 0;
      }
      if (!ok) {
        result->outcome = Outcome::failed;
        result->error = table_.error();
        result->table = e->table;
        table_.close();
        return false;
      }
      if (puts_in == there) {
        if (refused->empty()) {
          result->outcome = puts_in ? Outcome::already_there : Outcome::refused;
          result->tool_name = tool.name;
          result->tool_path = tool.path;
          result->table = e->table;
          // Nothing is written, but the lists shown may be stale.
          for (const ToolEdit& any : step.edits)
            if (std::find(result->tables.begin(), result->tables.end(), any.table) ==
                result->tables.end())
              result->tables.push_back(any.table);
        }
        refused->push_back(key_of(tool));
      }
    }
    touched.emplace_back(e->table, key_of(e->before));
    touched.emplace_back(e->table, key_of(e->after));
  }
  table_.close();
  return refused->empty();
}

StepResult History::take(std::vector<Step>& from, size_t index, std::vector<Step>& to,
                         bool forward) {
  if (index >= from.size()) return {};
  Step step = std::move(from[index]);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
  const auto put_back = [&](Step&& s) {
    from.insert(from.begin() + static_cast<std::ptrdiff_t>(index), std::move(s));
  };
  const size_t tools = tool_count(step.edits);
  StepResult result;
  std::vector<ToolRef> refused;
  if (!check(step, forward, &result, &refused)) {
    result.tool_count = tools;
    // Nothing was written. A failed check leaves the step to be tried again; a refused tool's
    // edits are dropped, and a step of separate tools keeps the others.
    const bool separate = std::all_of(step.edits.begin(), step.edits.end(), [](const ToolEdit& e) {
      return e.kind == Kind::insert || e.kind == Kind::erase;
    });
    if (result.outcome == Outcome::failed) {
      put_back(std::move(step));
    } else if (separate) {
      std::erase_if(step.edits,
                    [&](const ToolEdit& e) { return has_ref(refused, key_of(tool_of(e))); });
      result.left_tools = tool_count(step.edits);
      if (!step.edits.empty()) put_back(std::move(step));
    }
    tell();
    return result;
  }
  size_t applied = 0;
  result = apply(step, forward, &applied);
  result.tool_count = tools;
  // What was applied moves to the other list; what a failure left stays to be tried again,
  // as does what a refusal left but the refused tool: it is another program's by now.
  const size_t n = step.edits.size();
  Step done{step.action, {}};
  const size_t first = forward ? 0 : n - applied;
  std::move(step.edits.begin() + first, step.edits.begin() + first + applied,
            std::back_inserter(done.edits));
  step.edits.erase(step.edits.begin() + first, step.edits.begin() + first + applied);
  if (result.outcome == Outcome::refused || result.outcome == Outcome::already_there) {
    const ToolRef gone{0, 0, result.tool_name, result.tool_path};
    std::erase_if(step.edits,
                  [&](const ToolEdit& e) { return same_ref(key_of(tool_of(e)), gone); });
  }
  if (result.outcome != Outcome::done && !done.edits.empty()) {
    result.done_tools = tool_count(done.edits);
    result.left_tools = tool_count(step.edits);
    for (const ToolEdit& e : done.edits)
      if (std::find(result.done_tables.begin(), result.done_tables.end(), e.table) ==
          result.done_tables.end())
        result.done_tables.push_back(e.table);
    for (const ToolEdit& e : step.edits)
      if (std::find(result.left_tables.begin(), result.left_tables.end(), e.table) ==
          result.left_tables.end())
        result.left_tables.push_back(e.table);
  }
  if (!done.edits.empty()) to.push_back(std::move(done));
  if (!step.edits.empty()) put_back(std::move(step));
  tell();
  return result;
}

namespace {

bool touches(const Step& s, const std::string& path) {
  return std::any_of(s.edits.begin(), s.edits.end(),
                     [&](const ToolEdit& e) { return e.table == path; });
}

}  // namespace

void History::forget(const std::string& path) {
  std::erase_if(undo_, [&](const Step& s) { return touches(s, path); });
  std::erase_if(redo_, [&](const Step& s) { return touches(s, path); });
  tell();
}

std::vector<const Step*> History::steps_of(const std::string& path) const {
  std::vector<const Step*> out;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
    if (touches(*it, path)) out.push_back(&*it);
  return out;
}

bool History::can_undo_table(const std::string& path) const {
  return std::any_of(undo_.begin(), undo_.end(), [&](const Step& s) { return touches(s, path); });
}

StepResult History::undo() {
  return undo_.empty() ? StepResult{} : take(undo_, undo_.size() - 1, redo_, false);
}

StepResult History::redo() {
  return redo_.empty() ? StepResult{} : take(redo_, redo_.size() - 1, undo_, true);
}

TableUndo History::undo_table(const std::string& path) {
  TableUndo out;
  out.steps = steps_of(path).size();
  // Newest first; a step taken leaves the list, so the index counts down past it either way.
  for (size_t i = undo_.size(); i-- > 0;) {
    if (!touches(undo_[i], path)) continue;
    const std::string caption = undo_[i].caption();
    bool whole = true, some = false;
    for (;;) {
      const size_t count = undo_.size(), edits = undo_[i].edits.size();
      const StepResult r = take(undo_, i, redo_, false);
      if (r.outcome == Outcome::done) {
        some = true;
        break;
      }
      whole = false;
      some = some || !r.done_tables.empty();
      out.missed.push_back({caption, r});
      // What is left of the step stayed at i: a failure leaves it, a refusal what the refused
      // tool did not take (the other tools of a batch), to be tried again now.
      const bool left = undo_.size() == count;
      if (r.outcome == Outcome::failed) {
        out.stopped = true;
        if (some) ++out.partly;
        for (size_t j = 0; j < i + (left ? 1 : 0); ++j) out.left += touches(undo_[j], path);
        return out;
      }
      if (!left || undo_[i].edits.size() >= edits) break;
    }
    if (whole)
      ++out.taken;
    else if (some)
      ++out.partly;
  }
  return out;
}

}  // namespace editing

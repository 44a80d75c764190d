#include "editing/history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/gbk.h"

namespace editing {

namespace {

using Kind = ToolEdit::Kind;
using Outcome = StepResult::Outcome;

// The tool an edit is about: the one put in, or the one there before.
const ToolRecord& tool_of(const ToolEdit& edit) {
  return edit.kind == Kind::insert || edit.kind == Kind::put ? edit.after : edit.before;
}

// The tool operations an undo or redo is made of, each within the running change of one table
// and each first checking that the tool it changes is as the step left it.
class EditRunner {
 public:
  explicit EditRunner(ToolTable& table) : table_(table) {}

  bool apply(ToolEdit& e, bool forward) {
    switch (e.kind) {
      case Kind::put:
        return forward ? write(e.record, e.id_before, e.before, e.after)
                       : write(e.record, e.id_after, e.after, e.before);
      case Kind::insert:
        return forward ? insert(&e.record, e.after, &e.id_after)
                       : erase(e.record, e.id_after, e.after);
      case Kind::erase:
        return forward ? erase(e.record, e.id_before, e.before)
                       : insert(&e.record, e.before, &e.id_before);
      case Kind::move:
        return forward ? move(e.record, e.id_before, e.before, e.to_record, &e.id_after)
                       : move(e.to_record, e.id_after, e.after, e.record, &e.id_before);
    }
    return false;
  }

  // The tool that was not as the step left it; empty when none was found changed.
  const std::string& refused() const { return refused_; }

 private:
  // True when `record` (of stored id `id`, 0 for any) holds `tool` whole, with *ref
  // addressing it; false otherwise, naming the tool as refused when it was read and differs.
  bool holds(int64_t record, int32_t id, const ToolRecord& tool, ToolRef* ref) {
    const int n = table_.count();
    if (n == 0 && table_.error() != 0) return false;
    ToolRecord there;
    if (record >= 1 && record <= n) {
      if (!table_.read(record, &there, ref)) return false;
      if (there == tool && (id == 0 || ref->id == id)) return true;
    }
    refused_ = tool.name;
    return false;
  }

  bool write(int64_t record, int32_t id, const ToolRecord& expected, const ToolRecord& values) {
    ToolRef ref;
    return holds(record, id, expected, &ref) && table_.replace(ref, values);
  }

  bool erase(int64_t record, int32_t id, const ToolRecord& expected) {
    ToolRef ref;
    return holds(record, id, expected, &ref) && table_.remove(ref) == RemoveResult::removed;
  }

  // Puts `tool` back at *record, or last when the table is shorter by now; *record and *id
  // become where it stands.
  bool insert(int64_t* record, const ToolRecord& tool, int32_t* id) {
    const int n = table_.count();
    if (n == 0 && table_.error() != 0) return false;
    if (table_.add(tool, AddMode::as_stored) != AddResult::added) return false;
    // The add's order leaves out what an older table does not read (处理后的工具名 below
    // eight fields): every field the table has goes back as it was.
    ToolRecord added;
    ToolRef ref;
    if (!table_.read(n + 1, &added, &ref) || !table_.replace(ref, tool)) return false;
    const int64_t target = std::clamp<int64_t>(*record, 1, n + 1);
    if (target != n + 1 && table_.move_to(ref, target) != MoveResult::moved) return false;
    if (!table_.read(target, &added, &ref)) return false;
    *record = target;
    *id = ref.id;
    return true;
  }

  bool move(int64_t from, int32_t id, const ToolRecord& tool, int64_t to, int32_t* new_id) {
    ToolRef ref;
    if (!holds(from, id, tool, &ref) || table_.move_to(ref, to) != MoveResult::moved) return false;
    ToolRecord there;
    if (!table_.read(to, &there, &ref)) return false;
    *new_id = ref.id;
    return true;
  }

  ToolTable& table_;
  std::string refused_;
};

}  // namespace

std::string Step::caption() const {
  if (edits.empty()) return action;
  const bool all_inserts = std::all_of(edits.begin(), edits.end(),
                                       [](const ToolEdit& e) { return e.kind == Kind::insert; });
  if (all_inserts && edits.size() > 1)
    return action + " " + std::to_string(edits.size()) + " 个工具";
  return action + " “" + platform::gbk_to_utf8(tool_of(edits.front()).name) + "”";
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
    result.outcome = runner.refused().empty() ? Outcome::failed : Outcome::refused;
    result.tool_name = runner.refused();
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

StepResult History::take(std::vector<Step>& from, std::vector<Step>& to, bool forward) {
  if (from.empty()) return {};
  Step step = std::move(from.back());
  from.pop_back();
  size_t applied = 0;
  const StepResult result = apply(step, forward, &applied);
  // What was applied moves to the other list; what a failure left stays to be tried again,
  // what a refusal left is dropped: its tool is another program's by now.
  const size_t n = step.edits.size();
  Step done{step.action, {}};
  const size_t first = forward ? 0 : n - applied;
  std::move(step.edits.begin() + first, step.edits.begin() + first + applied,
            std::back_inserter(done.edits));
  step.edits.erase(step.edits.begin() + first, step.edits.begin() + first + applied);
  if (!done.edits.empty()) to.push_back(std::move(done));
  if (result.outcome == Outcome::failed && !step.edits.empty()) from.push_back(std::move(step));
  tell();
  return result;
}

StepResult History::undo() {
  return take(undo_, redo_, false);
}

StepResult History::redo() {
  return take(redo_, undo_, true);
}

}  // namespace editing

// Undo and redo of every change made since the manager started, in any category's table.
//
// A step is one user action: the tool edits (tool_table.h) its change made, in order, each
// naming its table. Any action made of such edits is a step, however many tools and tables
// it touches: a batch add is many inserts, a move to another category an insert in one table
// and an erase in another. Undo applies the edits' reverses in the opposite order, redo the
// edits again.
//
// A step knows its tools by their record's stored id and every field, never by row: another
// program may have deleted or moved tools since, and the tool is found where it stands. It is
// changed only when it is as the step left it, and put in only when no tool of the same name
// and path is there already; a tool put back goes between the neighbours it had. Otherwise
// nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/tool_table.h"
#include "storage/database.h"

namespace editing {

struct Step {
  std::string action;  // UTF-8: 添加, 删除, 移动, ...
  std::vector<ToolEdit> edits;
  // UTF-8, the action and what it changed: 添加“甲”, or 添加 3 个工具.
  std::string caption() const;
};

struct StepResult {
  // done: applied whole; nothing: no step to take; refused: a tool is not as the step left
  // it (another program changed or removed it), nothing was written; already_there: a tool to
  // put in is in its table already (the same 工具名 and 路径), nothing was written; failed: a
  // read or write failed, nothing was written.
  enum class Outcome { done, nothing, refused, already_there, failed } outcome = Outcome::nothing;
  std::string tool_name, tool_path;  // GBK: refused or already_there, the tool
  int error = 0;                     // failed: the table's error
  // Where the step's last tool is now: its table and record (0 when it is gone).
  std::string table;
  int64_t record = 0;
  // Every table the step wrote in (a move to another category writes two).
  std::vector<std::string> tables;
  // When not done: how many of the step's tools were taken all the same (it stopped part-way
  // through), and how many stay in the list to be taken later. done_tables are the tables
  // whose part of the step was taken, left_tables those whose part was not (GBK paths).
  size_t done_tools = 0, left_tools = 0;
  std::vector<std::string> done_tables, left_tables;
  size_t tool_count = 0;  // of the whole step
};

// What taking back a table's steps (History::undo_table) did.
struct TableUndo {
  // A step not taken back whole: its caption (UTF-8, as it was before) and why, as undo()
  // says it (the tool refused or already there, the table that failed).
  struct Miss {
    std::string caption;
    StepResult result;
  };
  size_t steps = 0;   // the table's steps there were to take back
  size_t taken = 0;   // of them taken back whole
  size_t partly = 0;  // taken back but for the tools `missed` names
  std::vector<Miss> missed;
  // A failure stopped it: the failed step and those older stay in the undo list, `left` of them.
  bool stopped = false;
  size_t left = 0;
};

class History final : public ChangeRecorder {
 public:
  // The steps are applied through a connection of the history's own, in `files`.
  explicit History(storage::FileSystem& files) : db_(files), table_(db_) {}
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // A committed change of a table: a new step (or part of the group being built). The redo
  // list is dropped.
  void record(std::string_view action, std::vector<ToolEdit> edits) override;

  // Several changes, of one table or more, as one step named `action` (a batch add, a move
  // to another category): every change recorded until end_group() joins it.
  void begin_group(std::string_view action);
  void end_group();

  // Drops every step that changed the table at `path`: its files were replaced wholesale, and
  // a step taken back or made again over them would double or drop tools.
  void forget(const std::string& path);

  // The steps of the undo list that changed the table at `path`, newest first.
  std::vector<const Step*> steps_of(const std::string& path) const;
  bool can_undo_table(const std::string& path) const;

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  const Step* next_undo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const Step* next_redo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  // The undo list, oldest first: what 历史… shows.
  const std::vector<Step>& undo_list() const { return undo_; }

  // A step is first checked whole, every tool in every table as the step left it, and only
  // then applied, in changes of one table each (a pack ends a change: a step taking out
  // several tools takes several). A tool found changed writes nothing: its edits are dropped,
  // being another program's by now, and the rest of a step of separate tools (a batch)
  // stays to be taken later. What a refusal or failure stopped part-way is split off: the
  // edits applied move to the other list; those left stay, the refused tool's dropped.
  StepResult undo();
  StepResult redo();

  // 撤销本次全部修改: takes back every step of the undo list that changed the table at `path`,
  // newest first, each as undo() takes one, with the same checks: what another program added
  // or changed since is kept, a tool it changed is left as it is (that tool's part of the step
  // is dropped, the rest of a batch is taken), a tool it put back is not put in twice. A
  // step that also changed another table (a move between categories) is taken back in both.
  // Steps of other tables stay where they are. What is taken goes to the redo list as undo()
  // leaves it, so 重做 makes the steps again one by one, oldest first. A failed read or write
  // stops it there: that step and the older ones stay to be taken back.
  TableUndo undo_table(const std::string& path);

  // Called whenever the lists change.
  std::function<void()> changed;

 private:
  // Applies the step's edits forward (redo) or their reverses backward (undo), *applied of them
  // in the order applied before any refusal or failure; the ids the step keeps follow the
  // records the tools stand in after it.
  StepResult apply(Step& step, bool forward, size_t* applied);
  // Edits of one table as one change of it.
  StepResult apply_chunk(std::vector<ToolEdit*> chunk, bool forward);
  // Undo (from undo_ to redo_) or redo of the step at `index` of `from`; what is left of it
  // stays at that index.
  StepResult take(std::vector<Step>& from, size_t index, std::vector<Step>& to, bool forward);
  // Before anything is written: every tool the step changes is as the step left it, and every
  // tool it puts in is not there yet. False with *result saying why; *refused gets the tools
  // refused (their 工具名 and 路径).
  bool check(const Step& step, bool forward, StepResult* result, std::vector<ToolRef>* refused);
  bool open(const std::string& path);
  void tell() {
    if (changed) changed();
  }

  storage::Database db_;
  ToolTable table_;
  std::vector<Step> undo_, redo_;
  int group_depth_ = 0;
  Step group_;
};

}  // namespace editing

// One change of a table, made safe against the machine stopping at any moment.
//
// While a Change is open, the writes and cuts of the change's algorithms stay in the table's
// two PendingFiles (reads and lengths see them), and every lock the change takes stays held.
// commit() then orders the writes so that every prefix of them leaves a sound table
// (storage/commit/commit_plan.h), records in the journal what the change is about to destroy,
// every state it passes through and every write it makes, makes the journal durable, writes
// the change, makes both files durable and retires the journal. A change that fails before its
// commit has touched nothing; one whose writes fail puts back what is its own at once (a crash
// instead leaves it for the next open to finish). A change may hold any mix of field writes,
// appends, marks and a pack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "storage/commit/commit_plan.h"
#include "storage/commit/journal.h"
#include "storage/commit/rollback.h"
#include "storage/format/table.h"

namespace storage {

// A folder we may not write in, or a journal there that cannot go: the table's changes go on
// without one, in the order that keeps every prefix sound, and the user hears of it once.
void go_on_without_journal(Table& t);

class Change {
 public:
  explicit Change(Table& t);
  ~Change();  // without a commit, drops what is held: nothing reached the files
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // The table file from `start` on becomes what `write` writes through `out`: stored bytes, in
  // batches (storage/commit/commit_plan.h, TailRewrite), where the file then ends at `length`.
  // `writes` says where each of its writes goes, in order.
  using TailWriter = std::function<int(File& out)>;
  void rewrite_table_tail(int64_t start, int64_t length, std::vector<TailRewrite::Write> writes,
                          TailWriter write);

  // Marks nest; rewinding drops every write and cut made since the mark.
  struct Mark {
    size_t table, side;
  };
  Mark mark();
  void rewind(Mark m);

  // What the change writes, so that a journal a crash leaves can say where a value may be cut.
  void add_subject(JournalSubject s) { subjects_.push_back(std::move(s)); }

  // 0, or the code of the failure; either way the change is over.
  [[nodiscard]] int commit();

 private:
  int write_journal(CommitPlan& plan);
  int create_journal();
  int sync_files(const CommitPlan& plan);
  int retire_journal();
  int undo_now(int cause, const FailedWrite& failed = {});
  FailedWrite failed_write(const CommitPlan& plan, size_t step) const;
  void finish();

  Table& t_;
  bool open_ = true;
  bool reached_files_ = false;  // apply_plan began: the change's own growth stays
  std::unique_ptr<File> journal_;
  bool journal_made_ = false;
  std::optional<TailRewrite> tail_;
  std::vector<JournaledWrite> journaled_tail_;  // where the journal holds its writes
  std::vector<JournalSubject> subjects_;
};

}  // namespace storage

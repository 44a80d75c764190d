// One change of a table, made safe against the machine stopping at any moment.
//
// While a Change is open, the writes and cuts of the change's algorithms stay in the table's
// two PendingFiles (reads and lengths see them), and every lock the change takes stays held.
// commit() then records in the rollback journal what the change is about to destroy, makes
// the journal durable, writes the change, makes both files durable and retires the journal.
// A change that fails before its commit has touched nothing; one whose writes fail is put
// back from its journal at once.
#pragma once

#include <cstdint>
#include <functional>

#include "storage/table.h"

namespace storage {

class Change {
 public:
  explicit Change(Table& t);
  ~Change();  // without a commit, drops what is held: nothing reached the files
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  // The table file from `start` on becomes what `write` writes through `out`: plain bytes, in
  // order from `start` up to `length`, where the file then ends. `write` may read the table
  // as it goes, ahead of what it wrote (a pack streams the file down over itself); it runs
  // once to make the journal and once more to make the change.
  using TailWriter = std::function<int(File& out)>;
  void rewrite_table_tail(int64_t start, int64_t length, TailWriter write);

  // Marks nest; rewinding drops every write and cut made since the mark.
  struct Mark {
    size_t table, side;
  };
  Mark mark();
  void rewind(Mark m);

  // 0, or the code of the failure; either way the change is over.
  [[nodiscard]] int commit();

 private:
  struct FilePlan;
  int plan(FilePlan plans[2]);
  int write_journal(FilePlan plans[2]);
  int create_journal(std::unique_ptr<File>* out);
  int apply(FilePlan plans[2]);
  int sync_files(FilePlan plans[2]);
  int retire_journal();
  int undo_now(int cause);
  void finish();

  Table& t_;
  bool open_ = true;
  std::unique_ptr<File> journal_;
  bool journal_made_ = false;
  int64_t tail_start_ = -1, tail_length_ = 0;
  TailWriter tail_;
};

}  // namespace storage

// The change of several operations a caller opened (Database::begin_change). Internal to the
// storage layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "storage/commit/change.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/format/chain.h"
#include "storage/format/table.h"

namespace storage {

struct OpenChange {
  Table* table = nullptr;
  std::unique_ptr<Change> change;  // none once a failure abandoned it
  int64_t current_before = 0;      // the current record to go back to when it is abandoned
  int failed = 0;                  // the code of the operation that abandoned it
  bool packed = false;             // a pack's tail is planned: nothing may follow it
  ChainMap chains;                 // mapped by the first value that takes a block
  uint64_t unmapped_at_begin = 0;  // Table::side_writes_unmapped when it began
};

// The change one operation writes in: the caller's open change, which commits later, or one of
// its own, committed here.
class OperationChange {
 public:
  OperationChange(Table& t, Change* joined) {
    if (joined) {
      change_ = joined;
    } else {
      own_.emplace(t);
      change_ = &*own_;
    }
  }
  Change& operator*() { return *change_; }
  Change* operator->() { return change_; }
  bool joined() const { return !own_; }
  [[nodiscard]] int commit() { return own_ ? own_->commit() : 0; }

 private:
  std::optional<Change> own_;
  Change* change_ = nullptr;
};

template <typename Op>
bool Database::in_open_change(Op op) {
  Table* t = current();
  OpenChange* c = change_ && change_->table == t ? change_.get() : nullptr;
  if (c && c->failed) return fail(c->failed);
  // A pack's tail is written at the commit, from the table as it then stands: nothing may
  // follow it.
  const bool ok = c && c->packed ? fail(kUnknown) : op();
  if (ok || !c) return ok;
  c->failed = error_ != 0 ? error_ : kUnknown;
  c->change.reset();
  t->current = c->current_before;
  return false;
}

}  // namespace storage

// A change of several operations of one table (Database::begin_change).
#include "storage/commit/change.h"
#include "storage/database.h"
#include "storage/database/open_change.h"
#include "storage/error.h"
#include "storage/format/table.h"
#include "storage/recovery.h"

namespace storage {

Change* Database::joined_change(Table& t) {
  return change_ && change_->table == &t ? change_->change.get() : nullptr;
}

ChainMap* Database::joined_chains(Table& t) {
  return joined_change(t) ? &change_->chains : nullptr;
}

bool Database::begin_change() {
  error_ = 0;
  Table* t = current();
  if (!t) return fail(kNoCurrentTable);
  if (change_) return fail(kUnknown);
  // A journal a crash left is dealt with once, before the change holds anything.
  if (int rc = settle_journal(*t)) return fail(rc);
  change_ = std::make_unique<OpenChange>();
  change_->table = t;
  change_->current_before = t->current;
  change_->change = std::make_unique<Change>(*t);
  return true;
}

bool Database::commit_change() {
  error_ = 0;
  if (!change_) return fail(kUnknown);
  std::unique_ptr<OpenChange> c = std::move(change_);
  if (c->failed) return fail(c->failed);
  if (int rc = c->change->commit()) {
    c->table->current = c->current_before;
    return fail(cause_or(rc, kUnknown));
  }
  return true;
}

void Database::abandon_change() {
  if (!change_) return;
  std::unique_ptr<OpenChange> c = std::move(change_);
  c->change.reset();
  c->table->current = c->current_before;
}

}  // namespace storage

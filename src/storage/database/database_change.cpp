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
  change_->chains.kept = &t->kept_chains;
  change_->unmapped_at_begin = t->side_writes_unmapped;
  return true;
}

namespace {

// The side file's header as the change leaves it (read through its pending writes, under the
// lock the change took it with), to keep its chain map with; false when the map cannot be kept.
bool header_to_keep(Table& t, const OpenChange& c, std::string* header) {
  if (!c.chains.mapped || !t.side || t.side_writes_unmapped != c.unmapped_at_begin) return false;
  header->assign(kSideHeaderSize, '\0');
  return read_exact(*t.side, 0, header->data(), kSideHeaderSize, kUnknown) == 0;
}

}  // namespace

bool Database::commit_change() {
  error_ = 0;
  if (!change_) return fail(kUnknown);
  std::unique_ptr<OpenChange> c = std::move(change_);
  if (c->failed) return fail(c->failed);
  Table& t = *c->table;
  t.kept_chains.valid = false;
  std::string side_header;
  const bool keep = header_to_keep(t, *c, &side_header);
  if (int rc = c->change->commit()) {
    t.current = c->current_before;
    return fail(cause_or(rc, kUnknown));
  }
  // The next change of an import, say, goes on from this map instead of reading every chain.
  if (keep)
    t.kept_chains = KeptChains{true, std::move(c->chains.in_chain), c->chains.dangling,
                               std::move(side_header), c->unmapped_at_begin};
  return true;
}

void Database::abandon_change() {
  if (!change_) return;
  std::unique_ptr<OpenChange> c = std::move(change_);
  c->change.reset();
  c->table->current = c->current_before;
}

}  // namespace storage

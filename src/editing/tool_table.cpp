/*
 * Works on one category table held in a storage::Database, running the tool_record rules through
 * DatabaseFieldStore. Reads go straight to the open table. Every edit runs inside as_one_change,
 * which opens one database change, calls the before and after hooks, and on commit hands the edits
 * gathered by note to the recorder as one action. put_recorded, capture and capture_place collect
 * the before and after copies and the neighbours the recorder keeps. holds and locate check
 * whether a ToolRef still names what the user saw. move_together is built from repeated move_to
 * calls that join its change.
 */
#include "editing/tool_table.h"

#include <algorithm>

#include "platform/path_case.h"
#include "storage/error.h"
#include "storage/format.h"

namespace editing {

using F = ToolField;

namespace {

ToolEdit edit_of(ToolEdit::Kind kind, int64_t record) {
  ToolEdit edit;
  edit.kind = kind;
  edit.record = record;
  return edit;
}

}  // namespace

// path_ and read_only_ are set even when the open fails. A table with an unsupported field count
// is left open, but the result is too_few_fields.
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

// Field numbers are looked up once per call, and a lacking field (number 0) gives an empty cell.
// cells is reused for every record, so the callback must copy what it keeps. An unreadable record
// id becomes 0.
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
  return is_open() && db_.read_signature(stamp);
}

// moved_ tells the caller why the result is false. It is true only when the number is out of range
// or the record now holds another tool; a failed read leaves it false.
bool ToolTable::holds(const ToolRef& tool) {
  moved_ = false;
  const int n = count();
  // count() is 0 both for an empty table and for a failed count; the error code tells the two
  // apart.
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
  // For example, a ref {3, id 17, "Foo", "C:\a"} against record 3 now carrying id 18 sets moved_.
  // A ref id of 0 skips the id test, and a field the table lacks compares as empty.
  moved_ = (tool.id != 0 && id != tool.id) || name != tool.name || path != tool.path;
  return !moved_;
}

bool ToolTable::read_ref(int64_t record, ToolRef* ref) {
  const int n = count();
  if (n == 0 && db_.error() != storage::kOk) return false;
  // go_to_record clamps: a row past the end must not read the last one.
  return record >= 1 && record <= n && read_ref_within(record, ref);
}

// The caller must already have checked that record lies in 1..count. A lacking 工具名 or 路径 is left
// empty.
bool ToolTable::read_ref_within(int64_t record, ToolRef* ref) {
  const ToolLayout l = layout();
  DatabaseFieldStore store(db_);
  auto read = [&](F f, std::string* out) {
    return !l.has(f) || store.read_field(l.number[static_cast<int>(f)], out);
  };
  *ref = ToolRef{record, 0, {}, {}};
  return db_.go_to_record(record) && db_.read_record_id(&ref->id) && read(F::name, &ref->name) &&
         read(F::path, &ref->path);
}

bool ToolTable::read_refs(std::vector<ToolRef>* refs) {
  refs->clear();
  const int n = count();
  if (n == 0 && db_.error() != storage::kOk) return false;
  for (int64_t r = 1; r <= n; ++r) {
    ToolRef ref;
    if (!read_ref_within(r, &ref)) return false;
    refs->push_back(std::move(ref));
  }
  return true;
}

// Returns the record holding `tool` with every field equal, 0 when none does, and -1 when a read
// fails. The hint is tried first, but only if its id matches. Then the first other record with
// that id is tried. Last, each record with the same name and path is tried. For example, with hint
// 5 and id 9, after another program moved the tool to 7, the second loop returns 7.
int64_t ToolTable::locate(int32_t id, const ToolRecord& tool, int64_t hint) {
  const int n = count();
  if (n == 0 && db_.error() != storage::kOk) return -1;
  // 1 when `record` holds the tool whole, 0 when another, -1 when it cannot be read.
  auto whole = [&](int64_t record) {
    ToolRecord there;
    if (!read(record, &there)) return -1;
    return there == tool ? 1 : 0;
  };
  ToolRef ref;
  if (hint >= 1 && hint <= n) {
    if (!read_ref_within(hint, &ref)) return -1;
    if (ref.id == id) {
      const int w = whole(hint);
      if (w != 0) return w < 0 ? -1 : hint;
    }
  }
  // Another program deleted or moved tools: the record of that id, else the tool by its
  // fields (the host's own moves write them into other records).
  std::vector<ToolRef> refs;
  if (!read_refs(&refs)) return -1;
  for (const ToolRef& r : refs)
    if (r.id == id && r.record != hint) {
      const int w = whole(r.record);
      if (w != 0) return w < 0 ? -1 : r.record;
      // Only the first other record with the id is tried. When it holds something else, the search
      // goes on by fields.
      break;
    }
  for (const ToolRef& r : refs)
    if (r.name == tool.name && r.path == tool.path) {
      const int w = whole(r.record);
      if (w != 0) return w < 0 ? -1 : r.record;
    }
  return 0;
}

bool ToolTable::read(int64_t record, ToolRecord* tool, ToolRef* ref) {
  DatabaseFieldStore store(db_);
  // Read into a local, so *tool and *ref stay untouched when anything fails.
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

// *failed_record is the 1-based record that could not be read. *tools then holds the records
// before it. A closed table gives true with nothing read.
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

bool ToolTable::as_one_change(const std::function<bool()>& body) {
  // Nested calls, such as move_to inside move_together, run no hooks and record nothing here.
  // Their notes join the outer pending_, which the outer call commits and records.
  if (db_.in_change()) return body();  // part of the caller's change, which commits it
  pending_.clear();
  pending_action_.clear();
  // A before hook returning false stops everything before a change begins. stopped_before_change_
  // keeps that for the caller, and the after hook does not run.
  stopped_before_change_ = before_change_ && !before_change_();
  if (stopped_before_change_) return false;
  // Its destructor runs after_change_ on every exit from here on: a failed begin, an abandon, a
  // failed commit or a commit.
  struct After {
    const std::function<void()>& hook;
    ~After() {
      if (hook) hook();
    }
  } after{after_change_};
  if (!db_.begin_change()) return false;
  if (!body()) {
    // The failing call's code stays the table's error.
    db_.abandon_change();
    // Cleared so no edit of the undone change reaches the recorder.
    pending_.clear();
    return false;
  }
  if (!db_.commit_change()) {
    pending_.clear();
    return false;
  }
  // All edits of one change go to the recorder as a single action, named by the first note.
  if (recorder_ && !pending_.empty()) recorder_->record(pending_action_, std::move(pending_));
  pending_.clear();
  return true;
}

bool ToolTable::capture(int64_t record, ToolRecord* tool, int32_t* id) {
  DatabaseFieldStore store(db_);
  *id = 0;
  return read_tool(store, record, tool) && db_.read_record_id(id);
}

// The neighbours are kept so an undo can put the tool back between them. The first record has no
// prev and the last has no next.
bool ToolTable::capture_place(int64_t record, Place* place) {
  *place = Place{};
  ToolRef ref;
  if (record > 1) {
    if (!read_ref_within(record - 1, &ref)) return false;
    place->prev = ref;
  }
  if (record < count()) {
    if (!read_ref_within(record + 1, &ref)) return false;
    place->next = ref;
  }
  return true;
}

void ToolTable::note(std::string_view action, ToolEdit edit) {
  if (pending_.empty()) pending_action_ = std::string(action);
  edit.table = path_;
  pending_.push_back(std::move(edit));
}

bool ToolTable::copy_files(const std::string& table_to, const std::string& side_to) {
  return db_.copy_table_files(table_to, side_to);
}

bool ToolTable::replace_files(const std::string& table_from, const std::string& side_from,
                              const std::function<bool()>& before_writing) {
  if (!db_.replace_table_files(table_from, side_from, before_writing)) return false;
  const std::string path = path_;
  // Succeeds only when the table reopens with a supported field count.
  return open(path) == OpenResult::opened;
}

AddResult ToolTable::add(const ToolRecord& tool, AddMode mode, const TextWidth& text_width,
                         ToolRef* added_ref) {
  DatabaseFieldStore store(db_);
  AddResult result = AddResult::append_failed;
  // `result` records how far the add got. A false body abandons the change, and the appended
  // record with it.
  const bool added = as_one_change([&] {
    result = mode == AddMode::as_stored ? add_stored_tool(store, tool)
                                        : add_tool(store, tool, text_width);
    if (result != AddResult::added) return false;
    if (recording()) {
      // The appended record is the last, so count() inside the change is its number.
      ToolEdit edit = edit_of(ToolEdit::Kind::insert, count());
      if (!capture(edit.record, &edit.after, &edit.id_after) ||
          !capture_place(edit.record, &edit.to))
        return false;
      note("添加", std::move(edit));
    }
    if (!added_ref) return true;
    // The appended record is the last.
    int32_t id = 0;
    if (!db_.go_to_record(count()) || !db_.read_record_id(&id)) id = 0;
    *added_ref = ToolRef{db_.record_count(), id, tool.name, tool.path};
    return true;
  });
  // `result` is still `added` when only the recording capture failed. That case and partly_written
  // both end as name_not_written, since the abandon removed the record.
  if (added) return AddResult::added;
  // The change that appended the record is gone with it: nothing of the tool stays.
  return result == AddResult::append_failed ? result : AddResult::name_not_written;
}

SaveResult ToolTable::save(const ToolRef& tool, const ToolRecord& values,
                           const TextWidth& text_width) {
  DatabaseFieldStore store(db_);
  const bool saved = as_one_change([&] {
    bool all_written = false;
    return put_recorded("修改", tool, [&] {
      // all_written is required too. A save that wrote the name but lost an icon is abandoned
      // whole rather than kept half done.
      return save_tool(store, values, text_width, &all_written) && all_written;
    });
  });
  return saved ? SaveResult::saved : SaveResult::not_saved;
}

bool ToolTable::rename(const ToolRef& tool, std::string_view display_name) {
  DatabaseFieldStore store(db_);
  return as_one_change([&] {
    return put_recorded("重命名", tool, [&] { return rename_tool(store, display_name); });
  });
}

bool ToolTable::replace(const ToolRef& tool, const ToolRecord& values) {
  DatabaseFieldStore store(db_);
  return as_one_change(
      [&] { return put_recorded("修改", tool, [&] { return write_tool(store, values); }); });
}

bool ToolTable::count_twins(const ToolRef& tool, int* twins) {
  std::vector<ToolRef> refs;
  if (!read_refs(&refs)) return false;
  *twins = static_cast<int>(std::count_if(refs.begin(), refs.end(), [&](const ToolRef& r) {
    return r.record != tool.record && r.name == tool.name && platform::same_path(r.path, tool.path);
  }));
  return true;
}

RemoveResult ToolTable::remove_tools(const std::vector<ToolRef>& tools) {
  RemoveResult result = RemoveResult::not_marked;
  const bool removed = as_one_change([&] {
    // Every tool checked, and kept for the recorder, before the first mark: the records do not
    // move until the pack.
    std::vector<ToolEdit> edits;
    for (const ToolRef& tool : tools) {
      ToolEdit edit = edit_of(ToolEdit::Kind::erase, tool.record);
      if (recording() && !count_twins(tool, &edit.twins)) return false;
      if (!go_to(tool)) return false;
      if (recording() && (!capture(tool.record, &edit.before, &edit.id_before) ||
                          !capture_place(tool.record, &edit.from)))
        return false;
      edits.push_back(std::move(edit));
    }
    for (const ToolRef& tool : tools)
      if (!go_to(tool) || !db_.mark_deleted()) return false;
    if (recording())
      for (ToolEdit& edit : edits) note("删除", std::move(edit));
    // not_packed means every mark was made but the pack failed; the change is still abandoned.
    result = RemoveResult::not_packed;
    return db_.pack_table();
  });
  return removed ? RemoveResult::removed : result;
}

bool ToolTable::put_recorded(std::string_view action, const ToolRef& tool,
                             const std::function<bool()>& write) {
  // go_to checks the ref before anything is read or written.
  if (!go_to(tool)) return false;
  ToolEdit edit = edit_of(ToolEdit::Kind::put, tool.record);
  // go_to is repeated after the capture, so the write lands on the checked record.
  if (recording() && (!capture(tool.record, &edit.before, &edit.id_before) || !go_to(tool)))
    return false;
  if (!write()) return false;
  if (!recording()) return true;
  if (!capture(tool.record, &edit.after, &edit.id_after)) return false;
  note(action, std::move(edit));
  return true;
}

ExchangeResult ToolTable::exchange(const ToolRef& a, const ToolRef& b) {
  DatabaseFieldStore store(db_);
  ExchangeResult result = ExchangeResult::not_read;
  const bool exchanged = as_one_change([&] {
    const ToolLayout l = tool_layout(store);
    // Read inside the change: the records' locks are held from here until both are written.
    // Both must still hold the tools shown.
    ToolRecord ra, rb;
    if (!holds(a) || !holds(b) || !read_tool(store, a.record, &ra) ||
        !read_tool(store, b.record, &rb))
      return false;
    // not_read up to here; from now on a failure means one of the writes failed.
    result = ExchangeResult::not_written;
    auto write = [&](const ToolRef& tool, const ToolRecord& values) {
      if (!go_to(tool)) return false;
      for (ToolField f : carried_fields(l))
        if (!write_tool_field(store, l, f, values)) return false;
      return true;
    };
    if (!write(a, rb) || !write(b, ra)) return false;
    if (recording()) {
      ToolEdit ea = edit_of(ToolEdit::Kind::put, a.record);
      ToolEdit eb = edit_of(ToolEdit::Kind::put, b.record);
      ea.before = eb.after = ra;
      ea.after = eb.before = rb;
      // The ids stay with their records; only the carried fields trade places.
      ea.id_before = ea.id_after = a.id;
      eb.id_before = eb.id_after = b.id;
      note("移动", std::move(ea));
      note("移动", std::move(eb));
    }
    return true;
  });
  return exchanged ? ExchangeResult::exchanged : result;
}

MoveResult ToolTable::move_to(const ToolRef& tool, int64_t to_record) {
  DatabaseFieldStore store(db_);
  MoveResult result = MoveResult::not_read;
  const bool done = as_one_change([&] {
    if (!holds(tool) || to_record < 1 || to_record > count()) return false;
    const int64_t from = tool.record;
    if (from == to_record) return true;
    // Example: moving record 2 to 5 over the span [A,B,C,D] rotates left to [B,C,D,A]. Moving 5 to
    // 2 rotates right instead, so [A,B,C,D] becomes [D,A,B,C].
    const int64_t low = std::min(from, to_record), high = std::max(from, to_record);
    Place from_place;
    if (recording() && !capture_place(from, &from_place)) return false;
    // Read every record of the span inside the change, which holds their locks until written.
    std::vector<ToolRecord> span;
    for (int64_t r = low; r <= high; ++r) {
      ToolRecord t;
      if (!read_tool(store, r, &t)) return false;
      span.push_back(std::move(t));
    }
    if (from < to_record)
      std::rotate(span.begin(), span.begin() + 1, span.end());
    else
      std::rotate(span.rbegin(), span.rbegin() + 1, span.rend());
    result = MoveResult::not_written;
    const ToolLayout l = tool_layout(store);
    for (int64_t r = low; r <= high; ++r) {
      if (!store.go_to_record(r)) return false;
      for (ToolField f : carried_fields(l))
        if (!write_tool_field(store, l, f, span[r - low])) return false;
    }
    if (recording()) {
      ToolEdit edit = edit_of(ToolEdit::Kind::move, from);
      edit.to_record = to_record;
      edit.id_before = tool.id;
      if (!capture(to_record, &edit.after, &edit.id_after) || !capture_place(to_record, &edit.to))
        return false;
      // The moved tool's fields are the same on both sides. The edit differs only in its record
      // numbers and places.
      edit.before = edit.after;
      edit.from = std::move(from_place);
      note("移动", std::move(edit));
    }
    return true;
  });
  return done ? MoveResult::moved : result;
}

MoveResult ToolTable::move_together(const std::vector<ToolRef>& tools, int64_t before_record) {
  MoveResult result = MoveResult::not_read;
  const bool done = as_one_change([&] {
    // The block keeps its record order and ends up just before the tool first at before_record. n
    // + 1 means the end.
    const int64_t n = count();
    if (before_record < 1 || before_record > n + 1) return false;
    for (const ToolRef& tool : tools)
      if (!holds(tool)) return false;
    std::vector<ToolRef> block = tools;
    std::sort(block.begin(), block.end(),
              [](const ToolRef& a, const ToolRef& b) { return a.record < b.record; });
    auto in_block = [&](int64_t record) {
      return std::any_of(block.begin(), block.end(),
                         [&](const ToolRef& t) { return t.record == record; });
    };
    // The record the block goes before, by where it stands now; n + 1 for the end.
    int64_t anchor = before_record;
    while (anchor <= n && in_block(anchor)) ++anchor;
    // order[i]: the record, as it was, that stands at i + 1 as the tools move.
    std::vector<int64_t> order(n);
    // Each move_to shifts the records between its ends, so order tracks where every original
    // record stands now.
    for (int64_t r = 1; r <= n; ++r) order[r - 1] = r;
    auto now_at = [&](int64_t original) {
      if (original > n) return n + 1;
      return static_cast<int64_t>(std::find(order.begin(), order.end(), original) - order.begin()) +
             1;
    };
    // Puts the tool first at `original` just before the one first at `next` (n + 1: the end).
    auto put_before = [&](const ToolRef& tool, int64_t next) {
      const int64_t from = now_at(tool.record), x = now_at(next);
      // When the tool stands above x, taking it out lifts x by one. For example, from 2 with x at
      // 6 it goes to 5, just before the tool now at 6.
      const int64_t to = from < x ? x - 1 : x;
      ToolRef here = tool;
      here.record = from;
      const MoveResult moved = move_to(here, to);
      if (moved != MoveResult::moved) {
        result = moved;
        return false;
      }
      const int64_t original = order[from - 1];
      order.erase(order.begin() + (from - 1));
      order.insert(order.begin() + (to - 1), original);
      return true;
    };
    // Those above the anchor go down, the lowest last; those below come up, the highest last:
    // no move shifts a tool already in place.
    int64_t next = anchor;
    // Example with n = 8, block {2, 7} and before_record 5: 2 goes before 5, giving
    // 1,3,4,2,5,6,7,8. Then 7 goes before 5, giving 1,3,4,2,7,5,6,8.
    for (auto it = block.rbegin(); it != block.rend(); ++it) {
      if (it->record > anchor) continue;
      if (!put_before(*it, next)) return false;
      next = it->record;
    }
    for (const ToolRef& tool : block)
      if (tool.record > anchor && !put_before(tool, anchor)) return false;
    return true;
  });
  return done ? MoveResult::moved : result;
}

bool ToolTable::relink(const ToolRef& tool, const Relink& to) {
  DatabaseFieldStore store(db_);
  return as_one_change([&] {
    return put_recorded("重新定位", tool, [&] {
      // Only 路径, 目录 and, when icons are given, the icon fields the table has are written. A table
      // lacking 路径 or 目录 fails the write, and the change is abandoned.
      const ToolLayout l = tool_layout(store);
      ToolRecord values;
      values.path = to.path;
      values.directory = to.directory;
      std::vector<F> fields = {F::path, F::directory};
      if (to.icons) {
        values.icon32 = (*to.icons)[0];
        values.icon40 = (*to.icons)[1];
        values.icon48 = (*to.icons)[2];
        for (F f : {F::icon32, F::icon40, F::icon48})
          if (l.has(f)) fields.push_back(f);
      }
      for (F f : fields)
        if (!write_tool_field(store, l, f, values)) return false;
      return true;
    });
  });
}

// The first field of `tool` that cannot be stored as it is, in the order listed. A value for a
// field the table lacks counts. A text holding a zero byte counts. So does a text longer than its
// field's width: 300 bytes against 260 gives too_long with 300 and 260. Icons are checked only for
// their field, and non-text fields get no length check.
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
    // Field numbers are 1-based, and fields() is indexed from 0.
    const storage::FieldDescriptor& d = db_.fields()[l.number[static_cast<int>(f)] - 1];
    if (value.find('\0') != std::string::npos) return Cut{f, Cut::Why::zero_byte};
    if (d.type == storage::kText && value.size() > static_cast<size_t>(d.size))
      return Cut{f, Cut::Why::too_long, value.size(), d.size};
  }
  return std::nullopt;
}

}  // namespace editing

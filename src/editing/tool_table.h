// A category's tool table: what makes a table one (its password, enough fields) and every
// read and change of its tools, for the shell, the panels and the toolbox command alike.
// Nothing above this room calls the record operations of the storage engine itself.
//
// A change names its tool as the user saw it (ToolRef): the record it stood in, and what was
// shown of it. Before each change the record is checked to hold that tool still: another
// program (the host) may have deleted and packed since, moving other tools into that record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/tool_record.h"
#include "storage/database.h"

namespace editing {

inline constexpr std::string_view kTablePassword = "kestrova907";

// Tables with fewer fields come from a host too old for this program.
inline constexpr int kMinimumFieldCount = 6;
inline bool is_supported_field_count(int field_count) {
  return field_count >= kMinimumFieldCount;
}

// A tool as the user saw it: its record, the record's stored id and the shown name and path.
struct ToolRef {
  int64_t record = 0;      // 1-based
  int32_t id = 0;          // 0 when it was not read: then only the name and path are checked
  std::string name, path;  // GBK, as shown
};

// The tool list's cells of a tool: 工具名, 路径, 目录 and 说明 (the icons stay on disk).
using ListCells = std::array<std::string, 4>;

// How an added tool gets its 处理后的工具名: computed from its name, as the add panel does, or
// as stored (a tool copied from another table or an export).
enum class AddMode { compute_display_name, as_stored };

enum class OpenResult { opened, failed, too_few_fields };
// Each change of a tool is one change of the table (storage::Database::begin_change): it is
// made whole or not at all, so a failure leaves every tool as it was.
enum class SaveResult { saved, not_saved };
// not_marked: the mark failed; not_packed: the pack did, so the mark was not kept either.
enum class RemoveResult { removed, not_marked, not_packed };
// not_written: a write failed, and both tools are as they were.
enum class ExchangeResult { exchanged, not_read, not_written };
// not_read: the tool is not the one shown (moved()), a record could not be read, or
// `to_record` is outside the table; not_written: a write failed. Either way nothing changed.
enum class MoveResult { moved, not_read, not_written };

// A tool's program found elsewhere: its new 路径 and 目录 (GBK), and its icons at 32, 40 and
// 48 px when they are to be taken from the new file too.
struct Relink {
  std::string path, directory;
  std::optional<std::array<std::string, 3>> icons;
};

// What of a tool a table would not keep as it is: a text holding a 0 byte, or one longer than
// its field, is stored cut; a value of a field the table lacks (an older host's 图标40, say)
// is not stored at all.
struct Cut {
  enum class Why { too_long, zero_byte, no_field };
  ToolField field;
  Why why = Why::too_long;
  size_t bytes = 0;  // too_long: the text's length, and what the field keeps
  int kept = 0;
};

// Where a tool stands in its list: the tools beside it (their record, id, 工具名 and 路径, as
// they were then); none at either end. Rows shift when another program deletes or moves
// tools, so a tool is put back between its neighbours, found by name and path.
struct Place {
  std::optional<ToolRef> prev, next;
};

// What one change did to one tool of a table, in full: enough to reverse it exactly and to
// tell, before reversing it, whether another program changed the tool since.
struct ToolEdit {
  // put: the record's fields went from `before` to `after`; insert: `after` was put in at
  // `record`; erase: `before` was taken out of `record`; move: the tool (`before`, the same
  // as `after`) went from `record` to `to_record`, the tools between shifting by one.
  enum class Kind { put, insert, erase, move };
  Kind kind = Kind::put;
  std::string table;  // the table's path
  int64_t record = 0, to_record = 0;
  ToolRecord before, after;
  // The stored id of the record the tool stood in before and stands in after; 0 when none.
  int32_t id_before = 0, id_after = 0;
  // Where the tool stood before (erase, move) and stands after (insert, move); `record` and
  // `to_record` are where it was last seen, a hint only.
  Place from, to;
  // erase: the other copies of the tool (the same 工具名 and 路径) the table held when it was
  // taken out, so that an extra copy removed can be put back: it is refused only when more are
  // there by then.
  int twins = 0;
};

// Hears each change of a table once it is committed: what the user did (添加, 删除, ...) and
// every tool edit it made. A change made of several calls (as_one_change) is heard once.
class ChangeRecorder {
 public:
  virtual ~ChangeRecorder() = default;
  virtual void record(std::string_view action, std::vector<ToolEdit> edits) = 0;
};

class ToolTable {
 public:
  explicit ToolTable(storage::Database& db) : db_(db) {}
  ToolTable(const ToolTable&) = delete;
  ToolTable& operator=(const ToolTable&) = delete;

  // Closes the current table and opens `path` as a tool table. A table with too few fields
  // stays open but is refused.
  OpenResult open(const std::string& path, bool read_only = false);
  void close() { db_.close_table(); }
  bool is_open() const { return db_.has_current_table(); }
  // Opened for reading only: every change fails.
  bool read_only() const { return is_open() && read_only_; }
  // The storage error the last failed call left (storage/error.h).
  int error() const { return db_.error(); }
  // What the last open or change met that the user should hear of (storage/notice.h).
  std::vector<storage::Notice> take_notices() { return db_.take_notices(); }
  const std::string& path() const { return path_; }

  int count();
  ToolLayout layout();
  bool has(ToolField f) { return layout().has(f); }

  // Every tool's list cells, in record order. A cell whose read fails, or whose field the
  // table lacks, is empty.
  void list(const std::function<void(const ToolRef& tool, const ListCells& cells)>& each);
  // The whole tool in `record`, and what addresses it in a change. False, with *tool untouched,
  // when it cannot be read whole: an editor must not show (and later save) empty fields.
  bool read(int64_t record, ToolRecord* tool, ToolRef* ref = nullptr);
  // Every tool in record order; false at the first that cannot be read (its record in
  // *failed_record).
  bool read_all(std::vector<ToolRecord>* tools, int64_t* failed_record = nullptr);
  bool read_display_name(const ToolRef& tool, std::string* display_name);
  // Every record's id, 工具名 and 路径, in record order, without the icons; false when one
  // cannot be read.
  bool read_refs(std::vector<ToolRef>* refs);
  // The id, 工具名 and 路径 of `record` alone (1-based), nothing of the side file; false when it
  // is outside the table or cannot be read.
  bool read_ref(int64_t record, ToolRef* ref);
  // The record holding `tool` whole (all eight fields): `hint` when its id is `id`, else the
  // record of that id, else the first holding it. 0 when none does; -1 when a read failed.
  int64_t locate(int32_t id, const ToolRecord& tool, int64_t hint);

  // Appends the tool, whole or not at all: append_failed when the record could not be added,
  // name_not_written when any of its fields could not be written (never partly_written).
  // *added, when given, addresses the new tool (for taking it back later).
  AddResult add(const ToolRecord& tool, AddMode mode, const TextWidth& text_width = {},
                ToolRef* added = nullptr);
  // Writes the edit panel's fields (the display name computed from the name).
  SaveResult save(const ToolRef& tool, const ToolRecord& values, const TextWidth& text_width);
  // Writes 处理后的工具名 as given; false when the table lacks it or the write failed.
  bool rename(const ToolRef& tool, std::string_view display_name);
  // Writes every field the table has, the display name as given; false when any write failed.
  bool replace(const ToolRef& tool, const ToolRecord& values);
  // Marks the record deleted, then packs the table.
  RemoveResult remove(const ToolRef& tool) { return remove_tools({tool}); }
  // Several tools as one change: every one checked before the first is marked, one pack.
  RemoveResult remove_tools(const std::vector<ToolRef>& tools);
  // Exchanges two tools' records, carrying only the fields the table has.
  ExchangeResult exchange(const ToolRef& a, const ToolRef& b);
  // Moves `tool` to record `to_record` (1-based), the tools between shifting by one towards
  // where it was, each carrying the fields the table has. One change however far it goes.
  MoveResult move_to(const ToolRef& tool, int64_t to_record);
  // Gathers `tools` in their record order as one block standing just before the first record
  // at or after `before_record` that is not one of them (at the end when none is), the other
  // tools keeping their order. One change, made of a move_to for each tool that has to go;
  // every tool is checked before the first is written.
  MoveResult move_together(const std::vector<ToolRef>& tools, int64_t before_record);
  // Writes the tool's new 路径 and 目录 (and icons, those the table has) as one change.
  bool relink(const ToolRef& tool, const Relink& to);

  // Runs `body` as one change of the table (storage::Database::begin_change): committed when
  // it returns true, else abandoned, leaving the table's error. Inside another change, `body`
  // becomes part of it. The calls above each run as one.
  bool as_one_change(const std::function<bool()>& body);

  // Each committed change is told to `recorder` (nullptr: none) with the edits it made.
  void set_recorder(ChangeRecorder* recorder) { recorder_ = recorder; }
  // Called before each change that is not part of another, with nothing held: false stops the
  // change before anything is written (a backup that could not be taken, say).
  void set_before_change(std::function<bool()> hook) { before_change_ = std::move(hook); }
  // The last change was stopped by that hook, which has said why: nothing more to say.
  bool stopped_before_change() const { return stopped_before_change_; }
  // Called after each such change, made or not, so what it met can be said at once.
  void set_after_change(std::function<void()> hook) { after_change_ = std::move(hook); }
  // The table's two files copied as they stand (storage::Database::copy_table_files), and
  // made again from such a copy as one change, after which the table is opened again;
  // `before_writing` runs once the copy is known to fit and nothing is written yet, the table
  // held (storage::Database::replace_table_files).
  bool copy_files(const std::string& table_to, const std::string& side_to);
  bool replace_files(const std::string& table_from, const std::string& side_from,
                     const std::function<bool()>& before_writing = {});

  // Bytes that change whenever a program changes the table: adds, removes or packs tools,
  // writes a field in place, marks a record deleted or writes into the side file (the headers
  // and a digest of the records, storage::Database::read_signature). False when they cannot be
  // read.
  bool read_stamp(std::string* stamp);

  // True when `tool`'s record still holds the tool shown: within the table, with the same
  // stored id and the same 工具名 and 路径. False too when that cannot be read; moved() tells
  // the two apart.
  bool holds(const ToolRef& tool);
  // The last check (holds, or the one before each change) found another tool in the record:
  // the change wrote nothing.
  bool moved() const { return moved_; }

  // The first field of `tool` the table would not keep whole; nullopt when it keeps it all.
  std::optional<Cut> first_cut(const ToolRecord& tool);

 private:
  // Makes `tool`'s record current once it is known to hold that tool still.
  bool go_to(const ToolRef& tool) { return holds(tool); }
  // For the recorder, within a change: the whole tool in `record` and the record's id.
  bool capture(int64_t record, ToolRecord* tool, int32_t* id);
  // How many other records hold the same 工具名 and 路径 as `tool`.
  bool count_twins(const ToolRef& tool, int* twins);
  // For the recorder: the tools beside `record`.
  bool capture_place(int64_t record, Place* place);
  // read_ref of a record known to be within the table.
  bool read_ref_within(int64_t record, ToolRef* ref);
  // Keeps an edit of the running change for the recorder; the first action names the change.
  void note(std::string_view action, ToolEdit edit);
  bool recording() const { return recorder_ != nullptr; }
  // Within a change: `write` on `tool`'s record once it holds that tool still, the tool's
  // fields before and after it kept for the recorder as a put.
  bool put_recorded(std::string_view action, const ToolRef& tool,
                    const std::function<bool()>& write);

  storage::Database& db_;
  std::string path_;
  bool moved_ = false;
  bool read_only_ = false;
  bool stopped_before_change_ = false;
  ChangeRecorder* recorder_ = nullptr;
  std::string pending_action_;
  std::vector<ToolEdit> pending_;
  std::function<bool()> before_change_;
  std::function<void()> after_change_;
};

}  // namespace editing

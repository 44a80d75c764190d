// A category's tool table: what makes a table one (its password, enough fields) and every
// read and change of its tools, for the shell, the panels and the toolbox command alike.
// Nothing above this room calls the record operations of the storage engine itself.
//
// A change names its tool as the user saw it (ToolRef): the record it stood in, and what was
// shown of it. The check that the record still holds that tool belongs here, before each
// change; today a change addresses the record by its number alone.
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

// A tool as the user saw it. From a listed row: its record and the shown name and path; from a
// tool read whole, also the record's stored id.
struct ToolRef {
  int64_t record = 0;      // 1-based
  int32_t id = 0;          // 0 when it was not read
  std::string name, path;  // GBK, as shown
};

// The tool list's cells of a tool: 工具名, 路径, 目录 and 说明 (the icons stay on disk).
using ListCells = std::array<std::string, 4>;

// How an added tool gets its 处理后的工具名: computed from its name, as the add panel does, or
// as stored (a tool copied from another table or an export).
enum class AddMode { compute_display_name, as_stored };

enum class OpenResult { opened, failed, too_few_fields };
// partly_saved: 工具名 was written, a later field was not.
enum class SaveResult { saved, partly_saved, not_saved };
// not_packed: marked deleted, but the marked records are still in the table.
enum class RemoveResult { removed, not_marked, not_packed };
// put_back: a write failed and both tools are as they were; not_put_back: they may be mixed.
enum class ExchangeResult { exchanged, not_read, put_back, not_put_back };

// Why a tool would not come back from the table as it is: a text holding a 0 byte, or one
// longer than its field, is stored cut.
struct Cut {
  ToolField field;
  bool zero_byte = false;
  size_t bytes = 0;  // the text's length, and what the field keeps
  int kept = 0;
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
  // The storage error the last failed call left (storage/error.h).
  int error() const { return db_.error(); }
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

  // Appends the tool. A record whose name could not be written is taken out again: it would
  // show up as a blank tool in the host.
  AddResult add(const ToolRecord& tool, AddMode mode, const TextWidth& text_width = {});
  // Writes the edit panel's fields (the display name computed from the name).
  SaveResult save(const ToolRef& tool, const ToolRecord& values, const TextWidth& text_width);
  // Writes 处理后的工具名 as given; false when the table lacks it or the write failed.
  bool rename(const ToolRef& tool, std::string_view display_name);
  // Writes every field the table has, the display name as given; false when any write failed.
  bool replace(const ToolRef& tool, const ToolRecord& values);
  // Marks the record deleted, then packs the table.
  RemoveResult remove(const ToolRef& tool);
  // Exchanges two tools' records, carrying only the fields the table has. A failed write stops
  // it and what was written is put back.
  ExchangeResult exchange(const ToolRef& a, const ToolRef& b);

  // The first field of `tool` the table would store cut; nullopt when it keeps it whole.
  std::optional<Cut> first_cut(const ToolRecord& tool);

 private:
  bool go_to(const ToolRef& tool) { return db_.go_to_record(tool.record); }

  storage::Database& db_;
  std::string path_;
};

// Identity of tools between tables: the same 路径 (compared as Windows compares paths, ignoring
// case), or else the same 工具名.
bool same_tool(const ToolRecord& a, const ToolRecord& b);
// The 1-based record of `tool` among `tools`, 0 when none.
int64_t find_same(const std::vector<ToolRecord>& tools, const ToolRecord& tool);

// Adding tools to a table that may have them already (an import, or carrying tools into a
// newer toolbox). Planned from what both sides hold before anything is written.
enum class OnExisting { conflict, replace, skip };

struct PlacedTool {
  int64_t record;  // where the tool already is
  ToolRecord tool;
};

struct MergePlan {
  std::vector<ToolRecord> add;
  std::vector<PlacedTool> replace;
  std::vector<PlacedTool> conflicts;  // with OnExisting::conflict: nothing may be written then
  std::vector<ToolRecord> skipped;
};

// Only the tools already there count: two alike among `incoming` are two records there too.
MergePlan plan_merge(const std::vector<ToolRecord>& existing,
                     const std::vector<ToolRecord>& incoming, OnExisting on_existing);

struct CutTool {
  const ToolRecord* tool;
  Cut cut;
};
// The first tool of the plan that `table` would store cut.
std::optional<CutTool> first_cut_tool(ToolTable& table, const MergePlan& plan);

// Takes out of plan.add every tool `table` would store cut, and returns them.
std::vector<std::pair<ToolRecord, Cut>> take_out_cut_tools(ToolTable& table, MergePlan* plan);

struct MergeFailure {
  // moved: the record to replace no longer holds that tool (the host changed the table since
  // the plan), so it was left as it is.
  enum class Kind { moved, not_replaced, partly_added, not_added } kind;
  ToolRecord tool;
  int64_t record = 0;  // for moved and not_replaced
};

// Writes a plan into the open table: the replacements, then the additions. `written` hears of
// each tool once it is in the table. Stops at the first failure.
std::optional<MergeFailure> apply_merge(ToolTable& table, const MergePlan& plan,
                                        const std::function<void(const ToolRecord&)>& written = {});

}  // namespace editing

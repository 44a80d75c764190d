// Finding tools across a toolbox's categories, and the tools kept twice. The index holds what
// the list shows of every tool (read once), so each keystroke of a find is a scan of memory,
// never of the tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editing/tool_table.h"

namespace editing {

struct IndexedTool {
  int category = 0;  // the caller's number for the tool's category
  ToolRef ref;       // ref.name and ref.path are the 工具名 and 路径 (GBK)
  std::string description;
  // Upper-cased as Windows does (platform::windows_upper), for letter case to be ignored.
  std::string name_key, description_key, path_key;
};

// Tools that are the same tool (same_tool): in two categories, or twice in one.
struct DuplicateGroup {
  std::vector<const IndexedTool*> copies;  // in the order the index holds them
};

class ToolIndex {
 public:
  // Tools are kept in the order added: add the categories in catalogue order, each table's
  // tools in record order, and matches and copies come in that order too.
  void add(int category, const ToolRef& ref, std::string_view description);
  // Every tool of the open table (ToolTable::list); false when the table could not be listed.
  bool add_table(int category, ToolTable& table);
  // Forgets the tools of one category, to add them again after it changed.
  void drop_category(int category);
  size_t size() const { return tools_.size(); }

  // The tools whose 工具名, 说明 or 路径 holds `gbk_text`, letter case ignored, matched on
  // whole characters only (a trail byte is never the start of a match). Nothing for an empty
  // text. At most `limit` matches; *more, when given, tells whether others were left out.
  std::vector<const IndexedTool*> find(std::string_view gbk_text, size_t limit,
                                       bool* more = nullptr) const;
  // The tools kept twice, each group once, groups in the order of their first copy. Linear in
  // the tools held.
  std::vector<DuplicateGroup> duplicates() const;

 private:
  std::vector<IndexedTool> tools_;
};

}  // namespace editing

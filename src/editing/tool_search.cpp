/*
 * Keeps an in-memory copy of what the list shows of every tool across categories, with
 * Windows-upper-cased keys for the 工具名, 说明 and 路径, so a find scans memory instead of the tables.
 * add_table feeds add from ToolTable::list, and drops the category again when the listing ends in
 * an error. find tests the three keys of each tool in the order added. duplicates groups tools by
 * stored name plus upper-cased path. Results are pointers into tools_, so a later add or
 * drop_category can leave them dangling.
 */
#include "editing/tool_search.h"

#include <algorithm>
#include <unordered_map>

#include "platform/path_case.h"

namespace editing {
namespace {

using platform::PathCase;

bool holds(const std::string& key, std::string_view upper_text) {
  // The keys are upper-cased already: an exact search that still steps whole characters.
  return platform::find_in_path(key, upper_text, 0, PathCase::exact) != std::string_view::npos;
}

// What makes two tools the same tool (same_tool): the 工具名 as stored and the 路径 as Windows
// compares it. Tools with neither are no tool to compare.
std::string identity_key(const IndexedTool& t) {
  // The NUL between the parts keeps name "ab" with path "c" apart from name "a" with path "bc".
  // The name is compared as stored, case kept, while the path uses its upper-cased key, so
  // C:\Tools\x.exe and c:\tools\X.EXE are one path under one name.
  std::string key = t.ref.name;
  key += '\0';
  key += t.path_key;
  return key;
}

}  // namespace

// All three keys are computed once here, so find never upper-cases a stored text.
void ToolIndex::add(int category, const ToolRef& ref, std::string_view description) {
  IndexedTool t;
  t.category = category;
  t.ref = ref;
  t.description = std::string(description);
  t.name_key = platform::windows_upper(ref.name);
  t.description_key = platform::windows_upper(description);
  t.path_key = platform::windows_upper(ref.path);
  tools_.push_back(std::move(t));
}

bool ToolIndex::add_table(int category, ToolTable& table) {
  // cells[3] is 说明, the fourth column ToolTable::list fills. On an error, drop_category also
  // removes any tools the index held under this number before the call.
  table.list([&](const ToolRef& ref, const ListCells& cells) { add(category, ref, cells[3]); });
  if (table.error() == 0) return true;
  drop_category(category);
  return false;
}

void ToolIndex::drop_category(int category) {
  std::erase_if(tools_, [&](const IndexedTool& t) { return t.category == category; });
}

std::vector<const IndexedTool*> ToolIndex::find(std::string_view gbk_text, size_t limit,
                                                bool* more) const {
  std::vector<const IndexedTool*> found;
  if (more) *more = false;
  // A limit of 0 returns nothing and leaves *more false, even when tools would match.
  if (gbk_text.empty() || limit == 0) return found;
  const std::string upper = platform::windows_upper(gbk_text);
  for (const IndexedTool& t : tools_) {
    if (!holds(t.name_key, upper) && !holds(t.description_key, upper) && !holds(t.path_key, upper))
      continue;
    // Checked before the push, so *more turns true only when a match beyond the limit exists. With
    // limit 2 and exactly two matches, *more stays false.
    if (found.size() == limit) {
      if (more) *more = true;
      break;
    }
    found.push_back(&t);
  }
  return found;
}

std::vector<DuplicateGroup> ToolIndex::duplicates() const {
  std::unordered_map<std::string, size_t> group_of;  // identity -> its group
  std::vector<DuplicateGroup> groups;
  for (const IndexedTool& t : tools_) {
    if (t.ref.name.empty() && t.ref.path.empty()) continue;
    // emplace inserts only on the first sight of an identity, and maps it to the index its new
    // group will take. `first` then says whether to open that group.
    const auto [it, first] = group_of.emplace(identity_key(t), groups.size());
    if (first) groups.emplace_back();
    groups[it->second].copies.push_back(&t);
  }
  // Identities seen once are dropped last. The remaining groups keep the order of their first
  // copy.
  std::erase_if(groups, [](const DuplicateGroup& g) { return g.copies.size() < 2; });
  return groups;
}

}  // namespace editing

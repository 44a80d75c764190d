/*
 * Turns a tool named on the command line into the reference a change needs. Up to nine digits name
 * a row, and only that record is read. Any other text is converted to GBK and compared with every
 * record's name. A single exact match wins. With no match, the tools whose names contain the text,
 * or are contained in it, are offered. With several matches, their rows are listed. named_tool
 * then reads the resolved record whole.
 */
#include "tool_name.h"

#include <algorithm>
#include <vector>

#include "platform/gbk.h"
#include "say.h"

namespace toolbox {
namespace {

// At most nine digits, so the value always fits in a long. Text such as "+5" or "-1" is not all
// digits and is taken as a name.
bool is_row_number(std::string_view s) {
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first candidate is preceded by a space and each later one by a separator, for example " row
// 3 ed (p); row 7 editor (q)".
std::string candidates(const std::vector<editing::ToolRef>& refs) {
  // One line: the failure is said on one line of standard error.
  std::string out;
  for (const editing::ToolRef& r : refs)
    out += std::string(out.empty() ? " " : tools::say("; ", "；")) +
           tools::say("row {1} {2} ({3})", "第 {1} 行 {2}（{3}）", r.record, shown(r.name),
                      shown(r.path));
  return out;
}

}  // namespace

bool resolve_tool(editing::ToolTable& table, std::string_view given, editing::ToolRef* tool,
                  Failure* failure) {
  const auto unreadable = [&] {
    *failure = storage_failure(table, tools::say("cannot read {1}", "无法读取 {1}", table.path()));
    return false;
  };
  // A row is that record alone; a name needs every record's names, never the side file's
  // values: a large table is not read whole to find one tool.
  if (is_row_number(given)) {
    // Leading zeros are harmless: "007" is row 7.
    const long row = std::stol(std::string(given));
    // The count is read before the error is checked, so a table that cannot be counted fails as
    // unreadable rather than as "no row".
    const int count = table.count();
    if (table.error() != 0) return unreadable();
    // A row in range that then cannot be read also ends as unreadable. Row 0 falls through to the
    // "no row" message.
    if (row >= 1 && row <= count) return table.read_ref(row, tool) || unreadable();
    *failure = {kExitUsage,
                tools::say("there is no row {1}; the table has {2} (toolbox list --numbers shows "
                           "them)",
                           "没有第 {1} 行；表中有 {2}（toolbox list --numbers 列出它们）", given,
                           tools_count(static_cast<size_t>(count)))};
    return false;
  }
  std::vector<editing::ToolRef> refs;
  if (!table.read_refs(&refs)) return unreadable();
  std::string gbk;
  std::vector<editing::ToolRef> named;
  // A name that does not convert to GBK takes no part in the exact comparison, so it matches no
  // tool exactly.
  if (platform::utf8_to_gbk(given, &gbk))
    for (const editing::ToolRef& r : refs)
      if (r.name == gbk) named.push_back(r);
  if (named.size() == 1) {
    *tool = named[0];
    return true;
  }
  if (named.empty()) {
    // What the user may have meant: the tools whose name holds what was given, or is held in it.
    std::vector<editing::ToolRef> near;
    // Empty names and empty text are skipped, since an empty string would be found in every name.
    // As an example, "edit" is near both "editor" and "ed".
    for (const editing::ToolRef& r : refs)
      if (!gbk.empty() && !r.name.empty() &&
          (r.name.find(gbk) != std::string::npos || gbk.find(r.name) != std::string::npos))
        near.push_back(r);
    *failure = {
        kExitUsage,
        near.empty()
            ? tools::say("no tool is named {1}; toolbox list --numbers shows the tools",
                         "没有名为 {1} 的工具；toolbox list --numbers 列出所有工具", given)
            : tools::say("no tool is named {1}; tools with names like it:{2}",
                         "没有名为 {1} 的工具；名称相近的工具：{2}", given, candidates(near))};
    return false;
  }
  *failure = {kExitUsage, tools::say("{1} tools are named {2}; give the row number of one:{3}",
                                     "有 {1} 个工具名为 {2}；请给出其中一个的行号：{3}",
                                     named.size(), given, candidates(named))};
  return false;
}

bool named_tool(editing::ToolTable& table, std::string_view given, editing::ToolRecord* tool,
                editing::ToolRef* ref, Failure* failure) {
  if (!resolve_tool(table, given, ref, failure)) return false;
  // The record is read again whole by its number, after resolve_tool has read only the references.
  if (table.read(ref->record, tool)) return true;
  *failure = storage_failure(table, tools::say("cannot read tool {1}", "无法读取工具 {1}", given));
  return false;
}

}  // namespace toolbox

/*
 * Finds a tool by row number only: spec must be entirely a decimal number from 1 to the table's
 * count. That record is then read whole, with its reference.
 */
#include "tool_row.h"

#include <charconv>

namespace toolbox {

bool named_tool(editing::ToolTable& table, const std::string& spec, editing::ToolRecord* tool,
                editing::ToolRef* ref, Failure* failure) {
  int64_t row = 0;
  const char* end = spec.data() + spec.size();
  const auto [at, ec] = std::from_chars(spec.data(), end, row);
  const int count = table.count();
  // Trailing text, an empty spec, 0 or a negative number all count as no such row.
  if (ec != std::errc() || at != end || row < 1 || row > count) {
    *failure = {kExitUsage, "no tool " + spec + " (the table has " + tools_count(count) +
                                "; N counts from 1 as list does)"};
    return false;
  }
  if (!table.read(row, tool, ref)) {
    *failure = storage_failure(table, "cannot read tool " + spec);
    return false;
  }
  return true;
}

}  // namespace toolbox

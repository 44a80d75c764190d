// move: a tool to another row of its category, the rows between shifting by one, as a dragged
// row of the window moves.
#include <charconv>
#include <iostream>

#include "options.h"
#include "say.h"
#include "tool_name.h"
#include "tools.h"

namespace toolbox {
namespace {

// The row a tool goes to (1-based, as `list --numbers` shows the tools); refused as bad input
// when the category has no such row.
int64_t tool_row(const std::string& given, size_t count, const std::string& label) {
  int64_t row = 0;
  const char* end = given.data() + given.size();
  const auto [at, error] = std::from_chars(given.data(), end, row);
  if (error != std::errc() || at != end || row < 1 || row > static_cast<int64_t>(count))
    tools::bad_input(tools::say("{1} is no row of {2} (it has {3}); nothing was moved",
                                "{2} 没有第 {1} 行（它有 {3}）；未移动任何工具", given, label,
                                tools_count(count)));
  return row;
}

}  // namespace

int move_command(const Options& o) {
  if (o.positional.size() != 3)
    tools::usage_error(tools::say("move takes CATEGORY TOOL TO", "move 需要 分类 工具 到"));
  Scope s = open_scope(o, o.positional[0]);
  const std::string label(s.category().label);
  CategoryTable table(s, Access::write);
  Failure failure;
  // The tool as read: if another program moves it before the change, nothing is moved. Only
  // what names it is read, and the change reads the records it rewrites.
  editing::ToolRef ref;
  if (!s.wait.retry([&] { return resolve_tool(table, o.positional[1], &ref, &failure); },
                    [&] { return failure.status == kExitUsage ? 0 : table.error(); }))
    return report(failure);
  int count = 0;
  if (!s.wait.retry(
          [&] {
            count = table.count();
            return table.error() == 0;
          },
          [&] { return table.error(); }))
    return report(storage_failure(table, tools::say("cannot read {1}", "无法读取 {1}", label)));
  const int64_t from = ref.record;
  const int64_t to = tool_row(o.positional[2], static_cast<size_t>(count), label);
  editing::MoveResult result;
  do {
    result = table.move_to(ref, to);
  } while (result != editing::MoveResult::moved && !table.moved() && s.wait.again(table.error()));
  // Moved, or fewer rows by now than `to`: another program changed the table.
  if (table.moved() || (result == editing::MoveResult::not_read && table.error() == 0))
    return report(
        {tools::kExitFailed,
         tools::say("{1} changed while it was read (another program wrote it); nothing "
                    "was moved",
                    "{1} 在读取时被改动了（另一个程序写入了它）；未移动任何工具", label)});
  if (result != editing::MoveResult::moved)
    return report(storage_failure(table, tools::say("cannot move the tool; nothing was moved",
                                                    "无法移动工具；未移动任何工具")));
  std::cout << tools::say("moved {1}: {2} from row {3} to row {4}",
                          "已移动{1}：{2}，从第 {3} 行到第 {4} 行", label,
                          shown(ref.name) + " (" + shown(ref.path) + ")", from, to)
            << "\n";
  return kExitDone;
}

}  // namespace toolbox

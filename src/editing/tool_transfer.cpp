#include "editing/tool_transfer.h"

#include "editing/tool_merge.h"

namespace editing {

namespace {

// Within the target's change: adds the tools unless one like any of them is there already.
TransferResult add_unless_there(ToolTable& to, const std::vector<ToolRecord>& tools,
                                std::vector<ToolRef>* added, size_t* there_index) {
  TransferResult result = TransferResult::not_read;
  to.as_one_change([&] {
    // Read inside the change, which holds the header from the count on: no other program
    // adds the same tool between this look and the append.
    std::vector<ToolRecord> there;
    if (!to.read_all(&there)) return false;
    for (size_t i = 0; i < tools.size(); ++i)
      if (find_same(there, tools[i]) != 0) {
        if (there_index) *there_index = i;
        result = TransferResult::already_there;
        return false;
      }
    result = TransferResult::not_added;
    for (const ToolRecord& tool : tools) {
      ToolRef ref;
      if (to.add(tool, AddMode::as_stored, {}, &ref) != AddResult::added) return false;
      added->push_back(std::move(ref));
    }
    result = TransferResult::done;
    return true;
  });
  return result;
}

TransferResult transfer(ToolTable& from, const std::vector<ToolRef>& tools, ToolTable& to,
                        bool keep_source, std::vector<ToolRef>* added, size_t* there) {
  std::vector<ToolRecord> values(tools.size());
  for (size_t i = 0; i < tools.size(); ++i) {
    const ToolRef& tool = tools[i];
    if (!from.holds(tool)) return from.moved() ? TransferResult::moved : TransferResult::not_read;
    if (!from.read(tool.record, &values[i])) return TransferResult::not_read;
    if (values[i].name != tool.name || values[i].path != tool.path) return TransferResult::moved;
  }
  const TransferResult result = add_unless_there(to, values, added, there);
  if (result != TransferResult::done || keep_source) return result;
  // Checked again by remove_tools: the host may have changed the source meanwhile.
  return from.remove_tools(tools) == RemoveResult::removed ? TransferResult::done
                                                           : TransferResult::not_removed;
}

}  // namespace

TransferResult transfer_tool(ToolTable& from, const ToolRef& tool, ToolTable& to, bool keep_source,
                             ToolRef* added) {
  std::vector<ToolRef> refs;
  const TransferResult result = transfer(from, {tool}, to, keep_source, &refs, nullptr);
  if (added && !refs.empty()) *added = refs.front();
  return result;
}

TransferResult transfer_tools(ToolTable& from, const std::vector<ToolRef>& tools, ToolTable& to,
                              bool keep_source, size_t* there) {
  std::vector<ToolRef> added;
  return transfer(from, tools, to, keep_source, &added, there);
}

}  // namespace editing

#include "editing/tool_transfer.h"

#include "editing/tool_merge.h"

namespace editing {

namespace {

// Within the target's change: adds the tool unless one like it is there already.
TransferResult add_unless_there(ToolTable& to, const ToolRecord& tool, ToolRef* added) {
  TransferResult result = TransferResult::not_read;
  to.as_one_change([&] {
    // Read inside the change, which holds the header from the count on: no other program
    // adds the same tool between this look and the append.
    std::vector<ToolRecord> there;
    if (!to.read_all(&there)) return false;
    if (find_same(there, tool) != 0) {
      result = TransferResult::already_there;
      return false;
    }
    result = TransferResult::not_added;
    if (to.add(tool, AddMode::as_stored, {}, added) != AddResult::added) return false;
    result = TransferResult::done;
    return true;
  });
  return result;
}

}  // namespace

TransferResult transfer_tool(ToolTable& from, const ToolRef& tool, ToolTable& to, bool keep_source,
                             ToolRef* added) {
  ToolRecord values;
  if (!from.holds(tool)) return from.moved() ? TransferResult::moved : TransferResult::not_read;
  if (!from.read(tool.record, &values)) return TransferResult::not_read;
  if (values.name != tool.name || values.path != tool.path) return TransferResult::moved;
  const TransferResult result = add_unless_there(to, values, added);
  if (result != TransferResult::done || keep_source) return result;
  // Checked again by remove: the host may have changed the source meanwhile.
  return from.remove(tool) == RemoveResult::removed ? TransferResult::done
                                                    : TransferResult::not_removed;
}

}  // namespace editing

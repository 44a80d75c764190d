/*
 * Compares the tools of a table with those of a backup by reading each tool into an entry of name,
 * identity key and MD5 digest. ToolsNow::read takes the current table once. loss_to opens the
 * backup's table file through its own Database, reads it the same way and matches entries by key
 * to find added, changed, removed and reordered tools. restore_loss does both in one call.
 */
#include "editing/restore_loss.h"

#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "platform/path_case.h"
#include "storage/md5.h"

namespace editing {
namespace {

using Entry = ToolsNow::Entry;

// Every tool of `table` as an entry, in record order; false when one cannot be read.
bool read_entries(ToolTable& table, std::vector<Entry>* out) {
  const int n = table.count();
  out->reserve(static_cast<size_t>(n));
  for (int r = 1; r <= n; ++r) {
    ToolRecord tool;
    if (!table.read(r, &tool)) return false;
    std::string all;
    for (int f = 0; f < kToolFieldCount; ++f) {
      const std::string& value = tool[static_cast<ToolField>(f)];
      // Each field is length-prefixed, so moving text between fields changes the digest: "ab","c"
      // gives "2:ab1:c" but "a","bc" gives "1:a2:bc".
      all += std::to_string(value.size()) + ":" + value;
    }
    out->push_back(
        {tool.name, tool.name + '\0' + platform::windows_upper(tool.path), storage::md5(all)});
  }
  return true;
}

}  // namespace

bool ToolsNow::read(ToolTable& table, LossFailure* failure) {
  entries_.clear();
  if (read_entries(table, &entries_)) return true;
  *failure = {false, table.error()};
  return false;
}

bool ToolsNow::loss_to(storage::FileSystem& fs, const Backup& backup, RestoreLoss* loss,
                       LossFailure* failure) const {
  *loss = {};
  const std::vector<Entry>& now = entries_;
  std::vector<Entry> then;
  {
    storage::Database db(fs);
    ToolTable copy(db);
    // The backup is opened with the second argument true, and the copy and its database close when
    // this block ends, before the comparison.
    if (copy.open(backup.table_file, true) != OpenResult::opened || !read_entries(copy, &then)) {
      *failure = {true, copy.error()};
      return false;
    }
  }
  // The backup's tools by identity, each taken once: two alike are two tools.
  std::unordered_map<std::string, std::deque<size_t>> by_key;
  // Duplicate keys queue their backup positions in order, so the k-th current tool with a key
  // matches the k-th backup tool with it.
  for (size_t j = 0; j < then.size(); ++j) by_key[then[j].key].push_back(j);
  std::vector<bool> matched(then.size(), false);
  size_t last = 0;
  bool first = true;
  for (const Entry& e : now) {
    auto it = by_key.find(e.key);
    if (it == by_key.end() || it->second.empty()) {
      loss->added.push_back(e.name);
      continue;
    }
    const size_t j = it->second.front();
    it->second.pop_front();
    matched[j] = true;
    if (then[j].digest != e.digest) loss->changed.push_back(e.name);
    // Reordering is any matched backup position lower than the one matched before it: matches at
    // 0, 2, 1 set it at the 1. Added tools never affect it.
    if (!first && j < last) loss->reordered = true;
    last = j;
    first = false;
  }
  for (size_t j = 0; j < then.size(); ++j)
    if (!matched[j]) loss->removed.push_back(then[j].name);
  loss->tools_now = now.size();
  loss->tools_then = then.size();
  return true;
}

bool restore_loss(storage::FileSystem& fs, ToolTable& table, const Backup& backup,
                  RestoreLoss* loss, LossFailure* failure) {
  ToolsNow now;
  return now.read(table, failure) && now.loss_to(fs, backup, loss, failure);
}

}  // namespace editing

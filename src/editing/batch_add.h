// Adding many tools at once: a drop of several files, or of a folder, adds one tool per
// program or shortcut, each filled as a single dropped file fills the add panel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/tool_table.h"

namespace editing {

// At most this many files are added in one drop; the rest are skipped and said so.
inline constexpr size_t kBatchLimit = 500;

// Whether a drop is added at once rather than opening the add panel: more than one path, or a
// folder.
bool is_batch_drop(const std::vector<std::string>& native_paths);

// The endings of a file that runs as a program.
inline constexpr std::string_view kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd"};

// Whether a file (host form) runs as a program: one of kProgramExtensions, case ignored.
bool is_program_path(std::string_view path);

struct BatchSkip {
  enum class Why {
    present,
    not_program,
    unreadable_link,
    not_storable,
    too_long,
    not_added,
    over_limit
  };
  std::string name;  // GBK: the file's name as far as GBK can write it
  Why why;
};

struct BatchResult {
  // The tools added, in order, as the batch's one record: taken back together.
  std::vector<ToolRef> added;
  std::vector<std::string> added_names;  // GBK
  std::vector<BatchSkip> skipped;
  bool read_only = false;  // nothing tried: the table takes no change
};

// The files a drop stands for: each file as it is, a folder's programs directly in it (by
// name).
std::vector<std::string> dropped_files(const std::vector<std::string>& native_paths);

// Adds each file to the open table as one change of its own. A file whose 路径 a tool of the
// table (or an earlier one of the batch) has, letter case ignored, is skipped, as is one that
// is neither a program nor a shortcut.
BatchResult add_files(ToolTable& table, const std::vector<std::string>& native_files,
                      std::string_view host_program_directory, const TextWidth& text_width);

// "已加入 N 个工具，跳过 M 个：…" (GBK; lines joined by CR LF), naming at most a few of each.
std::string batch_summary(const BatchResult& result);

}  // namespace editing

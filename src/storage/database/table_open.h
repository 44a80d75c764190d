// Opening one table: its file with the sharing mode asked for, the checks of its header and
// fields, its side file, and the two length repairs a read-write open makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/format/table.h"
#include "storage/open_options.h"

namespace storage {

// Opens the table file at `path` (absolute, as found on disk) and, when a field holds a
// chain, its side file, after dealing with a journal a crash left. 0 with the table in *out,
// or the code of the failure; repairs already written stay written. What the user should hear
// of goes to *notices (none: nowhere), which outlives the table.
[[nodiscard]] int open_table_files(FileSystem& fs, const std::string& path,
                                   std::string_view password, const OpenOptions& options,
                                   std::vector<Notice>* notices, std::unique_ptr<Table>* out);

}  // namespace storage

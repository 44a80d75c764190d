// The integrity check of a table and its side file: every rule a table must meet to open,
// and the structure of the side file's block chains and free-block list. The table is named
// as open_table names it (storage/filename.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"

namespace storage {

struct CheckOptions {
  // Also require the bytes that create writes as 0 and no operation ever writes to be 0:
  // the reserved bytes of the table header (and a plain table's digest), a field name's bytes
  // after its terminating 0, the descriptors' reserved bytes 32-71, the side-file header's
  // reserved bytes and the rest of block 0. Only for tables made by create: the format leaves
  // these bytes uninterpreted, and the host's own tables may hold anything there, so the
  // plain check cannot tell a stray write from what the host's writer left.
  bool as_created = false;
};

// One line per problem found; empty when the table is sound. The files are only read.
std::vector<std::string> check_table(FileSystem& fs, const std::string& path,
                                     std::string_view password, const CheckOptions& options = {});

}  // namespace storage

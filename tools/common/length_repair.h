// A table whose table file is shorter or longer than its header's record count says. The
// engine's read-write open repairs it by lowering the count and cutting the file: right for
// what an append cut off leaves (its record written, the count not yet), but a damaged header
// (one flipped bit of record_size) or a table cut mid-record would lose whole tools that way,
// silently and for good. The commands that write look first and refuse such a table.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// What opening the table at `path` for writing would throw away: counted records, more than
// the one record an append leaves before it counts it, or records cut by a record_size the
// fields do not fit. "" when nothing else (or when the header cannot be read: the open says
// why). Judged as the open's recovery of a cut-off change would leave the table.
std::string lossy_length_repair(const std::string& path, std::string_view password);

// Whether the table at `path` has a header that `password` opens.
bool header_opens(const std::string& path, std::string_view password);

// The same as a refusal to write, naming the commands that check and repair the table;
// "" when the table may be written. A loss is looked for again a few times first: another
// program's pack counts the kept records a moment before it cuts the file.
std::string refusal_to_write(const std::string& path, std::string_view password);

}  // namespace tools

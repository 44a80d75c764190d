// A table whose table file is shorter or longer than its header's record count says. The
// engine's read-write open repairs it by lowering the count and cutting the file: right for
// the bytes of a record the host never finished, but a damaged header (one flipped bit of
// record_size) or a table cut mid-record would lose whole tools that way, silently and for
// good. The commands that write look first and refuse such a table.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// What opening the table at `path` for writing would throw away, "" when nothing but the
// bytes of a record never counted (or when the header cannot be read: the open says why).
std::string lossy_length_repair(const std::string& path, std::string_view password);

// The same as a refusal to write, naming the commands that check and repair the table;
// "" when the table may be written.
std::string refusal_to_write(const std::string& path, std::string_view password);

}  // namespace tools

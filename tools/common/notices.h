// What an open or a change met besides its result (storage/notice.h), and the journals set
// aside beside a table, as the programs say them on standard error.
#pragma once

#include <string>
#include <vector>

#include "storage/notice.h"

namespace tools {

// A record and field a notice names: "record 3 (id 7) field 图标", ...
std::string place_text(const storage::NoticePlace& p);

// The lines that say a notice, each to follow "NAME: ": "note: ..." and one per place.
std::vector<std::string> notice_lines(const storage::Notice& n);

// The note that names the journals set aside beside `table` (oldest first), with what deals
// with them; "" when there are none.
std::string set_aside_note(const std::string& table, const std::vector<std::string>& journals);

}  // namespace tools

// What the window says when a category's table cannot be opened, and what an open met that
// the user should hear of (a change a crash cut off that was neither finished nor put back, a
// table shown as such a change leaves it, values a damaged side file lost, a folder where
// changes cannot be made crash-safe): what happened and what the user can do, in Chinese
// (UTF-8).
#pragma once

#include <string>

#include "storage/notice.h"

namespace app {

// The failed open's box: "打开数据库失败。", then the cause of `code` and what to do. A table
// another program holds is not a failure: that box says it is in use.
std::string open_failure_message(int code);

// A notice's box.
std::string notice_message(const storage::Notice& notice);

}  // namespace app

// The report of a fatal misuse of the storage layer: a modal error box captioned "错误",
// then the process ends with exit code -1.
#pragma once

namespace win32 {

void install_fatal_handler();

}  // namespace win32

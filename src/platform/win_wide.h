// Native paths are UTF-8 in the core on Windows too; they become UTF-16 only at the wide
// Windows calls that take them. Windows builds only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// False (and *wide untouched) when `utf8` is not valid UTF-8: such a path names no file.
bool widen(std::string_view utf8, std::wstring* wide);
// A lone surrogate in a name Windows gives back becomes U+FFFD.
std::string narrow(std::wstring_view wide);

}  // namespace platform

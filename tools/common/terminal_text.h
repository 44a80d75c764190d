// Texts from tables, files and arguments as the programs print them: a control character
// (a tab, a line end, the escape that starts a terminal's control sequence) would move the
// cursor, recolour the terminal or break a tab-separated line, so it is shown as its Unicode
// control picture (U+2400 to U+2421: ␉ ␊ ␛ ...). No GBK text holds those pictures, so a
// stored text comes back from what is printed.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// `utf8` with every C0 control character, DEL and C1 control character replaced by its
// picture (C1 ones, which have none, by U+FFFD).
std::string terminal_text(std::string_view utf8);

}  // namespace tools

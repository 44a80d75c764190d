// The names of a table's files, decided in one place for open, create, check and edb.
#pragma once

#include <string>
#include <string_view>

namespace storage {

// The table file for the path given: ".EDB" is appended when the last component has no
// extension (no "." after the last separator), "EDB" when the path ends in "."; any other
// path names the table file itself.
std::string table_file_path(std::string_view path);

// The side file of the table named by `path` (made a table path first): the table file's
// path with its extension replaced by "EDT", or by "edt" when the table's extension has no
// upper-case letter, as `create` names it. Opening looks it up ignoring case either way.
std::string side_file_path(std::string_view path);

// The longest file name, in bytes, that every system this runs on takes.
inline constexpr size_t kMaxNameBytes = 255;

// The journal of the table file at `table_path` (its path as found on disk): the
// same path with ".journal" added. Present only while a change commits, or after a crash cut
// one off. A name too long for that keeps its first bytes (whole UTF-8 characters), then "~"
// and 8 hexadecimal digits of a hash of the whole name, so it stays one table's own.
std::string journal_file_path(std::string_view table_path);

// The name a journal that was not obeyed is kept under, beside the table: ".journal-set-aside",
// then "-2", "-3", ... for the `n`-th (1-based) such name, shortened as above.
std::string set_aside_journal_path(std::string_view table_path, int n);
// How many set-aside journals a table keeps (the newest), and the names looked at for them:
// older versions numbered up to 100.
inline constexpr int kSetAsideKept = 3;
inline constexpr int kSetAsideNames = 101;

// The file name without its directory and extension (the title `close_table` accepts).
std::string file_title(std::string_view path);

}  // namespace storage

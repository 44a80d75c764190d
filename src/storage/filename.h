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

// The rollback journal of the table file at `table_path` (its path as found on disk): the
// same path with ".journal" added. Present only while a change commits, or after a crash cut
// one off.
std::string journal_file_path(std::string_view table_path);

// The file name without its directory and extension (the title `close_table` accepts).
std::string file_title(std::string_view path);

}  // namespace storage

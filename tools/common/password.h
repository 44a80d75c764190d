// A table's password for a program that takes one: on the command line (--password P, which
// other users see in the list of processes), from a file (--password-file FILE, its first
// line), or from the environment (EDB_PASSWORD) when neither option is given.
#pragma once

#include <span>
#include <string>

#include "command.h"

namespace tools {

inline constexpr OptionRule kPasswordOptions[] = {{"--password", true}, {"--password-file", true}};
inline constexpr char kPasswordVariable[] = "EDB_PASSWORD";

// The password the arguments give (UTF-8 as given: the table takes its bytes); "" when none.
// Both options at once are a usage error; a file that cannot be read is bad input.
std::string password_from(const Arguments& a);

}  // namespace tools

// What a command-line program sees of its system, the same everywhere: its arguments as UTF-8
// (Windows hands them over as UTF-16, whatever the code page) and standard output and error
// as UTF-8 text with "\n" line ends, shown as that text on a Windows console.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name.
std::vector<std::string> program_arguments(int argc, char** argv);

// An environment variable's value as UTF-8 (Windows keeps it as UTF-16); nullopt when it is
// not set.
std::optional<std::string> environment_variable(const std::string& name);

// Call once, before any output. Output that goes to a pipe or a file is written byte for byte
// (no CRLF); on a Windows console it is shown through the console's UTF-16 calls, so the
// console's code page does not matter and is left as it was.
void use_utf8_output();

// Whether the user reads Chinese: on Windows, a console whose output code page is one of
// Chinese (936, 950, 54936), else the user's language; elsewhere LC_ALL, LC_MESSAGES or LANG
// (the first set) naming zh.
bool user_reads_chinese();

// A folder given on the command line, as the user typed it. On Windows "D:\x\" reaches the
// program as D:\x" (a backslash before a quote escapes it), and no name can hold a quote, so
// a trailing quote is taken as the separator it was meant to be; elsewhere the value as given.
std::string folder_argument(std::string value);

// Whether standard error is a terminal (a console on Windows) rather than a pipe or a file.
bool standard_error_is_terminal();

}  // namespace platform

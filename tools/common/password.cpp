/*
 * Chooses the password by precedence: --password first, then the first line of --password-file,
 * then the EDB_PASSWORD variable, and otherwise "".
 */
#include "password.h"

#include "platform/command_line.h"
#include "platform/file_access.h"

namespace tools {

namespace {

// A password file holds one line; a longer file is not one.
constexpr size_t kPasswordFileLimit = 4096;

}  // namespace

std::string password_from(const Arguments& a) {
  const bool given = a.has("--password"), from_file = a.has("--password-file");
  if (given && from_file) usage_error("give --password or --password-file, not both");
  if (given) return a.value("--password");
  if (from_file) {
    const std::string file = a.value("--password-file");
    std::string text;
    if (!platform::read_whole_file(file, kPasswordFileLimit, &text))
      bad_input("cannot read the password file " + file);
    // The line ends at the first CR or LF, so "pw\r\n" and "pw\n" both give "pw". A file with
    // neither gives its whole text.
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
  }
  return platform::environment_variable(kPasswordVariable).value_or("");
}

}  // namespace tools

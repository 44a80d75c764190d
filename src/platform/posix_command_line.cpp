#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/command_line.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// POSIX systems pass the bytes through as they are.
void use_utf8_output() {}

// A quote is a character like any other in a POSIX name.
std::string folder_argument(std::string value) {
  return value;
}

bool standard_error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool user_reads_chinese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string_view(value).starts_with("zh");
  }
  return false;
}

}  // namespace platform

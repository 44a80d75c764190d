#include "platform/command_line.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

// POSIX systems pass the bytes through as they are.
void use_utf8_output() {}

}  // namespace platform

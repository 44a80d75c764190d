// The shell's options in a test: each list waits for the check of its tools' programs to end, so
// what a test reads of the rows does not hang on how busy the machine is.
#pragma once

#include <string>

#include "app/shell.h"

namespace app_test {

inline app::ShellOptions settled_options(std::string program_dir, std::string start_dir) {
  app::ShellOptions options{std::move(program_dir), std::move(start_dir)};
  options.program_check_wait_ms = 600000;
  return options;
}

}  // namespace app_test

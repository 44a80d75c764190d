// What the command-line programs share: their exit statuses, one way to end with one, the
// arguments as they take them, and the host's text (GBK) from UTF-8 arguments.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a storage error, or what the command found wrong
inline constexpr int kExitUsage = 2;   // bad arguments or bad input: nothing was written

// Ends a command early with an exit status: thrown by a step deep inside it and caught by
// run_command, so that every table is closed and every output flushed on the way out.
struct Stop {
  int status = kExitUsage;
  std::string message;  // said on standard error after the program's name; "" for nothing
  bool show_usage = false;
};

// A usage error: the reason, then the usage text.
[[noreturn]] void usage_error(std::string why);
// Bad input: the reason alone.
[[noreturn]] void bad_input(std::string why);

// A program's usage text in English and Chinese; the one shown follows the user's language
// (platform::user_reads_chinese).
struct Usage {
  std::string_view english, chinese;
  std::string_view shown() const;
};

// Runs a program's body and returns its exit status, or the one a Stop carries, said on
// standard error as "NAME: message" (and the usage text after a usage error).
int run_command(std::string_view name, std::string_view usage, const std::function<int()>& body);

struct OptionSpec {
  std::string_view name;  // "--password"
  bool takes_value = false;
};

// The command, then positional arguments and options in any order, as given.
struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name and value ("" for a flag)

  bool has(std::string_view name) const;
  // The last value given, "" when none.
  std::string value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
};

// The arguments after the program's name: the first is the command; an option may stand
// anywhere after it, and `--` ends the options. An option not in `options`, or one without
// its value, is a usage error; so is no command at all.
Arguments parse_arguments(const std::vector<std::string>& argv,
                          std::span<const OptionSpec> options);

// The host's bytes of a UTF-8 argument; a text GBK cannot hold is bad input, named.
std::string to_gbk(const std::string& utf8);

}  // namespace tools

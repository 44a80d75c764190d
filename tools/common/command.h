// What the command-line programs share: their exit statuses, one way to end with one, the
// arguments as they take them (with --help, -h and --version for every program), and the
// host's text (GBK) from UTF-8 arguments.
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

// A program's usage text in English and Chinese; the one shown follows the user's language
// (platform::user_reads_chinese).
struct Usage {
  std::string_view english, chinese;
  std::string_view shown() const;
};

// A program as it introduces itself: its name and its usage text.
struct Program {
  std::string_view name;
  Usage usage;
};

// Ends a command early with an exit status: thrown by a step deep inside it and caught by
// run_command, so that every table is closed and every output flushed on the way out.
struct Stop {
  int status = kExitUsage;
  std::string message;  // said on standard error after the program's name; "" for nothing
  bool show_usage = false;
  std::string output;  // printed on standard output (the usage or version asked for)
};

// Ends the command with `status` and its reason.
[[noreturn]] void stop(int status, std::string why);
// A usage error: the reason, then the usage text.
[[noreturn]] void usage_error(std::string why);
// Bad input: the reason alone.
[[noreturn]] void bad_input(std::string why);
// A failure (exit status 1) with its reason.
[[noreturn]] void fail(std::string why);

// Runs a program's body and returns its exit status, or the one a Stop carries, said on
// standard error as "NAME: message" (and the usage text after a usage error). Output that did
// not reach standard output (a full disk, a closed pipe) is said there too, and a command
// that was done then fails.
int run_command(const Program& program, const std::function<int()>& body);

struct OptionRule {
  std::string_view name;  // "--password", or a short one such as "-o"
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
  // The names of the options given, in order, for a check of what a command takes.
  std::vector<std::string> names() const;
};

enum class Shape { command_first, operands_only };

// The arguments after the program's name: the first word that is no option is the command
// (unless `shape` says the program has none); options may stand anywhere, before the command
// too, and `--` ends them. A word that starts with "--" and is not in `options` (for a
// program without a command, any word that starts with "-"), or an option without its
// value, is a usage error; so is no command at all. `help` as the command (or as the first
// operand of a program without one), or --help, -h or --version among the options, stops
// with the usage or the version on standard output and status 0.
Arguments parse_arguments(const Program& program, const std::vector<std::string>& argv,
                          std::span<const OptionRule> options, Shape shape = Shape::command_first);

// A whole number in [min, max] given for `what`; bad input otherwise.
long long parse_number(const std::string& text, long long min, long long max,
                       std::string_view what);

// Why a UTF-8 text cannot be stored in the host's code page (GBK), naming its first character
// GBK cannot hold; "" when it can be stored.
std::string gbk_refusal(std::string_view utf8);
// The host's bytes of a UTF-8 argument; a text GBK cannot hold is bad input, named.
std::string to_gbk(const std::string& utf8);

}  // namespace tools

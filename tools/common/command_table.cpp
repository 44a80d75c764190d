/*
 * Checks a program's command table while it is built, and checks a parsed command line against the
 * command it names. There are two kinds of error here. A malformed table throws std::logic_error:
 * a bad or repeated name, usage lines that do not start with "  NAME", or an option that takes a
 * value for one command and none for another. A user's mistake goes through usage_error instead:
 * an option the command does not take, or an unknown command. CommandTable's constructor calls
 * check_command and add_options for each command in table order, and parse then calls
 * check_options or unknown_command.
 */
#include "command_table.h"

#include <algorithm>
#include <stdexcept>

#include "say.h"

namespace tools::detail {
namespace {

// A table made wrong is the program's error, not the user's: nothing catches it.
[[noreturn]] void wrong_table(const std::string& why) {
  throw std::logic_error("command table: " + why);
}

// "  NAME", then a space or the line's end, ..., "\n".
bool starts_with_name(std::string_view lines, std::string_view name) {
  // Both languages must pass. For the name "get", "  get TABLE ...\n" is accepted, but "  getter
  // ...\n" is refused, because the character after the name must be a space or the line's end.
  if (!lines.starts_with("  ") || !lines.substr(2).starts_with(name) || !lines.ends_with("\n"))
    return false;
  const std::string_view after = lines.substr(2 + name.size());
  return after.starts_with(" ") || after.starts_with("\n");
}

}  // namespace

void check_command(std::span<const std::string_view> names_before, std::string_view name,
                   const Usage& usage) {
  // "help" is the parser's: it shows the usage.
  if (name.empty() || name.starts_with("-") || name == "help")
    wrong_table("a command needs a name that is neither an option nor help: \"" +
                std::string(name) + "\"");
  // names_before holds only the commands before this one, so the error names the second of two
  // equal entries.
  if (std::find(names_before.begin(), names_before.end(), name) != names_before.end())
    wrong_table("the command " + std::string(name) + " stands twice");
  if (!starts_with_name(usage.english, name) || !starts_with_name(usage.chinese, name))
    wrong_table("the usage lines of " + std::string(name) + " do not start with \"  " +
                std::string(name) + "\" and end with a line's end in both languages");
}

void add_options(std::vector<OptionRule>* all, std::span<const OptionRule> more) {
  for (const OptionRule& o : more) {
    // Options are matched by name alone, so a command listing an option the shared options already
    // hold adds nothing, provided takes_value agrees.
    const auto there = std::find_if(all->begin(), all->end(),
                                    [&](const OptionRule& a) { return a.name == o.name; });
    if (there == all->end())
      all->push_back(o);
    else if (there->takes_value != o.takes_value)
      wrong_table("the option " + std::string(o.name) +
                  " takes a value for one command and none for another");
  }
}

void check_options(std::string_view command, const Arguments& given,
                   std::span<const OptionRule> takes, std::span<const OptionRule> shared) {
  const auto among = [](std::span<const OptionRule> rules, const std::string& name) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const OptionRule& r) { return r.name == name; });
  };
  // names() keeps the order given, so the error names the first stray option on the command line.
  for (const std::string& o : given.names())
    if (!among(takes, o) && !among(shared, o))
      usage_error(say("{1} does not take {2}", "{1} 不接受 {2}", command, o));
}

void unknown_command(std::string_view name) {
  usage_error(say("unknown command {1}", "未知命令 {1}", name));
}

}  // namespace tools::detail

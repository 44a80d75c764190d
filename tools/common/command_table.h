// A program's commands in one table: each command's name, the options it takes, what runs it
// and its lines of the usage text in both languages. The program's usage text is made from
// the table, its parser knows the table's commands and options only, and a command runs only
// through it: there is no command the parser takes that nothing runs or that the usage leaves
// out, and none that quietly ignores an option it does not take.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command.h"

namespace tools {

// One command. Its usage lines start with "  NAME" (then a space or the line's end) and end
// with "\n" in either language; its options are those it takes besides the ones every command
// of the program takes (and --help, -h and --version). None of the four can be left out.
template <class Run>
struct Command {
  Command(std::string_view name, std::vector<OptionRule> options, Run run, Usage usage)
      : name(name), options(std::move(options)), run(run), usage(usage) {}

  std::string_view name;
  std::vector<OptionRule> options;
  Run run;
  Usage usage;
};

namespace detail {

// What the table checks as it is made, whatever runs its commands. A program error (a name
// given twice, usage lines that do not start with the name, an option taking a value for one
// command and none for another) throws std::logic_error, which nothing catches.
void check_command(std::span<const std::string_view> names_before, std::string_view name,
                   const Usage& usage);
// Adds `more` to `all`, each option once.
void add_options(std::vector<OptionRule>* all, std::span<const OptionRule> more);
// A usage error naming the first option given that the command takes neither itself nor as
// one every command takes.
void check_options(std::string_view command, const Arguments& given,
                   std::span<const OptionRule> takes, std::span<const OptionRule> shared);
[[noreturn]] void unknown_command(std::string_view name);

}  // namespace detail

// `Run` is what runs a command, as the program calls it.
template <class Run>
class CommandTable {
 public:
  // The usage text is `head`, each command's lines in the table's order, then `tail`.
  // `shared` are the options every command takes.
  CommandTable(std::string_view program, Usage head, std::vector<OptionRule> shared,
               std::vector<Command<Run>> commands, Usage tail)
      : shared_(std::move(shared)), commands_(std::move(commands)) {
    english_ = head.english;
    chinese_ = head.chinese;
    detail::add_options(&options_, shared_);
    std::vector<std::string_view> names;
    for (const Command<Run>& c : commands_) {
      detail::check_command(names, c.name, c.usage);
      names.push_back(c.name);
      english_ += c.usage.english;
      chinese_ += c.usage.chinese;
      detail::add_options(&options_, c.options);
    }
    english_ += tail.english;
    chinese_ += tail.chinese;
    program_ = {program, {english_, chinese_}};
  }
  // The program's usage points into the table: it stays where it was made.
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // The program's name and its usage text, for run_command.
  const Program& program() const { return program_; }

  struct Given {
    Arguments arguments;
    const Command<Run>& command;
  };
  // The arguments after the program's name (parse_arguments with the options of every
  // command) and the command they name. A command not in the table, or an option the command
  // does not take, is a usage error.
  Given parse(const std::vector<std::string>& argv) const {
    Arguments given = parse_arguments(program_, argv, options_);
    for (const Command<Run>& c : commands_)
      if (c.name == given.command) {
        detail::check_options(c.name, given, c.options, shared_);
        return {std::move(given), c};
      }
    detail::unknown_command(given.command);
  }

 private:
  std::vector<OptionRule> shared_;
  std::vector<Command<Run>> commands_;
  std::vector<OptionRule> options_;  // every option some command takes
  std::string english_, chinese_;    // the usage text
  Program program_;
};

}  // namespace tools

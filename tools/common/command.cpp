/*
 * Command-line groundwork for the tools. stop, usage_error, bad_input, fail and the local show all
 * throw a Stop, and run_command catches it around the command's body. It prints the Stop's output
 * to standard output and its message and usage to standard error, then returns its status.
 * parse_arguments splits argv by a list of OptionRule into a command, options and operands, which
 * Arguments then looks up. parse_number and to_gbk end the command through bad_input when the text
 * they are given does not fit.
 */
#include "command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/command_line.h"
#include "platform/gbk.h"
#include "platform/utf8.h"
#include "say.h"
#include "terminal_text.h"
#include "toolmgr_version.h"

namespace tools {

std::string_view Usage::shown() const {
  return speaks_chinese() ? chinese : english;
}

// Never returns: the Stop unwinds to run_command, which turns it into the exit status.
void stop(int status, std::string why) {
  Stop s;
  s.status = status;
  s.message = std::move(why);
  throw s;
}

void usage_error(std::string why) {
  Stop s;
  s.message = std::move(why);
  s.show_usage = true;
  throw s;
}

void bad_input(std::string why) {
  stop(kExitUsage, std::move(why));
}

void fail(std::string why) {
  stop(kExitFailed, std::move(why));
}

namespace {

// Whether what went to standard output reached it: a full disk or a closed pipe is said, not
// taken as done.
bool output_reached(const Program& program) {
  // errno is cleared so that only a failure from this flush is named; when it stays 0 no cause is
  // printed.
  errno = 0;
  std::cout.flush();
  if (!std::cout.fail()) return true;
  const int cause = errno;
  std::cerr << program.name << ": " << say("cannot write standard output", "无法写入标准输出")
            << (cause ? std::string(": ") + std::strerror(cause) : std::string()) << "\n";
  return false;
}

}  // namespace

int run_command(const Program& program, const std::function<int()>& body) {
  int status = kExitDone;
  try {
    status = body();
  } catch (const Stop& stop) {
    // Output is written even when a message follows, and for help and version it is the whole
    // result.
    std::cout << stop.output;
    if (!stop.message.empty())
      std::cerr << program.name << ": " << terminal_text(stop.message) << "\n";
    if (stop.show_usage) std::cerr << program.usage.shown();
    status = stop.status;
  }
  // A failed write only turns success into kExitFailed; a status that already reports an error is
  // kept.
  if (!output_reached(program) && status == kExitDone) return kExitFailed;
  return status;
}

bool Arguments::has(std::string_view name) const {
  for (const auto& [option, value] : options)
    if (option == name) return true;
  return false;
}

// The last occurrence wins: "--x a --x b" gives "b", and an absent option gives "".
std::string Arguments::value(std::string_view name) const {
  std::string last;
  for (const auto& [option, value] : options)
    if (option == name) last = value;
  return last;
}

// Every occurrence, in command-line order.
std::vector<std::string> Arguments::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [option, value] : options)
    if (option == name) out.push_back(value);
  return out;
}

std::vector<std::string> Arguments::names() const {
  std::vector<std::string> out;
  for (const auto& [option, value] : options) out.push_back(option);
  return out;
}

namespace {

// The way help and version end a command: success, with the text on standard output.
[[noreturn]] void show(std::string text) {
  Stop s;
  s.status = kExitDone;
  s.output = std::move(text);
  throw s;
}

}  // namespace

Arguments parse_arguments(const Program& program, const std::vector<std::string>& argv,
                          std::span<const OptionRule> options, Shape shape) {
  const auto help = [&] { show(std::string(program.usage.shown())); };
  const auto version = [&] { show(std::string(program.name) + " " + toolmgr::kVersion + "\n"); };
  Arguments a;
  // No words at all shows only the usage, since the message is empty.
  if (shape == Shape::command_first && argv.empty()) usage_error("");
  if (shape == Shape::operands_only && !argv.empty() && argv[0] == "help") help();
  // The command is the first word that is no option: options may stand before it too.
  bool want_command = shape == Shape::command_first;
  bool in_options = true;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& t = argv[i];
    // After "--" every word, even "--help", is taken as a command or operand.
    if (in_options && t == "--") {
      in_options = false;
      continue;
    }
    if (in_options && (t == "--help" || t == "-h")) help();
    if (in_options && t == "--version") version();
    const OptionRule* option = nullptr;
    if (in_options)
      for (const OptionRule& o : options)
        if (o.name == t) option = &o;
    if (!option) {
      // A single-dash word such as "-5" passes here in the command_first shape and becomes an
      // operand.
      if (in_options && t.starts_with("--"))
        usage_error(say("unknown option {1}", "未知选项 {1}", t));
      // A program without a command takes no negative numbers: "-x" is an option it lacks.
      if (in_options && shape == Shape::operands_only && t.size() > 1 && t[0] == '-')
        usage_error(say("unknown option {1}", "未知选项 {1}", t));
      if (want_command) {
        // "help" in the command's place shows the usage like --help.
        if (in_options && t == "help") help();
        a.command = t;
        want_command = false;
      } else {
        a.positional.push_back(t);
      }
      continue;
    }
    if (!option->takes_value) {
      a.options.push_back({t, ""});
      continue;
    }
    // The next word is taken as the value even if it starts with "-": "--n -5" gives "-5".
    if (i + 1 >= argv.size()) usage_error(say("{1} needs a value", "{1} 需要一个值", t));
    a.options.push_back({t, argv[++i]});
  }
  // Options alone, with no command word, are a usage error.
  if (want_command) usage_error("");
  return a;
}

long long parse_number(const std::string& text, long long min, long long max,
                       std::string_view what) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // Refuses empty text, trailing characters ("12x"), overflow (errno set) and values outside
  // min..max; strtoll skips leading spaces, so " 5" passes as 5.
  if (text.empty() || *end || errno || n < min || n > max)
    bad_input(say("{1} must be a whole number from {2} to {3}: {4}",
                  "{1} 须是 {2} 到 {3} 之间的整数：{4}", what, min, max, text));
  return n;
}

std::string gbk_refusal(std::string_view utf8) {
  // An empty result means every character converts, so there is nothing to refuse.
  const std::string c = platform::first_character_without_gbk(utf8);
  if (c.empty()) return "";
  // The code point starts as the replacement character, so text that does not decode keeps it and
  // is refused as invalid UTF-8.
  char32_t cp = platform::detail::kReplacement;
  platform::detail::decode_utf8(c, &cp);
  char code[16];
  // Code point 0xE9 prints as "U+00E9" and 0x1F600 as "U+1F600".
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  if (cp == platform::detail::kReplacement)
    return say("the text is not valid UTF-8 ({1} stands for what is not)",
               "文字不是有效的 UTF-8（{1} 代表无效的部分）", code);
  return say("the text holds \"{1}\" ({2}), which the host's code page (GBK) cannot hold",
             "文字含有“{1}”（{2}），工具箱的代码页（GBK）无法保存它", c, code);
}

std::string to_gbk(const std::string& utf8) {
  std::string gbk;
  // A failed conversion ends the command with kExitUsage and names the first character GBK cannot
  // hold.
  if (!platform::utf8_to_gbk(utf8, &gbk)) bad_input(gbk_refusal(utf8));
  return gbk;
}

}  // namespace tools

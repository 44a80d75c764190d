#include "command.h"

#include <iostream>

#include "platform/command_line.h"
#include "platform/gbk.h"

namespace tools {

std::string_view Usage::shown() const {
  return platform::user_reads_chinese() ? chinese : english;
}

void usage_error(std::string why) {
  throw Stop{kExitUsage, std::move(why), true};
}

void bad_input(std::string why) {
  throw Stop{kExitUsage, std::move(why), false};
}

int run_command(std::string_view name, std::string_view usage, const std::function<int()>& body) {
  try {
    return body();
  } catch (const Stop& stop) {
    if (!stop.message.empty()) std::cerr << name << ": " << stop.message << "\n";
    if (stop.show_usage) std::cerr << usage;
    return stop.status;
  }
}

bool Arguments::has(std::string_view name) const {
  for (const auto& [option, value] : options)
    if (option == name) return true;
  return false;
}

std::string Arguments::value(std::string_view name) const {
  std::string last;
  for (const auto& [option, value] : options)
    if (option == name) last = value;
  return last;
}

std::vector<std::string> Arguments::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [option, value] : options)
    if (option == name) out.push_back(value);
  return out;
}

Arguments parse_arguments(const std::vector<std::string>& argv,
                          std::span<const OptionSpec> options) {
  if (argv.empty()) usage_error("");
  Arguments a;
  a.command = argv[0];
  bool in_options = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& t = argv[i];
    if (in_options && t == "--") {
      in_options = false;
      continue;
    }
    if (!in_options || t.rfind("--", 0) != 0) {
      a.positional.push_back(t);
      continue;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& o : options)
      if (o.name == t) spec = &o;
    if (!spec) usage_error("unknown option " + t);
    if (!spec->takes_value) {
      a.options.push_back({t, ""});
      continue;
    }
    if (i + 1 >= argv.size()) usage_error(t + " needs a value");
    a.options.push_back({t, argv[++i]});
  }
  return a;
}

std::string to_gbk(const std::string& utf8) {
  std::string gbk;
  if (!platform::utf8_to_gbk(utf8, &gbk)) bad_input(platform::gbk_refusal_message(utf8));
  return gbk;
}

}  // namespace tools

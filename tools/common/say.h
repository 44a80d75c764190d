// A message of the command-line programs in both languages side by side, shown in the user's
// (platform::user_reads_chinese): say("no tool {1} in {2}", "{2} 中没有工具 {1}", name, label).
// {1} to {9} stand for the arguments, so each language puts them where its word order wants.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Whether the programs speak Chinese to this user.
bool speaks_chinese();

// `english` or `chinese`, as the user reads, with {N} replaced by the Nth of `arguments`.
std::string say_with(std::string_view english, std::string_view chinese,
                     const std::vector<std::string>& arguments);

inline std::string say_argument(std::string_view text) {
  return std::string(text);
}
inline std::string say_argument(const char* text) {
  return text;
}
inline std::string say_argument(std::integral auto n) {
  return std::to_string(n);
}

template <class... Arguments>
std::string say(std::string_view english, std::string_view chinese, const Arguments&... arguments) {
  return say_with(english, chinese, {say_argument(arguments)...});
}

}  // namespace tools

/*
 * Picks the text in the user's language and replaces placeholders {1} to {9} in one pass.
 */
#include "say.h"

#include "platform/command_line.h"

namespace tools {

bool speaks_chinese() {
  return platform::user_reads_chinese();
}

std::string say_with(std::string_view english, std::string_view chinese,
                     const std::vector<std::string>& arguments) {
  const std::string_view text = speaks_chinese() ? chinese : english;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a single digit between braces counts as a placeholder. "{0}", "{10}", "{x}", and an
    // index past the arguments (e.g. "{3}" with two arguments) are copied as they stand.
    // Substituted text is not scanned again.
    const size_t n = i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}'
                         ? static_cast<size_t>(text[i + 1] - '0')
                         : 0;
    if (n >= 1 && n <= 9 && n <= arguments.size()) {
      out += arguments[n - 1];
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tools

/*
 * Converts paths between the core's UTF-8 and Windows UTF-16 with the project's own UTF-8 decoder,
 * so UTF-8 validity is judged as on other systems.
 */
#include "platform/win_wide.h"

#include "platform/utf8.h"

namespace platform {

bool widen(std::string_view utf8, std::wstring* wide) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c;
    const std::size_t n = detail::decode_utf8(utf8.substr(pos), &c);
    if (n == 0) return false;
    detail::append_utf16(c, &out);
    pos += n;
  }
  *wide = std::move(out);
  return true;
}

std::string narrow(std::wstring_view wide) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  std::string out;
  // A single UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair (two units)
  // becomes four.
  out.reserve(wide.size() * 3);
  detail::append_utf16_as_utf8(reinterpret_cast<const char16_t*>(wide.data()), wide.size(), &out);
  return out;
}

}  // namespace platform

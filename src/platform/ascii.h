// ASCII letter case, the only case the host's names ignore. Every other byte (GBK's among
// them) and every other code unit compares as it is.
#pragma once

#include <string_view>

namespace platform {

template <typename C>
constexpr C ascii_lower(C c) {
  return c >= C('A') && c <= C('Z') ? static_cast<C>(c + (C('a') - C('A'))) : c;
}

template <typename C>
constexpr bool ascii_iequal(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  return ascii_iequal<char>(a, b);
}
constexpr bool ascii_iequal(std::wstring_view a, std::wstring_view b) {
  return ascii_iequal<wchar_t>(a, b);
}

}  // namespace platform

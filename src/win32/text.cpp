#include "win32/text.h"

#include "platform/gbk.h"
#include "platform/win_wide.h"

namespace win32 {

std::wstring wide_of_host(std::string_view gbk) {
  return wide_of_utf8(platform::gbk_to_utf8(gbk));
}

std::wstring wide_of_utf8(std::string_view utf8) {
  std::wstring wide;
  // Every text reaching here is UTF-8 we made ourselves; an invalid one shows as nothing
  // rather than half.
  platform::widen(utf8, &wide);
  return wide;
}

std::string utf8_of_wide(std::wstring_view wide) {
  return platform::narrow(wide);
}

std::wstring window_text(HWND window) {
  const int n = GetWindowTextLengthW(window);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), n + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

}  // namespace win32

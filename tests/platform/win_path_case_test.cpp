// The upper-casing of host paths against Windows' own: every character of code page 936
// compared as CompareStringOrdinal compares file names ignoring case.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/path_case.h"

namespace platform {
namespace {

std::wstring wide_936(const std::string& gbk) {
  const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(),
                                    static_cast<int>(gbk.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), w.data(),
                      n);
  return w;
}

bool windows_says_same(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// For each character: its upper form is the same name to Windows, and any other character
// Windows takes for the same name has the same upper form.
TEST(WinPathCase, AgreesWithWindowsOnEveryCharacterOfCodePage936) {
  std::vector<std::pair<std::string, std::wstring>> chars;
  for (int c = 0x20; c < 0x7F; ++c) chars.push_back({std::string(1, static_cast<char>(c)), {}});
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail)
      if (trail != 0x7F)
        chars.push_back({std::string{static_cast<char>(lead), static_cast<char>(trail)}, {}});
  // Group by Windows' upper case of each character (one code unit each in this code page).
  std::map<std::wstring, std::vector<std::string>> same_to_windows;
  for (auto& [gbk, wide] : chars) {
    wide = wide_936(gbk);
    if (wide.size() != 1) continue;
    std::wstring upper = wide;
    CharUpperBuffW(upper.data(), 1);
    ASSERT_TRUE(windows_says_same(wide, upper));
    same_to_windows[upper].push_back(gbk);
  }
  int pairs = 0;
  for (const auto& [upper, group] : same_to_windows) {
    for (const std::string& gbk : group) {
      EXPECT_EQ(windows_upper(gbk), windows_upper(group.front()))
          << std::hex << static_cast<int>(static_cast<unsigned char>(gbk[0]));
      EXPECT_TRUE(windows_says_same(wide_936(gbk), wide_936(windows_upper(gbk))));
    }
    if (group.size() > 1) ++pairs;
  }
  // ASCII, full-width Latin, Greek, Cyrillic and the Roman numerals.
  EXPECT_EQ(pairs, 26 + 93);
}

}  // namespace
}  // namespace platform

// UTF-8 output shown on a Windows console: whole characters as UTF-16, however the writes cut
// the bytes.
#include "platform/win_console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform {
namespace {

struct Console {
  std::wstring shown;
  Utf8ConsoleBuffer buffer{[this](std::wstring_view text) { shown += text; }};
  std::ostream stream{&buffer};
};

TEST(Utf8ConsoleBuffer, ShowsWholeCharactersHoweverTheBytesAreCut) {
  Console c;
  c.stream << "a 中文 😀\n" << std::flush;
  EXPECT_EQ(c.shown, L"a 中文 \U0001F600\n");
  // A character written a byte at a time shows once it is whole.
  c.shown.clear();
  for (char b : std::string("中")) {
    c.stream << b << std::flush;
    if (c.shown.empty()) continue;
    EXPECT_EQ(c.shown, L"中");
  }
  EXPECT_EQ(c.shown, L"中");
  // More than the buffer holds, with a character across each of its ends.
  c.shown.clear();
  std::string long_text = "x";
  std::wstring expected = L"x";
  while (long_text.size() < 5000) long_text += "工具", expected += L"工具";
  c.stream << long_text << std::flush;
  EXPECT_EQ(c.shown, expected);
}

TEST(Utf8ConsoleBuffer, BytesThatAreNoCharacterShowAsReplacements) {
  const struct {
    std::string bytes;
    std::wstring shown;
  } cases[] = {
      {"a\xff"
       "b",
       L"a\uFFFDb"},
      {"\x80\x80", L"\uFFFD\uFFFD"},  // continuation bytes alone
      {"\xe4\xb8"
       "a",
       L"\uFFFDa"},                 // a character cut short by another
      {"\xed\xa0\x80", L"\uFFFD"},  // a surrogate's UTF-8 form
  };
  for (const auto& t : cases) {
    Console c;
    c.stream << t.bytes << std::flush;
    EXPECT_EQ(c.shown, t.shown) << t.bytes;
  }
  // A cut character left at the end shows as one replacement when the buffer goes.
  std::wstring shown;
  {
    Utf8ConsoleBuffer buffer([&](std::wstring_view text) { shown += text; });
    std::ostream(&buffer) << "ok\xe4\xb8" << std::flush;
    EXPECT_EQ(shown, L"ok");
  }
  EXPECT_EQ(shown, L"ok\uFFFD");
}

}  // namespace
}  // namespace platform

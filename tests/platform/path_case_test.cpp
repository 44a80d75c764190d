// Paths compared as Windows compares them, on host bytes.
#include "platform/path_case.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace platform {
namespace {

std::string G(std::string_view utf8) {
  return gbk_literal(utf8);
}

TEST(PathCase, UpperCasesWholeCharactersOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"c:\\tools\\a.lnk", "C:\\TOOLS\\A.LNK"},
      {"ａｚ ⅰⅹ αω аяё", "ＡＺ ⅠⅩ ΑΩ АЯЁ"},
      // No capital in GBK: as it is.
      {"āéü", "āéü"},
      // 乄 is 0x81 0x64 and 乢 0x81 0x62: their trail bytes read as 'd' and 'b'.
      {"乄乢x", "乄乢X"},
  };
  for (const auto& [lower, upper] : cases) EXPECT_EQ(windows_upper(G(lower)), G(upper)) << lower;
  // A lead byte at the end has no trail: it stays, and so does what follows no lead byte.
  EXPECT_EQ(windows_upper("a\x81"), "A\x81");
}

TEST(PathCase, ComparesByTheRuleGiven) {
  EXPECT_TRUE(same_path("D:\\Box", "d:\\BOX"));
  EXPECT_FALSE(same_path("D:\\Box", "d:\\BOX", PathCase::exact));
  EXPECT_TRUE(same_path(G("D:\\Ｂox"), G("d:\\ｂOX")));
  EXPECT_FALSE(same_path(G("乄"), G("乢")));
  EXPECT_FALSE(same_path("ab", "abc"));

  EXPECT_TRUE(path_ends_with("x.LNK", ".lnk"));
  EXPECT_FALSE(path_ends_with("x.LNK", ".lnk", PathCase::exact));
  // ".d" would end 乄 at its trail byte: not at a character boundary.
  EXPECT_FALSE(path_ends_with(G("乄"), "\x64"));

  EXPECT_EQ(find_in_path("C:\\A\\box\\BOX", "Box"), 5u);
  EXPECT_EQ(find_in_path("C:\\A\\box\\BOX", "Box", 6), 9u);
  EXPECT_EQ(find_in_path("C:\\A\\box\\BOX", "Box", 0, PathCase::exact), std::string_view::npos);
  EXPECT_EQ(find_in_path(G("乄D"), "D"), 2u);  // not the trail byte at 1
  EXPECT_EQ(find_in_path("abc", ""), std::string_view::npos);
}

}  // namespace
}  // namespace platform

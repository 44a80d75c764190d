// The file dialog's filter, read once below the windows into the file-type box's choices.
#include "view/file_types.h"

#include <gtest/gtest.h>

namespace {

using view::FileType;

// The filter alternates description and pattern parts at "|"; patterns split at ";", are trimmed,
// and empty ones are dropped.
TEST(DialogFilter, HostTextBecomesDescriptionAndPatternPairs) {
  const struct {
    const char* name;
    std::string_view filter;
    // The flag in each expected FileType is true only where the rule made the name: for an empty
    // filter, or a blank description, which becomes 所有文件 when there are no patterns either.
    std::vector<FileType> types;
  } cases[] = {
      {"empty: every file, named by the rule", "", {{"所有文件", {}, true}}},
      {"one pair", "PNG图片文件(*.png)|*.png", {{"PNG图片文件(*.png)", {"*.png"}, false}}},
      {"two pairs",
       "PNG图片文件(*.png)|*.png|GIF动态图片文件(*.gif)|*.gif",
       {{"PNG图片文件(*.png)", {"*.png"}, false}, {"GIF动态图片文件(*.gif)", {"*.gif"}, false}}},
      {"patterns split at ;",
       "程序(*.exe;*.com)|*.exe;*.com|所有文件(*.*)|*.*",
       {{"程序(*.exe;*.com)", {"*.exe", "*.com"}, false}, {"所有文件(*.*)", {"*.*"}, false}}},
      {"blanks around patterns and empty ones go",
       "图片| *.png ;;*.gif ;",
       {{"图片", {"*.png", "*.gif"}, false}}},
      {"a description without patterns is every file", "全部", {{"全部", {}, false}}},
      {"the last of an odd number of parts too",
       "PNG|*.png|全部",
       {{"PNG", {"*.png"}, false}, {"全部", {}, false}}},
      {"blank patterns too", "全部| ; ", {{"全部", {}, false}}},
      {"a choice without a name is named by its patterns", "|*.png", {{"", {"*.png"}, true}}},
      {"or as every file", " |", {{"所有文件", {}, true}}},
  };
  for (const auto& c : cases) {
    // Tags any failure in the loop with the case's name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view::file_types(c.filter), c.types);
  }
}

// A window spells the patterns and every file its own way; the rule's own names show them.
TEST(DialogFilter, LabelsShowPatternsOnlyWhereTheRuleNamedTheChoice) {
  const struct {
    std::string_view filter;
    // Expected labels with Win32's ";" separator and "*.*" for every file, then Qt's " " and "*".
    std::vector<std::string> win32, qt;
  } cases[] = {
      {"", {"所有文件 (*.*)"}, {"所有文件 (*)"}},
      {"PNG|*.png;*.gif|全部", {"PNG", "全部"}, {"PNG", "全部"}},
      {"|*.png;*.gif", {"*.png;*.gif"}, {"*.png *.gif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::string> win32, qt;
    // Only rule-named choices show patterns: "" gives 所有文件 with "*.*" in brackets, while
    // "|*.png;*.gif" has an empty name and so gives its patterns alone.
    for (const FileType& type : view::file_types(c.filter)) {
      win32.push_back(view::file_type_label(type, ";", "*.*"));
      qt.push_back(view::file_type_label(type, " ", "*"));
    }
    EXPECT_EQ(win32, c.win32);
    EXPECT_EQ(qt, c.qt);
  }
  EXPECT_EQ(view::joined_patterns({"程序", {"*.exe", "*.com"}, false}, ";", "*.*"), "*.exe;*.com");
  // With no patterns, joined_patterns falls back to the every-file pattern it is given.
  EXPECT_EQ(view::joined_patterns({"全部", {}, false}, ";", "*.*"), "*.*");
}

}  // namespace

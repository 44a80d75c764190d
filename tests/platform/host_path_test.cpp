// What holds for paths on every system.
#include "platform/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform {
namespace {

// Each case has no host form: an emoji outside GBK, a lone 0xFF byte, and a UTF-8 lead byte cut
// short. A refusal must leave the output string exactly as it was.
TEST(HostPath, RefusesPathsWithoutHostForm) {
  for (const char* native : {"/tmp/😀.exe", "/tmp/\xff", "\xc3"}) {
    std::string h = "untouched";
    EXPECT_FALSE(native_to_host_path(native, &h)) << native;
    EXPECT_EQ(h, "untouched");
  }
}

TEST(HostPath, ParentOfNativePaths) {
  // A bare leaf and the empty path both have "." as parent, and the root keeps "/". A trailing
  // separator is dropped first, so the parent of "/box/sub/" is "/box/sub" itself.
  const std::pair<const char*, const char*> cases[] = {
      {"/box/List/CPU工具.edb", "/box/List"},
      {"box/a.lnk", "box"},
      {"a.lnk", "."},
      {"", "."},
      {"/a.lnk", "/"},
      {"/box/sub/", "/box/sub"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(native_parent(path), parent) << path;
}

// The root "/" is held as the empty string, which native_join below reads back as the root.
TEST(HostPath, AFolderIsHeldWithoutItsTrailingSeparators) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", ""}, {"/box/", "/box"}, {"/box//", "/box"}, {"/box", "/box"}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(native_folder(path), folder) << path;
}

TEST(HostPath, LeafAndJoinOfNativePaths) {
  const std::pair<const char*, const char*> leaves[] = {
      {"/box/List/CPU工具.edb", "CPU工具.edb"}, {"a*.lnk", "a*.lnk"}, {"/box/sub/", ""}, {"", ""}};
  // A path ending in a separator has an empty leaf.
  for (const auto& [path, leaf] : leaves) EXPECT_EQ(native_leaf(path), leaf) << path;
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_EQ(native_join("/box", "48临时.png"), "/box" + sep + "48临时.png");
  // No separator is added when the folder already ends with one.
  EXPECT_EQ(native_join("/box/", "List"), "/box/List");  // no second separator
  EXPECT_EQ(native_join("", "List"), sep + "List");      // the root, which is ""
}

}  // namespace
}  // namespace platform

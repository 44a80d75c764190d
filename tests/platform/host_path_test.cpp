// What holds for paths on every system.
#include "platform/host_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HostPath, RefusesPathsWithoutHostForm) {
  for (const char* native : {"/tmp/😀.exe", "/tmp/\xff", "\xc3"}) {
    std::string h = "untouched";
    EXPECT_FALSE(native_to_host_path(native, &h)) << native;
    EXPECT_EQ(h, "untouched");
  }
}

TEST(HostPath, ParentOfNativePaths) {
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

}  // namespace
}  // namespace platform

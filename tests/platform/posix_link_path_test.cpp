// Windows paths of shortcuts on a POSIX system: only Wine's Z: drive and paths without a
// drive name files here.
#include <gtest/gtest.h>

#include "platform/shortcut.h"

TEST(LinkPath, MapsWindowsPathsOfShortcuts) {
  using platform::link_path_to_native;
  EXPECT_EQ(link_path_to_native("Z:\\usr\\bin\\x", "/l/a.lnk"), "/usr/bin/x");
  EXPECT_EQ(link_path_to_native("z:", "/l/a.lnk"), "/");
  EXPECT_EQ(link_path_to_native("C:\\x.exe", "/l/a.lnk"), "");
  EXPECT_EQ(link_path_to_native("\\\\server\\share\\x", "/l/a.lnk"), "");
  EXPECT_EQ(link_path_to_native("%SystemRoot%\\x.dll", "/l/a.lnk"), "");
  EXPECT_EQ(link_path_to_native("..\\a\\b.ico", "/l/m/a.lnk"), "/l/m/../a/b.ico");
  EXPECT_EQ(link_path_to_native("b.ico", "/a.lnk"), "/b.ico");
  EXPECT_EQ(link_path_to_native("b.ico", "a.lnk"), "./b.ico");
  EXPECT_EQ(link_path_to_native("\\opt\\x", "/l/a.lnk"), "/opt/x");
  EXPECT_EQ(link_path_to_native("", "/l/a.lnk"), "");
}

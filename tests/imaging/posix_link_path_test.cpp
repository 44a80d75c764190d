// Windows paths of shortcuts on a POSIX system: only Wine's Z: drive and paths without a
// drive name files here.
#include <gtest/gtest.h>

#include "imaging/raster.h"

TEST(LinkPath, MapsWindowsPathsOfShortcuts) {
  using imaging::detail::map_link_path;
  EXPECT_EQ(map_link_path("Z:\\usr\\bin\\x", "/l"), "/usr/bin/x");
  EXPECT_EQ(map_link_path("z:", "/l"), "/");
  EXPECT_EQ(map_link_path("C:\\x.exe", "/l"), "");
  EXPECT_EQ(map_link_path("\\\\server\\share\\x", "/l"), "");
  EXPECT_EQ(map_link_path("%SystemRoot%\\x.dll", "/l"), "");
  EXPECT_EQ(map_link_path("..\\a\\b.ico", "/l/m"), "/l/m/../a/b.ico");
  EXPECT_EQ(map_link_path("\\opt\\x", "/l"), "/opt/x");
  EXPECT_EQ(map_link_path("", "/l"), "");
}

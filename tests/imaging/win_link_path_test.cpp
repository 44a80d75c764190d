// Windows paths of shortcuts on Windows: native already, relative ones from the link's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "imaging/raster.h"

TEST(LinkPath, MapsWindowsPathsOfShortcuts) {
  using imaging::detail::map_link_path;
  EXPECT_EQ(map_link_path("C:\\x.exe", "C:\\l"), "C:\\x.exe");
  EXPECT_EQ(map_link_path("\\\\server\\share\\x", "C:\\l"), "\\\\server\\share\\x");
  EXPECT_EQ(map_link_path("\\opt\\x", "C:\\l"), "\\opt\\x");
  EXPECT_EQ(map_link_path("..\\a\\b.ico", "C:\\l\\m"), "C:\\l\\m\\..\\a\\b.ico");
  EXPECT_EQ(map_link_path("C:\\\xb9\xa4\xbe\xdf.exe", "C:\\l"), "C:\\工具.exe");  // GBK
  EXPECT_EQ(map_link_path("", "C:\\l"), "");
  // Variables are expanded as the shell expands them; an unknown one names no file.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOOLMGR_TEST_DIR", L"D:\\岚澄"));
  EXPECT_EQ(map_link_path("%TOOLMGR_TEST_DIR%\\x.dll", "C:\\l"), "D:\\岚澄\\x.dll");
  EXPECT_EQ(map_link_path("%TOOLMGR_NO_SUCH_VARIABLE%\\x.dll", "C:\\l"), "");
}

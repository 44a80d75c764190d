// Windows paths of shortcuts on Windows: native already, relative ones from the link's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/shortcut.h"

TEST(LinkPath, MapsWindowsPathsOfShortcuts) {
  using platform::link_path_to_native;
  EXPECT_EQ(link_path_to_native("C:\\x.exe", "C:\\l\\a.lnk"), "C:\\x.exe");
  EXPECT_EQ(link_path_to_native("\\\\server\\share\\x", "C:\\l\\a.lnk"), "\\\\server\\share\\x");
  EXPECT_EQ(link_path_to_native("\\opt\\x", "C:\\l\\a.lnk"), "\\opt\\x");
  EXPECT_EQ(link_path_to_native("..\\a\\b.ico", "C:\\l\\m\\a.lnk"), "C:\\l\\m\\..\\a\\b.ico");
  EXPECT_EQ(link_path_to_native("b.ico", "C:\\a.lnk"), "C:\\b.ico");
  EXPECT_EQ(link_path_to_native("C:\\\xb9\xa4\xbe\xdf.exe", "C:\\l\\a.lnk"),
            "C:\\工具.exe");  // GBK
  EXPECT_EQ(link_path_to_native("", "C:\\l\\a.lnk"), "");
  // Variables are expanded as the shell expands them; an unknown one names no file.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOOLMGR_TEST_DIR", L"D:\\岚澄"));
  EXPECT_EQ(link_path_to_native("%TOOLMGR_TEST_DIR%\\x.dll", "C:\\l\\a.lnk"), "D:\\岚澄\\x.dll");
  EXPECT_EQ(link_path_to_native("%TOOLMGR_NO_SUCH_VARIABLE%\\x.dll", "C:\\l\\a.lnk"), "");
}

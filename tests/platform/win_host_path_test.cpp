// Paths on Windows: backslashes and drive letters, so the host form is the native one in
// code page 936.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/win_wide.h"

namespace platform {
namespace {

std::string gbk(std::string_view utf8) {
  std::string g;
  EXPECT_TRUE(utf8_to_gbk(utf8, &g));
  return g;
}

TEST(HostPath, NativeIsHostFormInUtf8) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\岚澄\Tools\cpuz.exe)", R"(C:\岚澄\Tools\cpuz.exe)"},
      {R"(\\server\share\誠\x.exe)", R"(\\server\share\誠\x.exe)"},
      {R"(relative\a b.exe)", R"(relative\a b.exe)"},
      {"", ""},
  };
  for (const auto& [native, host] : cases) {
    std::string h = "untouched";
    ASSERT_TRUE(native_to_host_path(native, &h)) << native;
    EXPECT_EQ(h, gbk(host));
    EXPECT_EQ(host_to_native_path(h), native);
  }
  // Windows takes '/' as a separator too; the host form has only backslashes.
  std::string h;
  ASSERT_TRUE(native_to_host_path("C:/box/List", &h));
  EXPECT_EQ(h, R"(C:\box\List)");
  // A stored path that does not decode names no file rather than another one.
  EXPECT_EQ(host_to_native_path("\\a\\\xff"), "\\a\\\ufffd");
}

TEST(HostPath, ParentKeepsTheDrive) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\box\List\CPU工具.edb)", R"(C:\box\List)"},
      {R"(C:\a.lnk)", R"(C:\)"},
      {"C:/a.lnk", "C:/"},
      {R"(box\sub/a.lnk)", R"(box\sub)"},
      {R"(\\server\share\a.lnk)", R"(\\server\share)"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(native_parent(path), parent) << path;
  EXPECT_EQ(native_leaf(R"(C:\box\sub/a.lnk)"), "a.lnk");
  EXPECT_EQ(native_join(R"(C:\box)", "List"), R"(C:\box\List)");
  EXPECT_EQ(native_join("C:", "List"), R"(C:\List)");  // the program folder of a drive's root
}

TEST(HostPath, AFolderIsHeldWithoutItsTrailingSeparators) {
  const std::pair<const char*, const char*> cases[] = {{R"(E:\)", "E:"},
                                                       {"E:/", "E:"},
                                                       {R"(D:\tb3\)", R"(D:\tb3)"},
                                                       {R"(D:\tb3\\)", R"(D:\tb3)"},
                                                       {R"(D:\tb3)", R"(D:\tb3)"}};
  for (const auto& [path, folder] : cases) EXPECT_EQ(native_folder(path), folder) << path;
}

TEST(ProgramDirectoryLive, IsTheFolderOfTheModule) {
  wchar_t self[4096];
  const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
  ASSERT_GT(n, 0u);
  std::string path = narrow(std::wstring_view(self, n));
  const std::string dir = path.substr(0, path.find_last_of("\\/"));
  EXPECT_EQ(program_directory("ignored.exe"), dir);
  EXPECT_EQ(program_directory(""), dir);
}

}  // namespace
}  // namespace platform

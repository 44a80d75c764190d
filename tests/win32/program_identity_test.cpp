// Each program carries the icon and version resource Explorer shows: every size of the icon,
// and the version of the build in its file and product versions.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "platform/win_wide.h"
#include "toolmgr_version.h"

namespace {

struct Program {
  const char* path;  // from the test program's folder
  const wchar_t* name;
};

const Program kPrograms[] = {
    {TOOLMGR_EXE, L"toolmgr.exe"},
    {EDB_EXE, L"edb.exe"},
    {TOOLICON_EXE, L"toolicon.exe"},
    {TOOLBOX_EXE, L"toolbox.exe"},
};

std::wstring wide(std::string_view utf8) {
  std::wstring w;
  EXPECT_TRUE(platform::widen(utf8, &w));
  return w;
}

std::wstring query(const std::vector<char>& info, const std::wstring& key) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = L"\\StringFileInfo\\080404b0\\" + key;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(ProgramIdentity, EveryProgramHasTheVersionOfTheBuild) {
  const std::wstring version = wide(toolmgr::kVersion);
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    const std::wstring path = wide(test_process::beside_test_program(p.path));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(query(info, L"FileVersion"), version);
    EXPECT_EQ(query(info, L"ProductVersion"), version);
    EXPECT_EQ(query(info, L"OriginalFilename"), p.name);
    EXPECT_EQ(query(info, L"ProductName"), wide(toolmgr::kProductName));
    EXPECT_FALSE(query(info, L"FileDescription").empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
  }
}

TEST(ProgramIdentity, EveryProgramHasItsIconInEverySize) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    HMODULE module =
        LoadLibraryExW(wide(test_process::beside_test_program(p.path)).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << "no icon";
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      GroupEntry e;
      memcpy(&e, bytes + 6 + i * sizeof(GroupEntry), sizeof e);
      sizes.push_back(e.width == 0 ? 256 : e.width);
      EXPECT_EQ(e.bits, 32);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
    // The system picks and decodes the sizes a window and Explorer ask for.
    for (int want : {16, 32, 48, 256}) {
      HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, want, want, 0);
      EXPECT_NE(icon, nullptr) << want << " px";
      if (icon) DestroyIcon(static_cast<HICON>(icon));
    }
    FreeLibrary(module);
  }
}

}  // namespace

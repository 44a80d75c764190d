// Each program carries the icon, version resource and manifest Explorer and Windows read: every
// size of the icon (the window program's own, the command-line programs' variant), the version
// of the build, its maker and copyright, the Windows versions it was made for, and every
// resource tagged with the language of its texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "platform/win_wide.h"
#include "toolmgr_version.h"

namespace {

// One program under test; window is true only for toolmgr.exe, which the icon and manifest tests
// treat apart from the three command-line programs.
struct Program {
  const char* path;  // from the test program's folder
  const wchar_t* name;
  bool window;
};

// kPrograms[0] must stay the window program, since TheCommandLineProgramsHaveTheirOwnIcon takes
// its icon as the one the others must differ from.
const Program kPrograms[] = {
    {TOOLMGR_EXE, L"toolmgr.exe", true},
    {EDB_EXE, L"edb.exe", false},
    {TOOLICON_EXE, L"toolicon.exe", false},
    {TOOLBOX_EXE, L"toolbox.exe", false},
};

// A failed conversion fails the current test through EXPECT_TRUE but still returns whatever w
// holds, so the caller carries on.
std::wstring wide(std::string_view utf8) {
  std::wstring w;
  EXPECT_TRUE(platform::widen(utf8, &w));
  return w;
}

std::wstring wide_path(const Program& p) {
  return wide(test_process::beside_test_program(p.path));
}

// Returns empty when the key is missing or its value has zero length. The length VerQueryValueW
// reports for a string counts its terminating null, so a value "1.2.3" comes back with length 6
// and length - 1 keeps its 5 characters.
std::wstring query(const std::vector<char>& info, const std::wstring& key) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = L"\\StringFileInfo\\080404b0\\" + key;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// Loads a program as data and image resource, so its resources can be read without running its
// code. handle is null when loading fails, and the destructor then frees nothing; copying is
// deleted so the handle is freed once.
struct Module {
  HMODULE handle;
  explicit Module(const Program& p)
      : handle(LoadLibraryExW(wide_path(p).c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Copies the resource's bytes into a string, or returns empty when none is found. The copy lets
  // callers keep the bytes after the Module is gone, as icon_32(Module(p)) does with a temporary.
  std::string resource(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(handle, name, type);
    if (!found) return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(handle, found)));
    return std::string(bytes, SizeofResource(handle, found));
  }
};

#pragma pack(push, 2)
// One entry of an icon group resource, following the group's 6-byte header. Packing to 2 keeps it
// at 14 bytes, so entry i starts at byte 6 + 14 * i.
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
    const std::wstring path = wide_path(p);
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
    EXPECT_EQ(query(info, L"CompanyName"), wide(toolmgr::kCompanyName));
    EXPECT_EQ(query(info, L"LegalCopyright"), wide(toolmgr::kCopyright));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The fixed version's first three fields joined with dots: dwFileVersionMS 0x00010004 and a
    // high word of 2 in dwFileVersionLS give "1.4.2". The fourth field is never compared.
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
  }
}

TEST(ProgramIdentity, EveryProgramHasItsIconInEverySize) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    Module m(p);
    HMODULE module = m.handle;
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << "no icon";
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // The group header holds three WORDs (reserved, type, count), so the count sits at byte 4.
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      GroupEntry e;
      memcpy(&e, bytes + 6 + i * sizeof(GroupEntry), sizeof e);
      // A width byte of 0 stands for 256 px in icon groups.
      sizes.push_back(e.width == 0 ? 256 : e.width);
      EXPECT_EQ(e.bits, 32);
    }
    // The list is compared in order, so the group's entries must also appear smallest first.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
    // The system picks and decodes the sizes a window and Explorer ask for.
    for (int want : {16, 32, 48, 256}) {
      HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, want, want, 0);
      EXPECT_NE(icon, nullptr) << want << " px";
      if (icon) DestroyIcon(static_cast<HICON>(icon));
    }
  }
}

// The 32 px picture of a program's icon.
std::string icon_32(const Module& m) {
  const std::string group = m.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  if (group.size() < 6) return {};
  WORD count;
  memcpy(&count, group.data() + 4, sizeof count);
  // The loop stops before any entry that would run past the resource, so a short group yields
  // empty. The first entry 32 px wide wins.
  for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(GroupEntry) <= group.size(); ++i) {
    GroupEntry e;
    memcpy(&e, group.data() + 6 + i * sizeof(GroupEntry), sizeof e);
    if (e.width == 32) return m.resource(RT_ICON, MAKEINTRESOURCEW(e.id));
  }
  return {};
}

TEST(ProgramIdentity, TheCommandLineProgramsHaveTheirOwnIcon) {
  const Module window(kPrograms[0]);
  const std::string own = icon_32(window);
  ASSERT_FALSE(own.empty());
  std::string console;
  for (const Program& p : kPrograms) {
    if (p.window) continue;
    SCOPED_TRACE(p.path);
    const std::string icon = icon_32(Module(p));
    ASSERT_FALSE(icon.empty());
    EXPECT_NE(icon, own);
    // The first command-line icon seen becomes the reference that every later one must equal byte
    // for byte.
    if (console.empty()) console = icon;
    EXPECT_EQ(icon, console) << "one variant for every command-line program";
  }
}

// Callback for EnumResourceLanguagesW: appends each language found to the vector passed through
// out, and returning TRUE keeps the enumeration going.
BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
  return TRUE;
}

TEST(ProgramIdentity, EveryResourceIsTaggedSimplifiedChinese) {
  const WORD chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    Module m(p);
    ASSERT_NE(m.handle, nullptr);
    for (LPCWSTR type : {RT_VERSION, RT_GROUP_ICON, RT_MANIFEST}) {
      std::vector<WORD> languages;
      EnumResourceLanguagesW(m.handle, type, MAKEINTRESOURCEW(1), add_language,
                             reinterpret_cast<LONG_PTR>(&languages));
      // Exactly one language per resource: a second copy in any other language also fails.
      EXPECT_EQ(languages, std::vector<WORD>{chinese});
    }
  }
}

// The manifest names Windows 7 to 11, so none of them applies the shims of older programs; the
// window asks for the administrator as the host's programs do, the others run as their caller.
TEST(ProgramIdentity, EveryManifestNamesTheWindowsItWasMadeFor) {
  const char* kSupported[] = {
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"};
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    const std::string manifest = Module(p).resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    for (const char* id : kSupported) {
      // Each id is searched as this literal element text, so other spacing, quoting or a separate
      // closing tag in the manifest would not match.
      EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
          << id;
    }
    // Only the attribute text is searched for, so level="..." is matched wherever it appears in
    // the manifest.
    const char* level = p.window ? "requireAdministrator" : "asInvoker";
    EXPECT_NE(manifest.find(std::string("level=\"") + level + "\""), std::string::npos);
  }
}

}  // namespace

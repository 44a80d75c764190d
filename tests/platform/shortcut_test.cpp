// resolve_shortcut over links made by the fixtures.
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "test_support.h"

namespace {

// Writes the bytes as a .lnk file with a non-ASCII name in a temporary folder. The result is
// returned while that folder is still in scope.
std::string resolve_bytes(const std::string& bytes) {
  fixtures::TempDir dir;
  return platform::resolve_shortcut(dir.write("测试.lnk", bytes));
}

// GBK bytes of 工具 and 测试.
const std::string kGongJu = "\xB9\xA4\xBE\xDF";
const std::string kCeShi = "\xB2\xE2\xCA\xD4";

}  // namespace

TEST(ResolveShortcut, LinkInfoWithoutArguments) {
  fixtures::Lnk k;
  k.local_base = "C:\\Tools\\";
  k.suffix = "a.exe";
  // The target is the local base path followed directly by the suffix, with no arguments appended.
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "C:\\Tools\\a.exe");
}

TEST(ResolveShortcut, LinkInfoWithArguments) {
  fixtures::Lnk k;
  k.local_base = "C:\\x\\" + kGongJu + ".exe";  // ANSI text in code page 936 stays as it is
  // UTF-16 arguments are converted to GBK and joined to the target by one space, with their quotes
  // kept.
  k.arguments = u"-f \"C:\\测试\\1.txt\"";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)),
            "C:\\x\\" + kGongJu + ".exe -f \"C:\\" + kCeShi + "\\1.txt\"");
}

TEST(ResolveShortcut, UnicodeLinkInfoPreferred) {
  fixtures::Lnk k;
  // The ANSI field holds question marks, so the expected GBK bytes can come only from the Unicode
  // field.
  k.local_base = "C:\\??\\a.exe";
  k.local_base_unicode = u"C:\\工具\\a.exe";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "C:\\" + kGongJu + "\\a.exe");
}

// With no link information, the target is the drive followed by each item name, joined by
// backslashes.
TEST(ResolveShortcut, ItemIdListWhenNoLinkInfo) {
  fixtures::Lnk k;
  k.id_drive = "C:\\";
  k.id_names = {u"Program Files", u"工具", u"run me.exe"};
  k.arguments = u"/s";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)),
            "C:\\Program Files\\" + kGongJu + "\\run me.exe /s");
  // The link information wins over the list.
  k.local_base = "D:\\other.exe";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "D:\\other.exe /s");
}

TEST(ResolveShortcut, NetworkPath) {
  fixtures::Lnk k;
  k.net_name = "\\\\server\\share";
  k.suffix = "dir\\t.exe";
  // The network name and the suffix are joined with one backslash.
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "\\\\server\\share\\dir\\t.exe");
}

TEST(ResolveShortcut, AnsiStrings) {
  fixtures::Lnk k;
  // With Unicode off, every string is stored as ANSI bytes, and the GBK arguments come through
  // unchanged.
  k.unicode = false;
  k.local_base = "C:\\a.exe";
  k.ansi_arguments = "--name " + kCeShi;
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "C:\\a.exe --name " + kCeShi);
}

// A command with a character GBK cannot hold is never stored with a stand-in for it.
TEST(ResolveShortcut, CharactersWithoutGbkMakeTheLinkUnusable) {
  fixtures::Lnk k;
  k.local_base = "C:\\a.exe";
  // A single unconvertible character, here an emoji or a Thai letter, empties the whole result.
  // The same link with plain arguments resolves, which shows the target itself was fine.
  k.arguments = u"x\U0001F600y\u0E01z";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "");
  k.arguments = u"xyz";
  EXPECT_EQ(resolve_bytes(fixtures::lnk_file(k)), "C:\\a.exe xyz");
}

// parse_shell_link exposes each field separately instead of one joined command line.
TEST(ResolveShortcut, FieldsOfTheLink) {
  fixtures::Lnk k;
  k.local_base = "C:\\a.exe";
  k.icon_location = u"%SystemRoot%\\shell32.dll";
  k.icon_index = -3;
  k.relative_path = u"..\\a.exe";
  k.working_dir = u"C:\\";
  k.name = u"说明";
  platform::ShellLink link;
  ASSERT_TRUE(platform::parse_shell_link(fixtures::lnk_file(k), &link));
  EXPECT_EQ(link.target, "C:\\a.exe");
  EXPECT_EQ(link.icon_location, "%SystemRoot%\\shell32.dll");
  // A negative icon index comes back as it was stored.
  EXPECT_EQ(link.icon_index, -3);
  EXPECT_EQ(link.relative_path, "..\\a.exe");
  EXPECT_EQ(link.working_dir, "C:\\");
  // The Unicode name is returned as GBK bytes.
  EXPECT_EQ(link.name, "\xCB\xB5\xC3\xF7");
  EXPECT_TRUE(link.arguments.empty());
}

// Every unreadable input, whether an empty path, a missing file, a folder or a non-link file,
// gives the empty string.
TEST(ResolveShortcut, UnreadableGivesEmpty) {
  EXPECT_EQ(platform::resolve_shortcut(""), "");
  EXPECT_EQ(platform::resolve_shortcut("/no/such/file.lnk"), "");
  EXPECT_EQ(platform::resolve_shortcut(fixtures::TempDir().native()), "");  // a folder
  EXPECT_EQ(resolve_bytes("not a link"), "");
  fixtures::Lnk k;
  k.local_base = "C:\\Tools\\a.exe";
  k.arguments = u"-x";
  std::string full = fixtures::lnk_file(k);
  // Every truncation inside the structures is refused or still bounded.
  for (std::size_t n = 0; n + 4 < full.size(); ++n) {
    std::string r = resolve_bytes(full.substr(0, n));
    // 76 bytes is the fixed size of the shell link header, so a prefix shorter than that must give
    // nothing. Longer prefixes are only required to finish.
    if (n < 76) {
      EXPECT_EQ(r, "") << n;
    }
  }
}

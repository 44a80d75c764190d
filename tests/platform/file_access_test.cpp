/*
 * Tests the platform file-access layer on real files in a fresh temporary folder whose name, like
 * most file names here, holds Chinese characters, so every call is exercised with UTF-8 native
 * paths. The FileAccess fixture makes that folder in SetUp and removes it with everything inside
 * in TearDown; its write helper stores bytes in a file there and returns the file's UTF-8 path.
 * The tests cover path kinds, reading a file's head, positioned reads from a read-only file,
 * folder identity, folder stamps, whole-file reads under a size limit and whole-file writes, each
 * with missing, empty or invalid-UTF-8 paths as well.
 */
#include "platform/file_access.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Native paths are UTF-8 strings; std::filesystem takes them as such only through u8string.
fs::path from_utf8(const std::string& s) {
  // Building from a u8string makes the bytes count as UTF-8 on every platform; a plain std::string
  // would be taken in the narrow encoding, which on Windows need not be UTF-8.
  return fs::path(std::u8string(s.begin(), s.end()));
}
std::string to_utf8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

class FileAccess : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           from_utf8("岚澄-file-access-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / from_utf8(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return to_utf8(p);
  }
  fs::path dir_;
};

TEST_F(FileAccess, ReadsFilesWithChineseNames) {
  const std::string path = write("工具 誠.lnk", "0123456789");
  EXPECT_EQ(path_kind(path), PathKind::file);
  std::string bytes;
  ASSERT_TRUE(read_file_head(path, 100, &bytes));
  EXPECT_EQ(bytes, "0123456789");
  ASSERT_TRUE(read_file_head(path, 4, &bytes));
  EXPECT_EQ(bytes, "0123");

  ReadOnlyFile file;
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(file.size(), 10u);
  char b[3];
  ASSERT_TRUE(file.read_at(7, b, 3));
  EXPECT_EQ(std::string(b, 3), "789");
  // Offset 8 plus 3 bytes needs bytes 8 to 10 of a 10-byte file, so the read fails instead of
  // returning the 2 bytes that exist.
  EXPECT_FALSE(file.read_at(8, b, 3));  // past the end
  // With the largest offset, offset + 1 wraps around to 0, so this read must fail without wrapping
  // to the start of the file.
  EXPECT_FALSE(file.read_at(~0ull, b, 1));
}

TEST_F(FileAccess, OpensOnlyExistingRegularFiles) {
  const std::string folder = to_utf8(dir_);
  const std::string missing = to_utf8(dir_ / from_utf8("没有.exe"));
  EXPECT_EQ(path_kind(folder), PathKind::directory);
  EXPECT_EQ(path_kind(missing), PathKind::missing);
  EXPECT_EQ(path_kind(""), PathKind::missing);
  EXPECT_EQ(path_kind("bad\xff"), PathKind::missing);
  std::string bytes = "kept";
  // Each path fails both open and read_file_head, and a failed read leaves `bytes` untouched, as
  // checked below.
  for (const std::string& p : {folder, missing, std::string(), std::string("bad\xff")}) {
    ReadOnlyFile file;
    EXPECT_FALSE(file.open(p)) << p;
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(read_file_head(p, 10, &bytes)) << p;
  }
  EXPECT_EQ(bytes, "kept");
  // An empty file reads as empty.
  ASSERT_TRUE(read_file_head(write("empty", ""), 10, &bytes));
  EXPECT_EQ(bytes, "");
}

// A folder is one folder however it is spelt; another folder, a file or nothing is not it.
TEST_F(FileAccess, AFolderIsKnownByItsIdentityNotItsSpelling) {
  const fs::path folder = dir_ / from_utf8("工具箱");
  fs::create_directories(folder / "List");
  const std::string identity = folder_identity(to_utf8(folder));
  ASSERT_FALSE(identity.empty());
#ifdef _WIN32
  const std::string other_spelling = "\\\\?\\" + to_utf8(folder);
#else
  const fs::path link = dir_ / "link";
  fs::create_directory_symlink(folder, link);
  // Going into the symlink, up to its parent and back into it is a different string that still
  // reaches the same folder.
  const std::string other_spelling = to_utf8(link / ".." / "link");
#endif
  EXPECT_EQ(folder_identity(other_spelling), identity) << other_spelling;
  // A subfolder has its own identity; a file, a missing path and an empty path all give "".
  EXPECT_NE(folder_identity(to_utf8(folder / "List")), identity);
  EXPECT_EQ(folder_identity(write("file", "x")), "");
  EXPECT_EQ(folder_identity(to_utf8(dir_ / "missing")), "");
  EXPECT_EQ(folder_identity(""), "");
}

// Sets a folder's modification time to `minutes` ago (std::filesystem cannot open a folder
// for it on Windows).
bool set_folder_time(const fs::path& folder, int minutes) {
#ifdef _WIN32
  HANDLE h = CreateFileW(folder.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  // FILETIME counts 100-nanosecond ticks, so one minute is 60 * 10,000,000 ticks and 60 minutes is
  // 36,000,000,000.
  t.QuadPart -= static_cast<ULONGLONG>(minutes) * 60 * 10000000;
  const FILETIME then{t.LowPart, t.HighPart};
  const bool set = SetFileTime(h, nullptr, nullptr, &then);
  CloseHandle(h);
  return set;
#else
  std::error_code ec;
  // The error_code overload reports a failure as false instead of throwing.
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::minutes(minutes), ec);
  return !ec;
#endif
}

// A folder's stamp moves with its entries, and says nothing while the folder has just changed:
// a clock that cannot tell the change from the next would keep a stale listing.
TEST_F(FileAccess, AFolderStampMovesWithItsEntriesAndIsNoneWhileFresh) {
  const fs::path folder = dir_ / from_utf8("程序");
  fs::create_directories(folder);
  const std::string native = to_utf8(folder);
  // Moving the time an hour back makes the folder settled, so folder_stamp must give a non-empty
  // stamp that repeats on a second call.
  ASSERT_TRUE(set_folder_time(folder, 60));
  const std::string settled = folder_stamp(native);
#ifdef _WIN32
  if (settled.empty()) GTEST_SKIP() << "this volume keeps no folder times";
#endif
  ASSERT_FALSE(settled.empty());
  EXPECT_EQ(folder_stamp(native), settled);

  // Adding an entry sets the folder's time to now, and a folder that has just changed gives no
  // stamp.
  std::ofstream(folder / "new.exe", std::ios::binary) << "MZ";
  EXPECT_EQ(folder_stamp(native), "");
  // 59 minutes back is settled again but differs from the 60 set before, so the new stamp must
  // differ from the old one.
  ASSERT_TRUE(set_folder_time(folder, 59));
  const std::string changed = folder_stamp(native);
  EXPECT_FALSE(changed.empty());
  EXPECT_NE(changed, settled);

  EXPECT_EQ(folder_stamp(to_utf8(dir_ / "missing")), "");
  EXPECT_EQ(folder_stamp(write("file", "x")), "");
  EXPECT_EQ(folder_stamp(""), "");
}

TEST_F(FileAccess, ReadsWholeFilesUpToALimit) {
  const std::string path = write("图标.png", "0123456789");
  std::string bytes = "kept";
  EXPECT_FALSE(read_whole_file(path, 9, &bytes));  // larger than the limit: not read at all
  EXPECT_EQ(bytes, "kept");
  ASSERT_TRUE(read_whole_file(path, 10, &bytes));
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_FALSE(read_whole_file(to_utf8(dir_), 100, &bytes));
}

TEST_F(FileAccess, WritesAndReplacesWholeFiles) {
  const std::string path = to_utf8(dir_ / from_utf8("48临时.png"));
  std::string bytes;
  // The content holds a NUL byte, so the test checks that all 8 bytes are written, not just those
  // before it.
  ASSERT_TRUE(write_whole_file(path, std::string("new\0file", 8)));
  ASSERT_TRUE(read_file_head(path, 100, &bytes));
  EXPECT_EQ(bytes, std::string("new\0file", 8));
  ASSERT_TRUE(write_whole_file(path, "ab"));  // a shorter one leaves nothing of the old
  ASSERT_TRUE(read_file_head(path, 100, &bytes));
  EXPECT_EQ(bytes, "ab");
  ASSERT_TRUE(write_whole_file(path, ""));
  // Writing empty content leaves a file of size 0 instead of removing it.
  EXPECT_EQ(fs::file_size(dir_ / from_utf8("48临时.png")), 0u);
  const std::string folder = to_utf8(dir_);
  // A folder, a file in a folder that does not exist and an empty path all fail to be written.
  for (const std::string& p : {folder, to_utf8(dir_ / from_utf8("没有/x.png")), std::string()})
    EXPECT_FALSE(write_whole_file(p, "x")) << p;
  // The failed write over the folder leaves it a folder.
  EXPECT_EQ(path_kind(folder), PathKind::directory);
}

}  // namespace
}  // namespace platform

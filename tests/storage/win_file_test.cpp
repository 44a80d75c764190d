// The Windows file layer: sharing modes and locks between two handles and between two
// processes, positioned I/O, errors, paths. The test program is its own second process:
// started as "win_file_test --hold PATH ACCESS SHARE [LOCK_POS LOCK_LEN]" it opens the file,
// takes the lock, says "ready" and holds both until its standard input closes.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win_wide.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/file.h"
#include "storage/format.h"
#include "support.h"
#include "win_start_process.h"

namespace storage {
namespace {

using testing::TempDir;

// The holder process opens its file through this same object, so both sides of every cross-process
// test meet the same layer.
FileSystem& fs() {
  return native_file_system();
}

// A failed open only records a failure, and the test goes on with whatever `f` holds; callers that
// must dereference it assert first.
std::unique_ptr<File> open_ok(const std::string& path, OpenMode mode, ShareMode share) {
  std::unique_ptr<File> f;
  EXPECT_EQ(fs().open(path, mode, share, &f), 0) << path;
  return f;
}

// The handle is closed on return, so nothing this open takes outlives the call.
int open_code(const std::string& path, OpenMode mode, ShareMode share) {
  std::unique_ptr<File> f;
  return fs().open(path, mode, share, &f);
}

// A new file holding `bytes`: 0 or the code of the failure.
int create_file(const std::string& path, std::string_view bytes) {
  std::unique_ptr<File> f;
  int rc = fs().create(path, &f);
  if (rc != 0) return rc;
  // Any result other than the full count, whether a short count or an error code, is reported as
  // kDiskFull.
  return f->write_at(0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size())
             ? 0
             : kDiskFull;
}

// Short names that keep the table of cases readable.
constexpr OpenMode kRO = OpenMode::read_only, kRW = OpenMode::read_write;
constexpr ShareMode kNone = ShareMode::deny_none, kDenyRead = ShareMode::deny_read,
                    kDenyWrite = ShareMode::deny_write, kExclusive = ShareMode::exclusive;

struct Open {
  OpenMode mode;
  ShareMode share;
};

// What a second open meets while a first one is held.
struct SharingCase {
  Open first, second;
  // The code the second open returns, 0 when it is allowed.
  int expected;
};
// A second open fails when it asks for access the first one denies, or denies access the first one
// already has. For example, rw/deny_write then ro/none is allowed, since the reader does not
// write, but rw/deny_write then rw/none fails.
const SharingCase kSharingCases[] = {
    {{kRW, kNone}, {kRW, kNone}, 0},
    {{kRO, kNone}, {kRW, kNone}, 0},
    {{kRW, kDenyWrite}, {kRO, kNone}, 0},
    {{kRW, kDenyWrite}, {kRW, kNone}, kSharingViolation},
    {{kRO, kDenyWrite}, {kRO, kDenyWrite}, 0},
    {{kRO, kDenyWrite}, {kRW, kNone}, kSharingViolation},  // a reader denies like any open
    {{kRW, kDenyRead}, {kRO, kNone}, kSharingViolation},
    {{kRW, kNone}, {kRW, kDenyWrite}, kSharingViolation},  // the first one already writes
    {{kRO, kNone}, {kRO, kDenyWrite}, 0},
    {{kRW, kExclusive}, {kRO, kNone}, kSharingViolation},
    {{kRO, kNone}, {kRO, kExclusive}, kSharingViolation},
};

// Labels a case by its modes as "ro" or "rw" and its share modes as their integer values, for the
// failure messages.
std::string describe(const SharingCase& c) {
  auto one = [](Open o) {
    return std::string(o.mode == kRO ? "ro" : "rw") + "/" +
           std::to_string(static_cast<int>(o.share));
  };
  return one(c.first) + " then " + one(c.second);
}

class WinFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name has non-ASCII characters and a space, so every test also goes through the layer's
    // path conversion.
    path_ = dir_.file("表 CPU工具.edb");
    ASSERT_EQ(create_file(path_, std::string(600, 'x')), 0);
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(WinFileTest, SharingModesBetweenTwoHandles) {
  // `first` is destroyed at the end of each iteration, so no case's mode carries over into the
  // next.
  for (const SharingCase& c : kSharingCases) {
    auto first = open_ok(path_, c.first.mode, c.first.share);
    EXPECT_EQ(open_code(path_, c.second.mode, c.second.share), c.expected) << describe(c);
  }
  // Once the first handle is closed its mode is gone.
  { auto held = open_ok(path_, kRW, kExclusive); }
  // If the exclusive mode had outlived its handle, this would return kSharingViolation.
  EXPECT_EQ(open_code(path_, kRW, kExclusive), 0);
}

TEST_F(WinFileTest, LocksBetweenTwoHandles) {
  auto a = open_ok(path_, kRW, kNone);
  auto b = open_ok(path_, kRO, kNone);
  // Locks belong to the handle, not the process: `b` is refused although it is in the same
  // process.
  ASSERT_EQ(a->lock(16, 1), 0);
  EXPECT_EQ(b->lock(16, 1), kLockViolation);
  EXPECT_EQ(b->lock(0, 0x7fffffff), kLockViolation);  // overlapping the held byte
  EXPECT_EQ(b->lock(17, 1), 0);                       // a read-only handle locks too
  // A range beyond the end of the file can be locked.
  EXPECT_EQ(a->lock(2000, 1), 0);                     // past the end of the file
  ASSERT_EQ(a->unlock(16, 1), 0);
  EXPECT_EQ(b->lock(16, 1), 0);
  // Closing a handle releases its locks.
  b.reset();
  // Byte 17 was `b`'s, so the range 16..17 is free only because `b`'s locks went with it.
  EXPECT_EQ(a->lock(16, 2), 0);
}

bool under_wine() {
  // Only Wine exports this function from ntdll.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(WinFileTest, ReadsAndWritesMeetingAnotherHandlesLockFail) {
  if (under_wine()) GTEST_SKIP() << "Wine does not make I/O of a locked range fail";
  auto a = open_ok(path_, kRW, kNone);
  auto b = open_ok(path_, kRW, kNone);
  ASSERT_EQ(a->lock(100, 10), 0);
  char buf[20] = {};
  // Bytes 95..114 overlap the locked bytes 100..109.
  EXPECT_EQ(b->read_at(95, buf, 20), kLockViolation);
  EXPECT_EQ(b->write_at(105, buf, 1), kLockViolation);
  EXPECT_EQ(b->read_at(0, buf, 20), 20);
  EXPECT_EQ(a->read_at(95, buf, 20), 20);  // the holder itself reads on
}

TEST_F(WinFileTest, PositionedReadsWritesLengthAndTruncation) {
  auto f = open_ok(path_, kRW, kNone);
  EXPECT_EQ(f->length(), 600);
  // Four bytes at 598 end at 602, two past the old length of 600.
  EXPECT_EQ(f->write_at(598, "abcd", 4), 4);  // grows the file
  EXPECT_EQ(f->length(), 602);
  char buf[8] = {};
  // Bytes 597..604 are asked for, but only 597..601 exist: the last 'x' and then "abcd".
  EXPECT_EQ(f->read_at(597, buf, 8), 5);  // up to the end
  EXPECT_EQ(std::string(buf, 5), "xabcd");
  // A read at or past the end returns 0 bytes, not an error.
  EXPECT_EQ(f->read_at(602, buf, 8), 0);
  EXPECT_EQ(f->read_at(5000, buf, 8), 0);
  EXPECT_EQ(f->read_at(-1, buf, 8), kSeekFailed);
  EXPECT_EQ(f->write_at(-1, buf, 8), kSeekFailed);
  EXPECT_EQ(f->truncate(116), 0);
  EXPECT_EQ(f->length(), 116);
  EXPECT_EQ(f->truncate(-1), kSeekFailed);
  // Writes on a read-only handle are refused.
  auto r = open_ok(path_, kRO, kNone);
  EXPECT_EQ(r->write_at(0, "z", 1), kAccessDenied);
  EXPECT_EQ(r->read_at(0, buf, 1), 1);
}

TEST_F(WinFileTest, OpenErrors) {
  const struct {
    std::string path;
    int expected;
  } cases[] = {
      {"", kFileNotFound},
      {dir_.file("none.edb"), kFileNotFound},
      {dir_.file("no folder\\none.edb"), kBadPath},
      {dir_.path(), kAccessDenied},  // a folder
      {dir_.file("bad\xff.edb"), kBadPath},
      {"NUL", kAccessDenied},  // a device is no table
  };
  // A missing folder gives kBadPath rather than kFileNotFound.
  for (const auto& c : cases) EXPECT_EQ(open_code(c.path, kRW, kNone), c.expected) << c.path;
  // path_ already exists from SetUp.
  EXPECT_EQ(create_file(path_, "again"), kAccessDenied);  // never replaces a file
}

TEST_F(WinFileTest, PathsWithoutTheOldLengthLimit) {
  // A folder chain past 260 characters.
  std::filesystem::path deep = std::filesystem::path(dir_.path());
  while (deep.wstring().size() < 300) deep /= std::wstring(40, L'd');
  std::filesystem::create_directories(L"\\\\?\\" + deep.wstring());
  const std::string table = platform::narrow(deep.wstring()) + "\\长.edb";
  ASSERT_GT(table.size(), 300u);
  ASSERT_EQ(create_file(table, "0123456789"), 0);
  auto f = open_ok(table, kRW, kNone);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->length(), 10);
  // Both calls must give an already absolute, exactly named path back unchanged, even at this
  // length.
  EXPECT_EQ(fs().absolute_path(table), table);
  EXPECT_EQ(fs().find_ignoring_case(table), table);
  f.reset();
  // Too long for the plain form: taken down in the long form, deepest first.
  EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + deep.wstring() + L"\\长.edb").c_str()));
  // Folders are removed from the deepest up to, but not including, dir_, because each must be
  // empty first; TempDir removes dir_ itself.
  for (auto p = deep; p != std::filesystem::path(dir_.path()); p = p.parent_path())
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + p.wstring()).c_str()));
}

TEST_F(WinFileTest, AbsolutePathsAndNamesIgnoringCase) {
  const std::string dir = dir_.path();
  // "a" and "List" do not exist, so "." and ".." are resolved from the text alone.
  EXPECT_EQ(fs().absolute_path(dir + "\\a\\..\\List\\.\\x.edb"), dir + "\\List\\x.edb");
  EXPECT_EQ(fs().absolute_path(dir + "/List/x.edb"), dir + "\\List\\x.edb");
  wchar_t cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  std::string here = platform::narrow(cwd);
  // GetCurrentDirectoryW ends with a backslash only at a drive root.
  if (here.back() != '\\') here += '\\';
  EXPECT_EQ(fs().absolute_path("rel.edb"), here + "rel.edb");

  ASSERT_EQ(create_file(dir + "\\CPU工具.EDT", ""), 0);
  // The name is looked up in lower case; the open below shows that the result names the file that
  // exists.
  const std::string found = fs().find_ignoring_case(dir + "\\cpu工具.edt");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(open_code(found, kRO, kNone), 0);
  // A longer name is not a match, and no match gives an empty string.
  EXPECT_EQ(fs().find_ignoring_case(dir + "\\cpu工具x.edt"), "");
  EXPECT_EQ(fs().find_ignoring_case(dir + "\\none.edt"), "");
  EXPECT_EQ(fs().find_ignoring_case(dir + "\\*.edt"), "");  // no wildcards
}

TEST(WinFileSystem, TickCountAndSleep) {
  // tick_count is unsigned 32-bit, so the difference below stays correct even if the counter
  // wraps.
  const uint32_t before = fs().tick_count();
  const auto start = std::chrono::steady_clock::now();
  fs().sleep_ms(100);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
  // The margin of 80 allows for the tick's coarse steps.
  EXPECT_GE(fs().tick_count() - before, 80u);  // the tick moves in steps of about 16 ms
}

// ---- A second process ----

std::wstring self_path() {
  wchar_t buf[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  return std::wstring(buf, n);
}

// The holder process: stays until its standard input closes.
class Holder {
 public:
  // A lock_pos below 0 means no lock is taken; hold checks for this.
  Holder(const std::string& path, OpenMode mode, ShareMode share, int64_t lock_pos = -1,
         int64_t lock_len = 0) {
    // Both pipes are created inheritable; the parent's own ends are then made non-inheritable. If
    // the child also held a copy of in_write_, its standard input would never close and it would
    // not exit.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, out_write;
    if (!CreatePipe(&in_read, &in_write_, &inherit, 0) ||
        !CreatePipe(&out_read_, &out_write, &inherit, 0)) {
      // With started_ false, report returns "" and the caller's ASSERT fails.
      return;
    }
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    std::wstring wide_path;
    platform::widen(path, &wide_path);
    // The arguments line up with hold's argv: [1] --hold, [2] path, [3] rw or ro, [4] share, [5]
    // lock_pos, [6] lock_len.
    std::wstring cmd = L"\"" + self_path() + L"\" --hold \"" + wide_path + L"\" " +
                       (mode == kRW ? L"rw " : L"ro ") + std::to_wstring(static_cast<int>(share)) +
                       L" " + std::to_wstring(lock_pos) + L" " + std::to_wstring(lock_len);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (test_process::start_process(nullptr, cmd, TRUE, 0, &si, &pi_)) {
      started_ = true;
    }
    // The child has its own copies by now. Closing out_write here lets reads on out_read_ reach
    // the end once the child exits.
    CloseHandle(in_read);
    CloseHandle(out_write);
  }
  ~Holder() {
    // Closing in_write_ first ends the child's standard input, so its read loop returns and the
    // wait can finish; the wait is bounded at 10 s.
    if (in_write_) CloseHandle(in_write_);
    if (started_) {
      WaitForSingleObject(pi_.hProcess, 10000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    if (out_read_) CloseHandle(out_read_);
  }
  // The holder's first line: "ready" or what failed.
  std::string report() {
    std::string line;
    char c;
    DWORD got;
    // Reads one byte at a time up to the newline, so nothing after the first line is consumed. It
    // stops early at end of pipe or on an error, and returns "" if the child never started.
    while (started_ && ReadFile(out_read_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') line += c;
    }
    return line;
  }

 private:
  HANDLE in_write_ = nullptr, out_read_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

int hold(int argc, char** argv) {
  // The path comes as UTF-16 on the command line.
  int wargc = 0;
  // The narrow argv may not hold the path's characters, so the path is taken from the wide command
  // line.
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  // Without a report line the parent's report() gets "" and its assertion fails.
  if (argc < 5 || wargc < 5) return 2;
  const std::string path = platform::narrow(wargv[2]);
  const OpenMode mode = std::string(argv[3]) == "rw" ? kRW : kRO;
  const auto share = static_cast<ShareMode>(std::atoi(argv[4]));
  std::unique_ptr<File> f;
  int rc = fs().open(path, mode, share, &f);
  // Holder always passes seven arguments, so lock_pos -1 is what skips the lock.
  if (rc == 0 && argc >= 7 && std::atoll(argv[5]) >= 0)
    rc = f->lock(std::atoll(argv[5]), std::atoll(argv[6]));
  std::printf("%s\n", rc == 0 ? "ready" : ("failed " + std::to_string(rc)).c_str());
  // stdout into a pipe is buffered, and without the flush the parent's report() would block.
  std::fflush(stdout);
  char c;
  // `f` and its lock stay held until the parent closes the pipe.
  while (std::fread(&c, 1, 1, stdin) == 1) {
  }
  return 0;
}

TEST_F(WinFileTest, SharingModesBetweenTwoProcesses) {
  for (const SharingCase& c : kSharingCases) {
    // Each holder is destroyed at the end of its iteration, which closes the other process's
    // handle before the next case.
    Holder other(path_, c.first.mode, c.first.share);
    ASSERT_EQ(other.report(), "ready") << describe(c);
    // The same table as between two handles: sharing modes act alike across processes.
    EXPECT_EQ(open_code(path_, c.second.mode, c.second.share), c.expected) << describe(c);
  }
}

TEST_F(WinFileTest, AnotherProcessesLockFailsAtOnce) {
  Holder other(path_, kRW, kNone, 16, 1);
  ASSERT_EQ(other.report(), "ready");
  auto f = open_ok(path_, kRW, kNone);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(f->lock(16, 1), kLockViolation);
  EXPECT_EQ(f->lock(0, 0x7fffffff), kLockViolation);
  // A lock held elsewhere must fail at once, not after waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // The byte next to the held one is free.
  EXPECT_EQ(f->lock(17, 1), 0);
}

// The engine over this layer, against another process as the host would be one.
TEST(WinFileTable, AnotherProcessesModesAndLocksFailTableCallsAtOnce) {
  TempDir dir;
  const std::string table = dir.file("CPU工具.edb");
  testing::make_tool_table(table, 2);
  {
    Holder host(table, kRW, kExclusive);
    ASSERT_EQ(host.report(), "ready");
    Database db;
    EXPECT_FALSE(db.open_table(table, testing::kPassword));
    EXPECT_EQ(db.error(), kSharingViolation);
  }
  Database db;
  ASSERT_TRUE(db.open_table(table, testing::kPassword));
  const std::string before = testing::read_file(table);
  // The data start is computed from the format's constants; the lock below covers only its first
  // byte.
  const int64_t data_start = kDescriptorsOffset + 8 * kDescriptorSize;
  Holder host(table, kRW, kNone, data_start, 1);  // the first byte of record 1
  ASSERT_EQ(host.report(), "ready");
  const auto start = std::chrono::steady_clock::now();
  // Moving to the locked record still succeeds; only the write and the pack are refused.
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_FALSE(db.write_field(1, Value::text("changed")));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_FALSE(db.pack_table());
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // The file is unchanged byte for byte, so neither failed call wrote any part of it.
  EXPECT_EQ(testing::read_file(table), before);
  ASSERT_TRUE(db.go_to_record(2));
  // Record 2 is outside the held byte, so the same write succeeds there.
  EXPECT_TRUE(db.write_field(1, Value::text("changed")));
}

}  // namespace
}  // namespace storage

int main(int argc, char** argv) {
  // The holder path is chosen before InitGoogleTest, so gtest never parses the --hold arguments.
  if (argc > 1 && std::string(argv[1]) == "--hold") return storage::hold(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

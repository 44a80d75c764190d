// Locks across the two builds: a lock this Linux process holds fails edb.exe under Wine with
// -13, and a lock a Windows program under Wine holds fails this engine with -13 without
// waiting (at most the one retry a wait time of 0 allows). Runs when the Windows build is there:
// TOOLMGR_WINDOWS_BUILD names its folder (scripts/test sets it after scripts/build-windows).
// The times are printed, not judged: Wine's start-up alone varies by seconds on a busy machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "child_process.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/file.h"
#include "storage/file_wrapper.h"
#include "storage/format.h"
#include "support.h"

namespace storage {
namespace {

using Clock = std::chrono::steady_clock;
using test_process::ChildProcess;
using test_process::ProcessResult;
using testing::kPassword;

constexpr int kName = 1;
constexpr int64_t kDataStart = kDescriptorsOffset + 8 * kDescriptorSize;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The folder of the Windows build, "" when there is none to run.
std::string windows_build() {
  const char* dir = std::getenv("TOOLMGR_WINDOWS_BUILD");
  if (dir == nullptr || *dir == '\0') return "";
  return dir;
}

// How a Windows program names this machine's file: through Wine's Z: drive.
std::string wine_path(const std::string& native) {
  std::string w = "Z:" + native;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// Counts the engine's sleeps between attempts at a lock.
class CountingSleeps final : public FileSystemWrapper {
 public:
  CountingSleeps() : FileSystemWrapper(native_file_system()) {}
  void sleep_ms(int ms) override {
    ++sleeps;
    FileSystemWrapper::sleep_ms(ms);
  }
  int sleeps = 0;
};

// The bytes a lock guards: one byte, as the host takes them.
struct LockCase {
  const char* name;
  bool header;  // the header lock, else record 2's lock
};
const LockCase kLocks[] = {{"record 2", false}, {"header", true}};

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_ = windows_build();
    if (build_.empty())
      GTEST_SKIP() << "no Windows build: set TOOLMGR_WINDOWS_BUILD to the folder of "
                      "scripts/build-windows (scripts/test does)";
    for (const std::string& exe : {edb_exe(), holder_exe()}) {
      ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is missing: run scripts/build-windows";
    }
    // The prefix's Wine server is up before anything is timed: a host's Wine runs one already,
    // and starting it takes longer than the margin of a failure "at once".
    const ProcessResult server =
        test_process::run_process(TOOLMGR_WINE_RUN, {"--prefix", build_ + "/wine", "--init"});
    ASSERT_EQ(server.status, 0) << server.err;
    testing::make_tool_table(table_, 3);
  }

  std::string edb_exe() const { return build_ + "/tools/edb/edb.exe"; }
  std::string holder_exe() const { return build_ + "/tests/interop/lock_holder.exe"; }

  // A Windows program of the build under Wine, in the build's own prefix.
  std::vector<std::string> under_wine(const std::string& exe, std::vector<std::string> args) {
    args.insert(args.begin(), {"--prefix", build_ + "/wine", exe});
    return args;
  }
  ProcessResult edb(const std::vector<std::string>& args) {
    return test_process::run_process(TOOLMGR_WINE_RUN, under_wine(edb_exe(), args));
  }

  int64_t lock_pos(const LockCase& c) {
    if (c.header) return kRecordCountOffset;
    const std::string plain = testing::plain_bytes(table_, kPassword);
    int32_t record_size;
    std::memcpy(&record_size, plain.data() + 24, 4);
    return kDataStart + record_size;
  }

  std::string build_;
  testing::TempDir dir_;
  const std::string table_ = dir_.file("CPU工具.edb");
};

TEST_F(InteropTest, ALinuxLockFailsEdbUnderWineAtOnce) {
  const std::vector<std::string> change = {"set",     wine_path(table_), "2",      "工具名",
                                           "changed", "--password",      kPassword};
  for (const LockCase& c : kLocks) {
    SCOPED_TRACE(c.name);
    const std::string before = testing::read_file(table_);
    double failed_ms;
    {
      std::unique_ptr<File> held;
      ASSERT_EQ(
          native_file_system().open(table_, OpenMode::read_write, ShareMode::deny_none, &held), 0);
      ASSERT_EQ(held->lock(lock_pos(c), 1), 0);
      const auto t = Clock::now();
      ProcessResult r = edb(change);
      failed_ms = ms_since(t);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("-13 加锁文件失败"), std::string::npos) << r.err;
      EXPECT_EQ(testing::read_file(table_), before);
    }
    // Released, the same change goes through; its time is what Wine takes anyway.
    const auto t = Clock::now();
    ProcessResult r = edb(change);
    const double done_ms = ms_since(t);
    EXPECT_EQ(r.status, 0) << r.err;
    std::cout << c.name << ": edb.exe failed in " << failed_ms << " ms; succeeded in " << done_ms
              << " ms\n";
  }
}

TEST_F(InteropTest, AWindowsLockUnderWineFailsTheLinuxEngineAtOnce) {
  for (const LockCase& c : kLocks) {
    SCOPED_TRACE(c.name);
    CountingSleeps fs;
    Database db(fs);
    ASSERT_TRUE(db.open_table(table_, kPassword));
    const std::string before = testing::read_file(table_);
    {
      ChildProcess host(
          TOOLMGR_WINE_RUN,
          under_wine(holder_exe(), {wine_path(table_), std::to_string(lock_pos(c)), "1"}));
      ASSERT_EQ(host.read_line(), "ready") << host.finish().err;
      const auto t = Clock::now();
      fs.sleeps = 0;
      if (c.header) {
        EXPECT_FALSE(db.append_record());
      } else {
        ASSERT_TRUE(db.go_to_record(2));
        EXPECT_FALSE(db.write_field(kName, Value::text("changed")));
      }
      EXPECT_EQ(db.error(), kLockViolation);
      const double ms = ms_since(t);
      // A wait time of 0 allows the one retry at once, never a wait.
      EXPECT_LE(fs.sleeps, 1) << "waited for the lock";
      std::cout << c.name << ": the engine failed in " << ms << " ms\n";
      EXPECT_EQ(testing::read_file(table_), before);
      if (!c.header) {
        // The other records are free meanwhile.
        ASSERT_TRUE(db.go_to_record(1));
        EXPECT_TRUE(db.write_field(kName, Value::text("changed"))) << db.error();
      }
    }
    // The lock goes with the program.
    EXPECT_TRUE(db.append_record()) << db.error();
  }
}

}  // namespace
}  // namespace storage

// Backups of a category's table in a toolbox folder on disk: one per run before the first
// change, the last ten kept, a failed one stopping the change, and putting one back.
#include "editing/backups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host_text.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/format.h"
#include "storage/testing/fault_file.h"

namespace editing {
namespace {

namespace fs = std::filesystem;

std::string native(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
fs::path path_of(const std::string& native) {
  return fs::path(std::u8string(native.begin(), native.end()));
}
std::string bytes_of(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolRecord tool(std::string_view name) {
  ToolRecord t;
  t.name = G(name);
  t.path = G(std::string(R"(岚澄工具箱目录\Tools\)") + std::string(name) + ".exe");
  t.icon48 = std::string(3000, 'i');  // in the side file
  return t;
}

constexpr std::time_t kNoon = 1797076800;  // 2026-12-12 12:00:00 UTC

class BackupsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("toolmgr-backups-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_ / "List");
    fs::create_directories(dir_ / "Skin");
    table_path_ = native(dir_ / "List" / "硬盘工具.EDB");
    const std::vector<storage::NewField> fields =
        host_table_fields(kToolFieldCount, {{ToolField::name, 80}, {ToolField::display_name, 80}});
    std::string error;
    ASSERT_TRUE(storage::create_table(table_path_, fields, std::string(kTablePassword), &error))
        << error;
    ASSERT_EQ(table_.open(table_path_), OpenResult::opened);
    ASSERT_EQ(table_.add(tool("一"), AddMode::as_stored), AddResult::added);
  }
  void TearDown() override {
    table_.close();
    fs::remove_all(dir_);
  }
  std::vector<std::string> names(Backups& b) {
    std::vector<std::string> out;
    for (const Backup& x : b.list(table_path_)) out.push_back(x.name);
    return out;
  }
  std::vector<std::string> tool_names_in(const std::string& path) {
    storage::Database db;
    ToolTable t(db);
    EXPECT_EQ(t.open(path, true), OpenResult::opened) << path;
    std::vector<ToolRecord> all;
    EXPECT_TRUE(t.read_all(&all));
    std::vector<std::string> out;
    for (const ToolRecord& r : all) out.push_back(r.name);
    return out;
  }

  fs::path dir_;
  std::string table_path_;
  storage::Database db_;
  ToolTable table_{db_};
  std::time_t now_ = kNoon;
  Backups::Clock clock_ = [this] { return now_; };
};

TEST_F(BackupsTest, OneBackupPerRunAndTableTakenBeforeItsFirstChange) {
  Backups run(storage::native_file_system(), native(dir_), clock_);
  run.guard(table_, {});
  EXPECT_FALSE(run.first_of_run(table_path_));
  ASSERT_EQ(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table_.add(tool("三"), AddMode::as_stored), AddResult::added);
  ASSERT_EQ(names(run), std::vector<std::string>{"20261212-120000-1"});
  const Backup first = *run.first_of_run(table_path_);
  EXPECT_EQ(first.table_file,
            native(dir_ / "ToolManagerBackups" / "硬盘工具" / "20261212-120000-1.EDB"));
  EXPECT_EQ(tool_names_in(first.table_file), std::vector<std::string>{G("一")});
  EXPECT_FALSE(first.side_file.empty());

  // The next run takes its own, in the same second too.
  Backups next(storage::native_file_system(), native(dir_), clock_);
  next.guard(table_, {});
  ASSERT_EQ(table_.add(tool("四"), AddMode::as_stored), AddResult::added);
  EXPECT_EQ(names(next), (std::vector<std::string>{"20261212-120000-1", "20261212-120000-2"}));
  EXPECT_EQ(tool_names_in(next.first_of_run(table_path_)->table_file).size(), 3u);
}

TEST_F(BackupsTest, KeepsTheLastTenOldestFirstAndIgnoresWhatIsNoWholeBackup) {
  Backups b(storage::native_file_system(), native(dir_), clock_);
  Backup made;
  std::string why;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    now_ = kNoon + (i < 6 ? 0 : 86400 + i);  // six in one second, then the next day
    ASSERT_TRUE(b.take(table_, &made, &why)) << why;
    expected.push_back(made.name);
  }
  expected.erase(expected.begin(), expected.begin() + 2);
  EXPECT_EQ(expected.front(), "20261212-120000-3");
  EXPECT_EQ(expected.back(), "20261213-120011-1");
  // Leftovers of a crash and foreign files are neither listed nor counted.
  const fs::path folder = dir_ / "ToolManagerBackups" / "硬盘工具";
  for (const char* stray : {"20261214-000000-1.EDB.partial", "notes.EDB", "20261399-000000-1.EDB"})
    std::ofstream(folder / stray) << "x";
  EXPECT_EQ(names(b), expected);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 10u * 2 + 3);
}

TEST_F(BackupsTest, ABackupThatFailsStopsTheChange) {
  std::ofstream(dir_ / "ToolManagerBackups") << "a file where the folder would be";
  Backups b(storage::native_file_system(), native(dir_), clock_);
  std::string told;
  b.guard(table_, [&](const std::string& why) { told = why; });
  const std::string before = bytes_of(table_path_);
  EXPECT_NE(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  EXPECT_NE(told.find("ToolManagerBackups"), std::string::npos) << told;
  EXPECT_EQ(bytes_of(table_path_), before);
  EXPECT_FALSE(b.first_of_run(table_path_));
}

TEST_F(BackupsTest, RestorePutsTheBackupBackByteForByteAfterBackingUpWhatItReplaces) {
  Backups b(storage::native_file_system(), native(dir_), clock_);
  b.guard(table_, {});
  ASSERT_EQ(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  ToolRef first;
  ToolRecord r;
  ASSERT_TRUE(table_.read(1, &r, &first));
  ASSERT_EQ(table_.remove(first), RemoveResult::removed);
  const Backup backup = *b.first_of_run(table_path_);

  now_ += 5;
  std::string why;
  ASSERT_EQ(b.restore(table_, backup, &why), Backups::Restored::restored) << why;
  EXPECT_TRUE(table_.is_open());
  EXPECT_EQ(table_.count(), 1);
  const std::string side = native(dir_ / "List" / "硬盘工具.EDT");
  EXPECT_EQ(bytes_of(table_path_), bytes_of(backup.table_file));
  EXPECT_EQ(bytes_of(side), bytes_of(backup.side_file));
  const std::vector<Backup> all = b.list(table_path_);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(tool_names_in(all[1].table_file), std::vector<std::string>{G("二")});

  // A damaged backup is refused before anything is written.
  {
    std::fstream f(path_of(all[1].table_file), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20);
    f.write("\x7f\x7f\x7f\x7f", 4);
  }
  const std::string before = bytes_of(table_path_);
  EXPECT_EQ(b.restore(table_, all[1], &why), Backups::Restored::unsound);
  EXPECT_EQ(bytes_of(table_path_), before);
  EXPECT_EQ(b.list(table_path_).size(), 2u);
}

// The oldest of ten put back: the backup of what it replaces makes eleven, and the oldest but
// the one being put back goes.
TEST_F(BackupsTest, RestoringTheOldestOfTenKeepsIt) {
  Backups b(storage::native_file_system(), native(dir_), clock_);
  Backup made;
  std::string why;
  for (int i = 0; i < 10; ++i) {
    now_ = kNoon + i;
    ASSERT_TRUE(b.take(table_, &made, &why)) << why;
  }
  const std::vector<Backup> ten = b.list(table_path_);
  ASSERT_EQ(ten.size(), 10u);
  ASSERT_EQ(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  now_ = kNoon + 60;
  ASSERT_EQ(b.restore(table_, ten[0], &why), Backups::Restored::restored) << why;
  EXPECT_EQ(bytes_of(table_path_), bytes_of(ten[0].table_file));
  const std::vector<Backup> kept = b.list(table_path_);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front().name, ten[0].name);
  EXPECT_EQ(kept[1].name, ten[2].name);  // the second oldest went instead
  EXPECT_EQ(tool_names_in(kept.back().table_file), (std::vector<std::string>{G("一"), G("二")}));
}

// The table as another connection sees it, over a file system whose time passes only by
// sleeping (storage::FaultFileSystem), so the waits of these tests cost nothing.
class BackupsHeldTest : public BackupsTest {
 protected:
  void SetUp() override {
    BackupsTest::SetUp();
    table_.close();
    ASSERT_EQ(table_on_faults_.open(table_path_), OpenResult::opened);
  }
  void TearDown() override {
    table_on_faults_.close();
    BackupsTest::TearDown();
  }
  // Another program's own open of the table file, holding bytes of it.
  std::unique_ptr<storage::File> other_program() {
    std::unique_ptr<storage::File> f;
    EXPECT_EQ(storage::native_file_system().open(table_path_, storage::OpenMode::read_write,
                                                 storage::ShareMode::deny_none, &f),
              0);
    return f;
  }
  size_t files_in_backups() {
    size_t n = 0;
    const fs::path folder = dir_ / "ToolManagerBackups" / "硬盘工具";
    if (!fs::exists(folder)) return 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
    return n;
  }

  storage::FaultFileSystem faults_{storage::native_file_system()};
  storage::Database db_on_faults_{faults_};
  ToolTable table_on_faults_{db_on_faults_};
  static constexpr int64_t kRecord1 = storage::kDescriptorsOffset + 8 * storage::kDescriptorSize;
};

// The host holding a tool's record (editing or reading it) neither stops a backup nor makes it
// wait, and the user's change of another tool goes on.
TEST_F(BackupsHeldTest, ARecordAnotherProgramHoldsStopsNoBackup) {
#ifdef _WIN32
  // Windows keeps another handle from reading the bytes a lock covers: there the host's record
  // makes the copy's read fail, and the backup names the table in use.
  GTEST_SKIP() << "a Windows lock keeps other handles from reading its bytes";
#endif
  ASSERT_EQ(table_on_faults_.add(tool("二"), AddMode::as_stored), AddResult::added);
  auto host = other_program();
  ASSERT_EQ(host->lock(kRecord1, 1), 0);
  Backups b(faults_, native(dir_), clock_);
  b.guard(table_on_faults_, {});
  const uint32_t start = faults_.tick_count();
  ToolRef second;
  ToolRecord r;
  ASSERT_TRUE(table_on_faults_.read(2, &r, &second));
  r.description = G("改过");
  ASSERT_TRUE(table_on_faults_.replace(second, r)) << table_on_faults_.error();
  EXPECT_EQ(faults_.tick_count(), start) << "it waited";
  ASSERT_TRUE(b.first_of_run(table_path_));
  EXPECT_EQ(tool_names_in(b.first_of_run(table_path_)->table_file),
            (std::vector<std::string>{G("一"), G("二")}));
}

// A writer holding what a backup needs kept still (the header, while it adds a tool) is waited
// for: a backup follows it when it lets go within the wait, else says the table is busy and
// leaves nothing behind.
TEST_F(BackupsHeldTest, AWriterIsWaitedForThenTheTableNamedBusy) {
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "let go after 3 s" : "held");
    auto host = other_program();
    ASSERT_EQ(host->lock(16, 1), 0);
    const uint32_t start = faults_.tick_count();
    bool held = true;
    faults_.before_call = [&](storage::FaultFileSystem::Kind, int64_t, int64_t) {
      if (released && held && faults_.tick_count() - start >= 3000) held = host->unlock(16, 1) != 0;
    };
    Backups b(faults_, native(dir_), clock_);
    Backup made;
    std::string why;
    const size_t files = files_in_backups();
    const bool taken = b.take(table_on_faults_, &made, &why);
    faults_.before_call = nullptr;
    EXPECT_EQ(taken, released) << why;
    if (released) {
      EXPECT_GE(faults_.tick_count() - start, 3000u);
      EXPECT_EQ(files_in_backups(), files + 2);
      continue;
    }
    EXPECT_EQ(why,
              "这个分类的数据库正被其他程序（例如工具箱本身）使用，等了几秒仍未用完，请稍后再试。");
    EXPECT_GE(faults_.tick_count() - start, kBackupWaitMs);
    EXPECT_EQ(files_in_backups(), files);
    EXPECT_EQ(host->unlock(16, 1), 0);
  }
}

// A restore that cannot be made (another program holds a record, so the table cannot be had
// whole) writes nothing: no backup of what it would have replaced either, however often it is
// tried.
TEST_F(BackupsHeldTest, ARestoreThatCannotBeMadeWritesNoBackup) {
  Backups b(faults_, native(dir_), clock_);
  b.guard(table_on_faults_, {});
  ASSERT_EQ(table_on_faults_.add(tool("二"), AddMode::as_stored), AddResult::added);
  const Backup backup = *b.first_of_run(table_path_);
  auto host = other_program();
  ASSERT_EQ(host->lock(kRecord1, 1), 0);
  const std::string before = bytes_of(table_path_);
  const size_t files = files_in_backups();
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string why;
    EXPECT_EQ(b.restore(table_on_faults_, backup, &why), Backups::Restored::failed);
    EXPECT_TRUE(storage::is_lock_conflict(table_on_faults_.error()));
    EXPECT_EQ(why, "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。");
  }
  EXPECT_EQ(bytes_of(table_path_), before);
  EXPECT_EQ(files_in_backups(), files);
  EXPECT_EQ(b.list(table_path_).size(), 1u);
  // Let go, it is made, with the backup of what it replaced.
  ASSERT_EQ(host->unlock(kRecord1, 1), 0);
  std::string why;
  now_ += 5;
  ASSERT_EQ(b.restore(table_on_faults_, backup, &why), Backups::Restored::restored) << why;
  EXPECT_EQ(bytes_of(table_path_), bytes_of(backup.table_file));
  EXPECT_EQ(b.list(table_path_).size(), 2u);
}

// A backup's files are made durable with one sync each and one of their folder, once both are
// named; a folder made for it has its own entry made durable once.
TEST_F(BackupsHeldTest, EachBackupSyncsItsFilesOnceAndItsFolderOnce) {
  Backups b(faults_, native(dir_), clock_);
  Backup made;
  std::string why;
  faults_.arm(0, storage::FaultFileSystem::kSyncFolder);
  ASSERT_TRUE(b.take(table_on_faults_, &made, &why)) << why;
  EXPECT_EQ(faults_.calls(), 3) << "ToolManagerBackups and 硬盘工具 made, and the files named";
  faults_.arm(0, storage::FaultFileSystem::kSyncFolder);
  ASSERT_TRUE(b.take(table_on_faults_, &made, &why)) << why;
  EXPECT_EQ(faults_.calls(), 1);
  faults_.arm(0, storage::FaultFileSystem::kSync);
  ASSERT_TRUE(b.take(table_on_faults_, &made, &why)) << why;
  EXPECT_EQ(faults_.calls(), 2) << "the table file and its side file";
}

}  // namespace
}  // namespace editing

// Backups of a category's table in a toolbox folder on disk: one before a run's first change
// unless a recent or unchanged one serves, kept by age, never pruned while a run has it in use,
// a failed one stopping the change, and putting one back.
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
}

// Runs as a script makes them, one change each: a run backs the table up only when the newest
// backup is older than the interval and the table changed since it; otherwise that backup is
// the run's own.
TEST_F(BackupsTest, ScriptedRunsShareARecentBackupAndBackUpWhatChangedSince) {
  const BackupPolicy policy;  // ten minutes
  struct Run {
    std::time_t at;
    bool changes_before;  // another program changes the table before the run's own change
    size_t backups_after;
  };
  const Run runs[] = {
      {kNoon, false, 1},            // the first
      {kNoon + 60, false, 1},       // a minute on: the newest serves
      {kNoon + 9 * 60, true, 1},    // nine minutes on, changed meanwhile: still recent
      {kNoon + 11 * 60, false, 2},  // eleven: older than the interval, and changed since
      {kNoon + 3600, true, 3},      // an hour on, changed again
  };
  int n = 0;
  for (const Run& r : runs) {
    SCOPED_TRACE(r.at - kNoon);
    now_ = r.at;
    if (r.changes_before) {
      ASSERT_EQ(table_.add(tool("外" + std::to_string(n)), AddMode::as_stored), AddResult::added);
    }
    Backups run(storage::native_file_system(), native(dir_), clock_, policy);
    run.guard(table_, {});
    ASSERT_EQ(table_.add(tool("本" + std::to_string(n++)), AddMode::as_stored), AddResult::added);
    table_.set_before_change({});
    EXPECT_EQ(names(run).size(), r.backups_after);
    ASSERT_TRUE(run.first_of_run(table_path_));
    EXPECT_EQ(run.first_of_run(table_path_)->name, names(run).back());
  }
  // The newest holds the table as the last run found it.
  Backups lister(storage::native_file_system(), native(dir_), clock_, policy);
  EXPECT_EQ(tool_names_in(lister.list(table_path_).back().table_file).size(),
            static_cast<size_t>(table_.count() - 1));

  // A day on, a run whose table nobody changed since the newest backup takes none.
  Backups taker(storage::native_file_system(), native(dir_), clock_, policy);
  Backup made;
  std::string why;
  now_ = kNoon + 86400;
  ASSERT_TRUE(taker.take(table_, &made, &why)) << why;
  const size_t count = names(taker).size();
  now_ += 86400;
  Backups idle(storage::native_file_system(), native(dir_), clock_, policy);
  idle.guard(table_, {});
  ASSERT_EQ(table_.add(tool("再"), AddMode::as_stored), AddResult::added);
  table_.set_before_change({});
  EXPECT_EQ(names(idle).size(), count);
  EXPECT_EQ(idle.first_of_run(table_path_)->name, made.name);
}

// Which backups the policy keeps, by their age at noon on Saturday 2026-12-12.
TEST(BackupRetention, KeepsAllOfTheDayThenOneADayThenOneAWeek) {
  constexpr std::time_t kHour = 3600, kDay = 24 * kHour;
  struct Case {
    const char* what;
    BackupPolicy policy;
    std::vector<std::pair<std::time_t, bool>> ages;  // age, kept; oldest first
  };
  const BackupPolicy weekly_for_eight{10, 1, 30, 8};
  const Case cases[] = {
      {"defaults",
       BackupPolicy{},
       {{60 * kDay, true},  // the first of its week
        {60 * kDay - kHour, false},
        {45 * kDay, true},  // another week
        {44 * kDay, false},
        {20 * kDay + kHour, true},  // the first of its day
        {20 * kDay, false},
        {2 * kDay, true},
        {25 * kHour, true},  // the day before: another day
        {23 * kHour, true},  // within the day: all of them
        {kHour, true},
        {600, true},
        {-kHour, true}}},  // from a clock set back
      {"weeks bounded", weekly_for_eight, {{60 * kDay, false}, {45 * kDay, true}, {kHour, true}}},
      {"never the only one older than the day",
       BackupPolicy{10, 1, 2, 1},
       {{30 * kDay, false}, {20 * kDay, true}, {kHour, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Backup> all;
    std::vector<bool> expected;
    for (const auto& [age, kept] : c.ages) {
      all.push_back(Backup{"", "", "", kNoon - age});
      expected.push_back(kept);
    }
    EXPECT_EQ(kept_by_age(all, kNoon, c.policy), expected);
  }
}

// Across days with a clock of its own: the old backups thin out as backups are taken, and the
// backup a run still open has in use stays until it ends; a crashed run's marker protects
// nothing.
TEST_F(BackupsTest, PruningThinsOutByAgeButKeepsWhatAnOpenRunUses) {
  const BackupPolicy policy{0, 1, 30, 0};  // every change of the table backed up
  Backup made;
  std::string why;
  Backups keeper(storage::native_file_system(), native(dir_), clock_, policy);
  now_ = kNoon - 3 * 86400;  // three backups on Wednesday
  ASSERT_TRUE(keeper.take(table_, &made, &why)) << why;
  const std::string wednesday = made.name;
  now_ += 3600;
  ASSERT_EQ(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  auto window = std::make_unique<Backups>(storage::native_file_system(), native(dir_), clock_,
                                          policy);  // a window open from Wednesday on
  window->guard(table_, {});
  ASSERT_EQ(table_.add(tool("三"), AddMode::as_stored), AddResult::added);
  table_.set_before_change({});
  const std::string in_use = window->first_of_run(table_path_)->name;
  now_ += 3600;
  ASSERT_TRUE(keeper.take(table_, &made, &why)) << why;
  const std::string third = made.name;
  // A marker a crashed run left beside the third: held by no one.
  const fs::path folder = dir_ / "ToolManagerBackups" / "硬盘工具";
  std::ofstream(folder / (third + ".in-use-00000000deadbeef")) << "";

  now_ = kNoon;  // Saturday: Wednesday's first stays, the window's too while it is open
  ASSERT_TRUE(keeper.take(table_, &made, &why)) << why;
  EXPECT_EQ(names(keeper), (std::vector<std::string>{wednesday, in_use, made.name}));
  EXPECT_FALSE(fs::exists(folder / (third + ".in-use-00000000deadbeef")));

  window.reset();  // the window closes
  now_ += 60;
  ASSERT_TRUE(keeper.take(table_, &made, &why)) << why;
  const std::vector<std::string> left = names(keeper);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], wednesday);
  EXPECT_EQ(left[2], made.name);
  size_t markers = 0;
  for (const auto& e : fs::directory_iterator(folder))
    markers += e.path().filename().string().find(".in-use-") != std::string::npos;
  EXPECT_EQ(markers, 0u);

  // Leftovers of a crash and foreign files are neither listed nor pruned.
  for (const char* stray : {"20261214-000000-1.EDB.partial", "notes.EDB", "20261399-000000-1.EDB"})
    std::ofstream(folder / stray) << "x";
  now_ += 40 * 86400;
  ASSERT_TRUE(keeper.take(table_, &made, &why)) << why;
  for (const char* stray : {"20261214-000000-1.EDB.partial", "notes.EDB", "20261399-000000-1.EDB"})
    EXPECT_TRUE(fs::exists(folder / stray)) << stray;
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

// A backup the policy no longer keeps, put back: the backup of what it replaces prunes the old
// ones, but not the one being put back.
TEST_F(BackupsTest, RestoringABackupThePolicyWouldDropKeepsIt) {
  Backups b(storage::native_file_system(), native(dir_), clock_);
  Backup made;
  std::string why;
  for (int i = 0; i < 3; ++i) {
    now_ = kNoon - 5 * 86400 + i * 3600;  // three on one day, five days ago
    ASSERT_TRUE(b.take(table_, &made, &why)) << why;
  }
  const std::vector<Backup> three = b.list(table_path_);
  ASSERT_EQ(three.size(), 3u);
  ASSERT_EQ(table_.add(tool("二"), AddMode::as_stored), AddResult::added);
  now_ = kNoon;
  ASSERT_EQ(b.restore(table_, three[1], &why), Backups::Restored::restored) << why;
  EXPECT_EQ(bytes_of(table_path_), bytes_of(three[1].table_file));
  const std::vector<Backup> kept = b.list(table_path_);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].name, three[0].name);  // the first of its day
  EXPECT_EQ(kept[1].name, three[1].name);  // being put back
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

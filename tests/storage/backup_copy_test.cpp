// A table's files copied out while other programs hold its records or write it, and put back
// from such a copy: what either waits for, what stops it, and that a restore that cannot be
// made writes nothing. In memory, with another Database on the same files as the other
// program (the memory file system keeps locks between opens as the system does).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "crash_file.h"
#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/commit/journal.h"
#include "storage/create.h"
#include "storage/error.h"
#include "storage/file_wrapper.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/testing/fault_file.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::pattern;
using Files = std::map<std::string, std::string>;

constexpr char kTable[] = "/t.edb";
constexpr char kSide[] = "/t.edt";
constexpr char kCopy[] = "/b.edb";
constexpr char kCopySide[] = "/b.edt";
constexpr int kName = 1, kIcon = 5, kIcon48 = 8;
constexpr int64_t kDataStart = kDescriptorsOffset + 8 * kDescriptorSize;
constexpr int64_t kWholeFile = 0x7fffffff;  // as the engine takes the whole of a file

Files files_of(const MemoryFileSystem& fs) {
  Files out;
  for (const auto& [name, data] : fs.files) out[name] = *data;
  return out;
}

void put_files(const Files& files, MemoryFileSystem* fs) {
  fs->files.clear();
  for (const auto& [name, bytes] : files) fs->add(name, bytes);
}

// A file system that counts the syncs made through it and calls `slept` after each sleep, so
// a test can let another program act while a lock is waited for.
class WatchedFileSystem final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int file_syncs = 0, folder_syncs = 0;
  std::function<void()> slept;

  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<File>* out) override {
    return wrap(inner().create(path, out), out);
  }
  int sync_folder(const std::string& path) override {
    ++folder_syncs;
    return inner().sync_folder(path);
  }
  void sleep_ms(int ms) override {
    inner().sleep_ms(ms);
    if (slept) slept();
  }

 private:
  class Counted final : public FileWrapper {
   public:
    Counted(std::unique_ptr<File> f, WatchedFileSystem& fs) : FileWrapper(std::move(f)), fs_(fs) {}
    int sync() override {
      ++fs_.file_syncs;
      return inner().sync();
    }

   private:
    WatchedFileSystem& fs_;
  };
  int wrap(int rc, std::unique_ptr<File>* out) {
    if (rc == 0) *out = std::make_unique<Counted>(std::move(*out), *this);
    return rc;
  }
};

class BackupCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(disk_, kTable, 12, false));
    ASSERT_TRUE(db_.open_table(kTable, kPassword)) << db_.error();
  }
  // The copy is the table as it stands, and sound.
  void expect_copy_of_table() {
    EXPECT_EQ(disk_.bytes(kCopy), disk_.bytes(kTable));
    EXPECT_EQ(disk_.bytes(kCopySide), disk_.bytes(kSide));
    const auto found = check_table(disk_, kCopy, kPassword);
    EXPECT_TRUE(found.empty()) << found.front();
  }
  void drop_copy() {
    disk_.remove(kCopy);
    disk_.remove(kCopySide);
  }

  MemoryFileSystem disk_;
  WatchedFileSystem watched_{disk_};
  Database db_{watched_};
};

// The host editing one tool holds its record; a reader holds the one it reads. Neither stops
// the copy, nor makes it wait: it takes no record lock.
TEST_F(BackupCopyTest, RecordsOtherProgramsHoldNeitherStopTheCopyNorMakeItWait) {
  std::unique_ptr<File> host;
  ASSERT_EQ(disk_.open(kTable, OpenMode::read_write, ShareMode::deny_none, &host), 0);
  // Every record at once, as many holders of one record each would.
  ASSERT_EQ(host->lock(kDataStart, kWholeFile - kDataStart), 0);
  std::unique_ptr<File> side_reader;
  ASSERT_EQ(disk_.open(kSide, OpenMode::read_only, ShareMode::deny_none, &side_reader), 0);
  const uint32_t start = disk_.tick_count();
  ASSERT_TRUE(db_.copy_table_files(kCopy, kCopySide)) << db_.error();
  EXPECT_EQ(disk_.tick_count(), start) << "the copy waited";
  expect_copy_of_table();
  // And the user's change of another record goes on while the host holds its own.
  ASSERT_EQ(host->unlock(kDataStart, kWholeFile - kDataStart), 0);
  ASSERT_EQ(host->lock(kDataStart, 1), 0);
  ASSERT_TRUE(db_.go_to_record(4) && db_.write_field(kName, Value::text("ours"))) << db_.error();
}

// A writer that changes the table's extent holds the header (an append) or the side file's
// header (a value that takes blocks) until it commits: the copy waits for it, then copies the
// table with its change whole.
TEST_F(BackupCopyTest, AWriterHoldingWhatACopyNeedsIsWaitedForThenCopiedWhole) {
  struct Case {
    const char* what;
    std::function<bool(Database&)> change;
    int records;
  } cases[] = {
      {"an append",
       [](Database& d) {
         return d.append_record() && d.write_field(kName, Value::text("appended"));
       },
       13},
      {"a value that takes blocks",
       [](Database& d) {
         return d.go_to_record(3) && d.write_field(kIcon, Value::bytes(pattern(9000, 5)));
       },
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database writer(disk_);
    ASSERT_TRUE(writer.open_table(kTable, kPassword));
    ASSERT_TRUE(writer.begin_change());
    ASSERT_TRUE(c.change(writer)) << writer.error();
    const uint32_t start = disk_.tick_count();
    bool committed = false;
    watched_.slept = [&] {
      if (!committed && disk_.tick_count() - start >= 500) {
        committed = true;
        EXPECT_TRUE(writer.commit_change()) << writer.error();
      }
    };
    ASSERT_TRUE(db_.copy_table_files(kCopy, kCopySide)) << db_.error();
    watched_.slept = nullptr;
    EXPECT_TRUE(committed);
    EXPECT_GE(disk_.tick_count() - start, 500u);
    expect_copy_of_table();
    Database copy(disk_);
    ASSERT_TRUE(copy.open_table(kCopy, kPassword));
    EXPECT_EQ(copy.record_count(), c.records);
    drop_copy();
  }
}

// A writer that never lets go: after the wait the copy fails as a table in use (-13), having
// made nothing.
TEST_F(BackupCopyTest, AWriterThatKeepsTheHeaderMakesTheTableBusy) {
  Database writer(disk_);
  ASSERT_TRUE(writer.open_table(kTable, kPassword));
  ASSERT_TRUE(writer.begin_change());
  ASSERT_TRUE(writer.append_record());
  const uint32_t start = disk_.tick_count();
  EXPECT_FALSE(db_.copy_table_files(kCopy, kCopySide));
  EXPECT_EQ(db_.error(), kLockViolation);
  EXPECT_TRUE(is_lock_conflict(db_.error()));
  EXPECT_GE(disk_.tick_count() - start, 2000u);  // as a change of ours waits for another
  EXPECT_LT(disk_.tick_count() - start, 3000u);
  EXPECT_EQ(disk_.files.count(kCopy), 0u);
  writer.abandon_change();
}

// A change in place (a name written, holding its record only) that commits while the files
// are read shows in the second read: that copy fails as busy, the next one is whole.
TEST_F(BackupCopyTest, AChangeCommittedWhileCopyingFailsThatCopyAsBusy) {
  FaultFileSystem faults(disk_);
  Database db(faults);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  Database host(disk_);
  ASSERT_TRUE(host.open_table(kTable, kPassword));
  ASSERT_TRUE(host.go_to_record(7));
  int reads = 0;
  faults.before_call = [&](FaultFileSystem::Kind kind, int64_t, int64_t) {
    // The table file is read first, then the side file: the host writes in between.
    if (kind == FaultFileSystem::kRead && ++reads == 2) {
      EXPECT_TRUE(host.write_field(kName, Value::text("renamed meanwhile"))) << host.error();
    }
  };
  EXPECT_FALSE(db.copy_table_files(kCopy, kCopySide));
  EXPECT_EQ(db.error(), kLockViolation);
  faults.before_call = nullptr;
  drop_copy();
  ASSERT_TRUE(db.copy_table_files(kCopy, kCopySide)) << db.error();
  expect_copy_of_table();
}

// The copy's bytes are made durable once a file, and no folder: the caller names the files and
// makes the folder durable once.
TEST_F(BackupCopyTest, EachCopiedFileIsSyncedOnceAndNoFolder) {
  watched_.file_syncs = watched_.folder_syncs = 0;
  ASSERT_TRUE(db_.copy_table_files(kCopy, kCopySide)) << db_.error();
  EXPECT_EQ(watched_.file_syncs, 2);
  EXPECT_EQ(watched_.folder_syncs, 0);
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(disk_, kTable, 12, true));
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.copy_table_files(kCopy, kCopySide)) << db.error();
  }

  // The table changed since the copy by `change`, then put back.
  void change_then_restore(const std::function<bool(Database&)>& change) {
    {
      Database db(disk_);
      ASSERT_TRUE(db.open_table(kTable, kPassword));
      ASSERT_TRUE(change(db)) << db.error();
    }
    ASSERT_NE(disk_.bytes(kTable) + disk_.bytes(kSide),
              disk_.bytes(kCopy) + disk_.bytes(kCopySide));
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    bool asked = false;
    ASSERT_TRUE(db.replace_table_files(kCopy, kCopySide, [&] { return asked = true; }))
        << db.error();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(db.has_current_table());
    EXPECT_EQ(disk_.bytes(kTable), disk_.bytes(kCopy));
    EXPECT_EQ(disk_.bytes(kSide), disk_.bytes(kCopySide));
    EXPECT_EQ(disk_.files.count(journal_file_path(kTable)), 0u);
    CheckOptions created;
    created.as_created = true;
    const auto found = check_table(disk_, kTable, kPassword, created);
    EXPECT_TRUE(found.empty()) << found.front();
  }

  MemoryFileSystem disk_;
};

TEST_F(RestoreTest, PutsTheCopyBackAfterChangesOfEveryKind) {
  const std::pair<const char*, std::function<bool(Database&)>> cases[] = {
      {"a name",
       [](Database& d) {
         return d.go_to_record(3) && d.write_field(kName, Value::text("renamed"));
       }},
      {"a longer value",
       [](Database& d) {
         return d.go_to_record(2) && d.write_field(kIcon, Value::bytes(pattern(20000, 3)));
       }},
      {"values emptied, the side file cut",
       [](Database& d) {
         bool ok = true;
         for (int r = 1; r <= 12 && ok; ++r) {
           ok = d.go_to_record(r) && d.write_field(kIcon, Value::bytes("")) &&
                d.write_field(kIcon48, Value::bytes(""));
         }
         return ok;
       }},
      {"appends",
       [](Database& d) {
         return d.append_record() && d.append_record() &&
                d.write_field(kIcon, Value::bytes(pattern(3000, 9)));
       }},
      {"a pack", [](Database& d) { return d.pack_table(); }},
      {"every kind at once",
       [](Database& d) {
         return d.go_to_record(5) && d.mark_deleted() && d.pack_table() && d.go_to_record(1) &&
                d.write_field(kIcon48, Value::bytes(pattern(7000, 4))) && d.append_record() &&
                d.write_field(kName, Value::text("new"));
       }},
  };
  const Files start = files_of(disk_);
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    put_files(start, &disk_);
    ASSERT_NO_FATAL_FAILURE(change_then_restore(change));
  }
}

// The copy is read whole and the journal made before the caller's step; a step that fails
// stops it with nothing written and no journal left.
TEST_F(RestoreTest, AStepBeforeWritingThatFailsStopsItWithNothingWritten) {
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(2) && db.write_field(kName, Value::text("renamed")));
  const Files before = files_of(disk_);
  bool journal_there = false;
  EXPECT_FALSE(db.replace_table_files(kCopy, kCopySide, [&] {
    journal_there = disk_.files.count(journal_file_path(kTable)) > 0;
    return false;
  }));
  EXPECT_TRUE(journal_there);
  EXPECT_TRUE(db.has_current_table());
  EXPECT_EQ(files_of(disk_), before);
}

// Another program holding a record: the restore needs the whole table, waits as a change of
// ours waits, then fails as busy before reading or writing anything; its step never runs.
TEST_F(RestoreTest, AHeldRecordMakesItBusyBeforeItsStep) {
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  ASSERT_TRUE(db.go_to_record(2) && db.write_field(kName, Value::text("renamed")));
  std::unique_ptr<File> host;
  ASSERT_EQ(disk_.open(kTable, OpenMode::read_write, ShareMode::deny_none, &host), 0);
  ASSERT_EQ(host->lock(kDataStart, 1), 0);
  const Files before = files_of(disk_);
  bool asked = false;
  EXPECT_FALSE(db.replace_table_files(kCopy, kCopySide, [&] { return asked = true; }));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_FALSE(asked);
  EXPECT_EQ(files_of(disk_), before);
}

// A copy that is not this table's (another password) or not a table at all is refused before
// the step, with nothing written.
TEST_F(RestoreTest, ACopyOfAnotherTableIsRefusedBeforeItsStep) {
  std::string error;
  ASSERT_TRUE(create_table("/p.edb", testing::tool_fields(), "another password", &error, disk_))
      << error;
  disk_.add("/junk.edb", std::string(4000, 'j'));
  disk_.add("/junk.edt", std::string(4000, 'j'));
  Database db(disk_);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  const Files before = files_of(disk_);
  bool asked = false;
  EXPECT_FALSE(db.replace_table_files("/p.edb", "/p.edt", [&] { return asked = true; }));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_FALSE(db.replace_table_files("/junk.edb", "/junk.edt", [&] { return asked = true; }));
  EXPECT_EQ(db.error(), kNotDatabase);
  EXPECT_FALSE(asked);
  EXPECT_EQ(files_of(disk_), before);
}

// A write of the restore that fails, at every write in turn: what it wrote goes back at once,
// and the table is as it was, byte for byte.
TEST_F(RestoreTest, AFailedWriteAtAnyPointPutsTheTableBack) {
  Files start;
  {
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.go_to_record(1) && db.mark_deleted() && db.pack_table());
    ASSERT_TRUE(db.go_to_record(3) && db.write_field(kIcon, Value::bytes(pattern(12000, 8))));
    ASSERT_TRUE(db.append_record());
    start = files_of(disk_);
  }
  int failed = 0;
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    put_files(start, &disk_);
    FaultFileSystem faults(disk_);
    Database db(faults);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    faults.arm(k, FaultFileSystem::kWrite | FaultFileSystem::kTruncate);
    const bool ok = db.replace_table_files(kCopy, kCopySide);
    if (!faults.fired()) {
      ASSERT_TRUE(ok) << db.error();
      break;
    }
    ++failed;
    EXPECT_FALSE(ok);
    EXPECT_EQ(files_of(disk_), start);
  }
  EXPECT_GT(failed, 5);
}

// Another program that opens the table at any moment of a restore, before our next open has
// finished it, finds a sound table: at worst blocks or records no one counts yet, and, where a
// tool moved, its id twice for that moment.
TEST_F(RestoreTest, AnotherProgramFindsASoundTableAtEveryMomentOfIt) {
  {
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.go_to_record(4) && db.mark_deleted() && db.pack_table());
    ASSERT_TRUE(db.go_to_record(2) && db.write_field(kIcon, Value::bytes(pattern(15000, 2))));
    ASSERT_TRUE(db.go_to_record(6) && db.write_field(kIcon48, Value::bytes("")));
    ASSERT_TRUE(db.append_record() && db.write_field(kIcon, Value::bytes(pattern(2500, 6))));
  }
  const Files start = files_of(disk_);
  int64_t writes = 0;
  {
    testing::CrashFileSystem counting(disk_, 0, start);
    Database db(counting);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.replace_table_files(kCopy, kCopySide)) << db.error();
    writes = counting.writes();
  }
  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("the machine stops before write " + std::to_string(k));
    put_files(start, &disk_);
    {
      testing::CrashFileSystem crashing(disk_, k, start);
      Database db(crashing);
      ASSERT_TRUE(db.open_table(kTable, kPassword));
      (void)db.replace_table_files(kCopy, kCopySide);
    }
    testing::JournalBlind blind(disk_);
    for (const std::string& p : check_table(blind, kTable, kPassword)) {
      const bool allowed = p.find("(leaked)") != std::string::npos ||
                           p.find("but record_count") != std::string::npos ||
                           p.find("'s id too") != std::string::npos;
      EXPECT_TRUE(allowed) << p;
    }
  }
}

// Differences scattered over many records, more than a replace keeps apart: neighbouring runs
// are joined (writing bytes that are the same already), the journal stays small in count, and
// a crash anywhere is still finished by the next open.
TEST_F(RestoreTest, ScatteredDifferencesAreJoinedAndStillFinishedAfterACrash) {
  disk_.files.clear();
  ASSERT_NO_FATAL_FAILURE(testing::make_tools_directly(disk_, kTable, 1200, 700));
  {
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.copy_table_files(kCopy, kCopySide));
  }
  // Another program renamed every other tool, byte by byte: 600 places apart.
  {
    std::unique_ptr<File> raw;
    ASSERT_EQ(disk_.open(kTable, OpenMode::read_write, ShareMode::deny_none, &raw), 0);
    EncipheredFile f(std::move(raw), kPassword, kCipherStart);
    const int64_t record_size = (f.length() - kDataStart) / 1200;
    for (int r = 0; r < 1200; r += 2) {
      const std::string name = "n" + std::to_string(r);
      ASSERT_EQ(f.write_at(kDataStart + r * record_size + 4, name.data(), name.size()),
                static_cast<int64_t>(name.size()));
    }
  }
  const Files start = files_of(disk_);
  int64_t writes = 0;
  Journal journal;
  {
    testing::CrashFileSystem counting(disk_, 0, start);
    Database db(counting);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.replace_table_files(kCopy, kCopySide, [&] {
      std::unique_ptr<File> f;
      JournalState state;
      std::string why;
      return disk_.open(journal_file_path(kTable), OpenMode::read_only, ShareMode::deny_none, &f) ==
                 0 &&
             read_journal(*f, &journal, &state, &why) == 0 && state == JournalState::complete;
    })) << db.error();
    writes = counting.writes();
  }
  EXPECT_EQ(disk_.bytes(kTable), disk_.bytes(kCopy));
  // 600 places, joined: no more than a phase keeps apart.
  EXPECT_LE(journal.steps, 512u);
  EXPECT_GE(journal.steps, 2u);
  const Files end = files_of(disk_);
  for (int64_t k = 1; k <= writes; k += 3) {
    SCOPED_TRACE("the machine stops before write " + std::to_string(k));
    put_files(start, &disk_);
    {
      testing::CrashFileSystem crashing(disk_, k, start);
      Database db(crashing);
      ASSERT_TRUE(db.open_table(kTable, kPassword));
      (void)db.replace_table_files(kCopy, kCopySide);
    }
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    db.close_table();
    const Files now = files_of(disk_);
    EXPECT_TRUE(now == start || now == end) << "neither before nor after";
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace storage

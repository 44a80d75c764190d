// The machine stopping at every moment of each change: before each of its writes and
// truncations in turn, nothing more reaches the disk and nothing is undone. The next open
// finishes the change, so the table holds every byte as the whole change leaves it (or as it
// was before, when none of the change reached it), and passes the integrity check.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "crash_file.h"
#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/recovery.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::CrashFileSystem;
using testing::kPassword;
using testing::pattern;

constexpr char kTable[] = "/t.edb";
constexpr int kName = 1, kNote = 4, kIcon = 5, kIcon48 = 8;
constexpr int64_t kDataStart = kDescriptorsOffset + 8 * kDescriptorSize;

using testing::Files;
using testing::files_of;
using testing::put_files;

std::string journal() {
  return journal_file_path(kTable);
}

// Another program that knows nothing of journals writes plain bytes into a file.
void host_write(FileSystem& fs, const std::string& path, int64_t pos, const std::string& plain) {
  std::unique_ptr<File> raw;
  ASSERT_EQ(fs.open(path, OpenMode::read_write, ShareMode::deny_none, &raw), 0);
  EncipheredFile f(std::move(raw), kPassword, kCipherStart);
  ASSERT_EQ(f.write_at(pos, plain.data(), plain.size()), static_cast<int64_t>(plain.size()));
}

class CrashTest : public ::testing::Test {
 protected:
  // testing::make_sample_tools, in memory.
  void build(int records, bool marks, int32_t name_size = 260) {
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(base_, kTable, records, marks, name_size));
    before_ = files_of(base_);
  }

  // Runs `op` on `disk` with the machine stopping before the k-th write (0: never); returns
  // how many writes it asked for, and in *lost the disks a lost cache may leave then.
  int64_t run(MemoryFileSystem& disk, const std::function<bool(Database&)>& op, int64_t k,
              std::vector<Files>* lost = nullptr) {
    CrashFileSystem crashing(disk, k, files_of(disk));
    {
      Database db(crashing);
      EXPECT_TRUE(db.open_table(kTable, kPassword)) << db.error();
      bool ok = op(db);
      if (k == 0) {
        EXPECT_TRUE(ok) << db.error();
      }
    }
    if (lost) {
      const Files now = files_of(disk);
      const unsigned choices = 1u << (crashing.paths_seen(now) + 1);
      for (unsigned c = 0; c < choices; ++c) lost->push_back(crashing.after_cache_loss(now, c));
    }
    return crashing.writes();
  }

  // The files the next open leaves: it finishes the cut-off change.
  void reopen(MemoryFileSystem& disk) {
    Database db(disk);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
  }

  void expect_sound(MemoryFileSystem& disk, const Files& after) {
    EXPECT_FALSE(disk.files.count(journal())) << "the journal is gone";
    Files got = files_of(disk);
    EXPECT_TRUE(got == before_ || got == after) << "neither before nor after the change";
    CheckOptions created;
    created.as_created = true;
    auto problems = check_table(disk, kTable, kPassword, created);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }

  // Every crash point of `op`; returns the files the change leaves when whole.
  Files every_crash(const std::function<bool(Database&)>& op) {
    MemoryFileSystem whole;
    put_files(before_, &whole);
    const int64_t writes = run(whole, op, 0);
    const Files after = files_of(whole);
    EXPECT_NE(after, before_);
    int tried = 0, sound = 0;
    for (int64_t k = 1; k <= writes + 1; ++k) {
      MemoryFileSystem disk;
      put_files(before_, &disk);
      std::vector<Files> lost;
      run(disk, op, k <= writes ? k : 0, &lost);
      lost.insert(lost.begin(), files_of(disk));
      for (size_t c = 0; c < lost.size(); ++c) {
        // The whole change with every write kept is no crash.
        if (k > writes && c == 0) continue;
        SCOPED_TRACE("the machine stops before write " + std::to_string(k) +
                     (c == 0 ? "" : ", cache lost, choice " + std::to_string(c - 1)));
        put_files(lost[c], &disk);
        // None of the change on the tables' files: nothing to finish.
        bool none = true;
        for (const auto& [path, bytes] : before_)
          none = none && lost[c].count(path) && lost[c].at(path) == bytes;
        ++tried;
        reopen(disk);
        expect_sound(disk, after);
        EXPECT_EQ(files_of(disk), none ? before_ : after)
            << (none ? "none of the change reached the table, yet it changed"
                     : "the change is not finished");
        if (HasFailure()) return after;
        ++sound;
      }
    }
    std::printf(
        "crash points: %lld writes, %d disks they may leave, sound after the next "
        "open: %d\n",
        static_cast<long long>(writes), tried, sound);
    return after;
  }

  // Every crash point of `op`, then the machine stopping again at every write of the next
  // open's recovery; the open after that finishes it. Returns the files the change leaves
  // when whole.
  Files every_crash_then_every_recovery_crash(const std::function<bool(Database&)>& op) {
    MemoryFileSystem whole;
    put_files(before_, &whole);
    const int64_t writes = run(whole, op, 0);
    const Files after = files_of(whole);
    int tried = 0;
    for (int64_t k = 1; k <= writes; ++k) {
      MemoryFileSystem cut;
      put_files(before_, &cut);
      run(cut, op, k);
      const Files crashed = files_of(cut);
      for (int64_t j = 1;; ++j) {
        SCOPED_TRACE("the machine stops before write " + std::to_string(k) +
                     ", then before write " + std::to_string(j) + " of the next open");
        MemoryFileSystem disk;
        put_files(crashed, &disk);
        bool stopped;
        {
          CrashFileSystem crashing(disk, j);
          Database db(crashing);
          db.open_table(kTable, kPassword);
          stopped = crashing.stopped();
        }
        if (!stopped) break;
        ++tried;
        reopen(disk);
        expect_sound(disk, after);
        EXPECT_EQ(files_of(disk), after) << "the change is not finished";
        if (HasFailure()) return after;
      }
    }
    std::printf(
        "%lld crash points, each then stopped at every write of the next open: %d, all "
        "sound\n",
        static_cast<long long>(writes), tried);
    return after;
  }

  MemoryFileSystem base_;
  Files before_;
};

const auto kWriteLongByteString = [](Database& db) {
  return db.go_to_record(1) && db.write_field(kIcon, Value::bytes(pattern(4200, 7)));
};

TEST_F(CrashTest, WritingALongByteStringOverAChainWithFreeBlocks) {
  build(6, false);
  every_crash(kWriteLongByteString);
}

// A value of a megabyte and more writes its blocks past the side file's end straight to it,
// made durable before its journal: a crash before the change reached the table leaves only
// them, past the counted blocks where no one reads them (the table otherwise as it was); every
// other crash is finished.
TEST_F(CrashTest, ALargeValueWritesItsBlocksPastTheEndBeforeItsJournal) {
  build(6, false);
  const auto op = [](Database& db) {
    return db.go_to_record(2) && db.write_field(kIcon, Value::bytes(pattern(3 << 19, 5)));
  };
  MemoryFileSystem whole;
  put_files(before_, &whole);
  const int64_t writes = run(whole, op, 0);
  const Files after = files_of(whole);
  int left_before = 0, finished = 0;
  for (int64_t k = 1; k <= writes; ++k) {
    MemoryFileSystem disk;
    put_files(before_, &disk);
    std::vector<Files> lost;
    run(disk, op, k, &lost);
    lost.insert(lost.begin(), files_of(disk));
    for (size_t c = 0; c < lost.size(); ++c) {
      SCOPED_TRACE("the machine stops before write " + std::to_string(k) +
                   (c == 0 ? "" : ", cache lost, choice " + std::to_string(c - 1)));
      put_files(lost[c], &disk);
      reopen(disk);
      const Files got = files_of(disk);
      EXPECT_FALSE(got.count(journal())) << "the journal is gone";
      CheckOptions created;
      created.as_created = true;
      auto problems = check_table(disk, kTable, kPassword, created);
      if (got == after) {
        ++finished;
        for (const auto& p : problems) ADD_FAILURE() << p;
      } else {
        ++left_before;
        // What `edb repair` cuts off; nothing else is wrong.
        for (const auto& p : problems) {
          if (p.find("past block_count") == std::string::npos) ADD_FAILURE() << p;
        }
        for (const auto& [path, bytes] : before_) {
          ASSERT_TRUE(got.count(path)) << path;
          const std::string& now = got.at(path);
          // The side file: as it was, then at most the value's blocks.
          EXPECT_EQ(now.substr(0, bytes.size()), bytes) << path << " changed";
          if (now.size() != bytes.size()) {
            EXPECT_EQ(path.back(), 't') << path << " grew";
          }
        }
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(left_before, 0);
  EXPECT_GT(finished, 0);
}

TEST_F(CrashTest, EmptyingAByteStringThatTrimsTheSideFile) {
  build(6, false);
  every_crash(
      [](Database& db) { return db.go_to_record(5) && db.write_field(kIcon, Value::bytes("")); });
}

TEST_F(CrashTest, WritingATextAndAMemo) {
  build(6, false);
  every_crash([](Database& db) {
    return db.go_to_record(3) && db.write_field(kName, Value::text(std::string(200, 'w')));
  });
  every_crash([](Database& db) {
    return db.go_to_record(2) && db.write_field(kNote, Value::text(std::string(700, 'm')));
  });
}

TEST_F(CrashTest, AppendingAndMarking) {
  build(6, false);
  every_crash([](Database& db) { return db.append_record(); });
  every_crash([](Database& db) { return db.go_to_record(4) && db.mark_deleted(); });
}

// Records of 20,804 bytes are packed seven to a batch: 30 of them in five batches, with
// removals in four.
TEST_F(CrashTest, PackingInSeveralBatches) {
  build(30, true, 20000);
  every_crash([](Database& db) { return db.pack_table(); });
}

// A user's action made of several operations in one change is whole or absent after a crash:
// an added tool with every field, both records of a move, a delete with its pack, a save, a
// tool's import.
TEST_F(CrashTest, ActionsOfSeveralOperationsInOneChange) {
  build(6, false);
  const auto in_one_change = [](const std::function<bool(Database&)>& action) {
    return [action](Database& db) {
      if (!db.begin_change()) return false;
      if (!action(db)) {
        db.abandon_change();
        return false;
      }
      return db.commit_change();
    };
  };
  const std::function<bool(Database&)> actions[] = {
      [](Database& db) {
        return db.append_record() && db.write_field(kName, Value::text("added")) &&
               db.write_field(kNote, Value::text(std::string(600, 'n'))) &&
               db.write_field(kIcon, Value::bytes(pattern(1300, 5))) &&
               db.write_field(kIcon48, Value::bytes(pattern(2500, 6)));
      },
      [](Database& db) {
        if (!db.go_to_record(2)) return false;
        const Value name2 = db.read_field(kName), icon2 = db.read_field(kIcon);
        if (db.error() != 0 || !db.go_to_record(5)) return false;
        const Value name5 = db.read_field(kName), icon5 = db.read_field(kIcon);
        return db.error() == 0 && db.write_field(kName, name2) && db.write_field(kIcon, icon2) &&
               db.go_to_record(2) && db.write_field(kName, name5) && db.write_field(kIcon, icon5);
      },
      [](Database& db) { return db.go_to_record(3) && db.mark_deleted() && db.pack_table(); },
      // A save: every field of a tool, its chains longer, shorter and emptied.
      [](Database& db) {
        return db.go_to_record(4) && db.write_field(kName, Value::text("saved")) &&
               db.write_field(kNote, Value::text(std::string(900, 's'))) &&
               db.write_field(kIcon, Value::bytes(pattern(2600, 8))) &&
               db.write_field(kIcon48, Value::bytes(""));
      },
      // A tool's import: the table looked through for it, then the tool added.
      [](Database& db) {
        const int count = db.record_count();
        for (int r = 1; r <= count; ++r) {
          if (!db.go_to_record(r)) return false;
          if (db.read_field(kName).data == "imported" || db.error() != 0) return false;
        }
        return db.append_record() && db.write_field(kName, Value::text("imported")) &&
               db.write_field(kIcon, Value::bytes(pattern(1800, 9)));
      },
  };
  for (const auto& action : actions) every_crash(in_one_change(action));
}

// The same on the system's own files (on Windows: its handles, sharing and removal).
TEST_F(CrashTest, OnTheSystemsOwnFiles) {
  testing::TempDir dir;
  std::string error;
  const std::string table = dir.file("t.edb");
  ASSERT_TRUE(create_table(table, testing::tool_fields(), kPassword, &error)) << error;
  {
    Database db;
    ASSERT_TRUE(db.open_table(table, kPassword));
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(db.append_record());
      ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(1300, i))));
    }
  }
  const auto read_dir = [&] {
    return Files{{"t.edb", testing::read_file(table)},
                 {"t.edt", testing::read_file(dir.file("t.edt"))}};
  };
  const Files start = read_dir();
  const auto change = [&](int64_t k) {
    testing::write_file(table, start.at("t.edb"));
    testing::write_file(dir.file("t.edt"), start.at("t.edt"));
    CrashFileSystem crashing(native_file_system(), k);
    Database db(crashing);
    EXPECT_TRUE(db.open_table(table, kPassword));
    kWriteLongByteString(db);
    return crashing.writes();
  };
  const int64_t writes = change(0);
  const Files whole = read_dir();
  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("the machine stops before write " + std::to_string(k));
    change(k);
    Database db;
    ASSERT_TRUE(db.open_table(table, kPassword)) << db.error();
    db.close_table();
    EXPECT_TRUE(read_dir() == start || read_dir() == whole);
    EXPECT_EQ(native_file_system().exists(journal_file_path(table)), 0);
    if (HasFailure()) return;
  }
  EXPECT_GT(writes, 3);
}

// The machine stops again while the next open finishes the change, at every point of it; the
// open after that finishes it.
TEST_F(CrashTest, StoppingWhileTheNextOpenFinishesTheChange) {
  build(6, false);
  MemoryFileSystem whole;
  put_files(before_, &whole);
  const int64_t writes = run(whole, kWriteLongByteString, 0);
  const Files after = files_of(whole);
  // Stopped where finishing it takes the most writes.
  Files crashed;
  int64_t most = 0;
  for (int64_t k = 1; k <= writes; ++k) {
    MemoryFileSystem cut;
    put_files(before_, &cut);
    run(cut, kWriteLongByteString, k);
    const Files at_k = files_of(cut);
    CrashFileSystem counting(cut, 0);
    Database db(counting);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    if (counting.writes() > most) {
      most = counting.writes();
      crashed = at_k;
    }
  }
  int64_t recovery_writes = 0;
  for (int64_t j = 1;; ++j) {
    SCOPED_TRACE("the next open stops before write " + std::to_string(j));
    MemoryFileSystem disk;
    put_files(crashed, &disk);
    {
      CrashFileSystem crashing(disk, j);
      Database db(crashing);
      db.open_table(kTable, kPassword);
      if (!crashing.stopped()) {
        recovery_writes = crashing.writes();
        break;
      }
    }
    reopen(disk);
    expect_sound(disk, after);
    EXPECT_EQ(files_of(disk), after);
    if (HasFailure()) return;
  }
  EXPECT_GT(recovery_writes, 1);
}

// The machine stops at every write of each kind of change, then again at every write of the
// next open's recovery: whatever that wrote is the change's own to the open after that, which
// finishes it.
TEST_F(CrashTest, StoppingWhileTheNextOpenFinishesEveryChange) {
  build(6, false);
  const std::function<bool(Database&)> changes[] = {
      kWriteLongByteString,
      [](Database& db) { return db.go_to_record(5) && db.write_field(kIcon, Value::bytes("")); },
      [](Database& db) {
        return db.go_to_record(2) && db.write_field(kNote, Value::text(std::string(700, 'm')));
      },
      [](Database& db) { return db.append_record(); },
      [](Database& db) { return db.go_to_record(4) && db.mark_deleted(); },
  };
  for (const auto& change : changes) {
    every_crash_then_every_recovery_crash(change);
    if (HasFailure()) return;
  }
  base_.files.clear();
  build(8, true);
  every_crash_then_every_recovery_crash([](Database& db) { return db.pack_table(); });
  if (HasFailure()) return;
  base_.files.clear();
  build(30, true, 20000);
  every_crash_then_every_recovery_crash([](Database& db) { return db.pack_table(); });
}

// A backup put back (Database::replace_table_files, which streams and holds no change in
// memory) after changes of every kind: the machine stops at every write of it, and then at
// every write of the next open's recovery; the next open finishes it, so the table is the
// backup byte for byte (or as it was, where none of it reached the table's files).
TEST_F(CrashTest, PuttingABackupBackAfterChangesOfEveryKind) {
  build(10, true);
  {
    Database db(base_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.copy_table_files("/b.edb", "/b.edt")) << db.error();
    ASSERT_TRUE(db.go_to_record(2) && db.mark_deleted() && db.pack_table());
    ASSERT_TRUE(db.go_to_record(1) && db.write_field(kIcon, Value::bytes(pattern(6000, 1))));
    ASSERT_TRUE(db.go_to_record(5) && db.write_field(kIcon48, Value::bytes("")));
    ASSERT_TRUE(db.go_to_record(3) && db.write_field(kName, Value::text("renamed")));
    ASSERT_TRUE(db.append_record() && db.write_field(kIcon, Value::bytes(pattern(1500, 2))));
  }
  before_ = files_of(base_);
  const auto restore = [](Database& db) { return db.replace_table_files("/b.edb", "/b.edt"); };
  const Files after = every_crash(restore);
  if (HasFailure()) return;
  EXPECT_EQ(after.at(kTable), after.at("/b.edb"));
  EXPECT_EQ(after.at("/t.edt"), after.at("/b.edt"));
  every_crash_then_every_recovery_crash(restore);
}

// A table that stays open meets the journal another program of ours left: while some byte
// of the table is held, that change may still be running and is left alone; once none is,
// the next change finishes it first and then makes its own.
TEST_F(CrashTest, AnOpenTablesNextChangeFinishesACutOffChangeFirst) {
  build(6, false);
  MemoryFileSystem whole;
  put_files(before_, &whole);
  const int64_t writes = run(whole, kWriteLongByteString, 0);
  MemoryFileSystem disk;
  put_files(before_, &disk);
  Database db(disk);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  run(disk, kWriteLongByteString, writes - 1);  // all but the change's last write
  ASSERT_TRUE(disk.files.count(journal()));
  const Files crashed = files_of(disk);
  const auto rename = [&] {
    return db.go_to_record(4) && db.write_field(kName, Value::text("mine"));
  };
  {
    // The first byte of record 1, as a change committing there holds it.
    std::unique_ptr<File> other;
    ASSERT_EQ(disk.open(kTable, OpenMode::read_write, ShareMode::deny_none, &other), 0);
    ASSERT_EQ(other->lock(kDataStart, 1), 0);
    EXPECT_FALSE(rename());
    EXPECT_TRUE(is_lock_conflict(db.error())) << db.error();
    EXPECT_EQ(files_of(disk), crashed);
  }
  ASSERT_TRUE(rename()) << db.error();
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_EQ(db.read_field(kIcon).data, pattern(4200, 7));  // finished
  db.close_table();
  MemoryFileSystem expected;
  put_files(before_, &expected);
  run(expected, kWriteLongByteString, 0);
  run(
      expected,
      [](Database& d) { return d.go_to_record(4) && d.write_field(kName, Value::text("mine")); },
      0);
  EXPECT_EQ(files_of(disk), files_of(expected));
}

// Another program changes the table between the crash and the next open. Recovery never
// undoes its work: where it did not touch the change's bytes, the change is finished and its
// bytes stay; when it wrote where the change did, nothing is written, the journal is set aside
// under a name that says so, the open goes on and says which record and field may hold a cut
// value.
TEST_F(CrashTest, RecoveryNeverUndoesAnotherProgramsWork) {
  build(6, false);
  const auto write_icon = [](Database& db) {
    return db.go_to_record(3) && db.write_field(kIcon, Value::bytes(pattern(2100, 9)));
  };
  MemoryFileSystem whole;
  put_files(before_, &whole);
  const int64_t writes = run(whole, write_icon, 0);
  const int64_t record_size = 4 + 4 * 260 + 4 * 4;
  const int64_t name5 = kDataStart + 4 * record_size + 4;

  // Elsewhere: record 5's name.
  MemoryFileSystem disk;
  put_files(before_, &disk);
  run(disk, write_icon, writes - 1);  // all but the last write of the change
  ASSERT_TRUE(disk.files.count(journal()));
  host_write(disk, kTable, name5, std::string("host", 5));
  {
    Database db(disk);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    ASSERT_TRUE(db.go_to_record(3));
    EXPECT_TRUE(db.read_field(kIcon).data == pattern(2100, 9));  // finished
    ASSERT_TRUE(db.go_to_record(5));
    EXPECT_EQ(db.read_field(kName).data, "host");  // kept
    EXPECT_TRUE(db.notices().empty());
  }
  EXPECT_FALSE(disk.files.count(journal()));

  // Into the change's own bytes: the other program writes record 3's icon too.
  put_files(before_, &disk);
  run(disk, write_icon, writes - 1);
  {
    testing::JournalBlind blind(disk);
    Database host(blind);
    OpenOptions direct;
    direct.rollback_journal = false;
    ASSERT_TRUE(host.open_table(kTable, kPassword, direct));
    ASSERT_TRUE(host.go_to_record(3));
    ASSERT_TRUE(host.write_field(kIcon, Value::bytes(pattern(600, 1))));
  }
  Database peek(disk);
  OpenOptions read_only;
  read_only.read_only = true;
  ASSERT_TRUE(peek.open_table(kTable, kPassword, read_only)) << peek.error();
  ASSERT_EQ(peek.notices().size(), 1u);  // read as it stands, with a warning
  peek.close_table();
  Files moved_on = files_of(disk);
  Database db(disk);
  ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
  ASSERT_TRUE(db.go_to_record(3));
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(600, 1));
  ASSERT_GE(db.notices().size(), 1u);
  const Notice& n = db.notices().back();
  EXPECT_EQ(n.kind, Notice::Kind::journal_set_aside);
  EXPECT_EQ(n.journal, set_aside_journal_path(kTable, 1));
  ASSERT_EQ(n.places.size(), 1u);
  EXPECT_EQ(n.places[0].record, 3);
  EXPECT_EQ(n.places[0].field, testing::tool_fields()[kIcon - 1].name);
  db.close_table();
  EXPECT_FALSE(disk.files.count(journal()));
  EXPECT_TRUE(disk.files.count(set_aside_journal_path(kTable, 1)));
  // Nothing of the tables was written.
  Files now = files_of(disk);
  now.erase(set_aside_journal_path(kTable, 1));
  moved_on.erase(journal());
  EXPECT_EQ(now, moved_on);
  for (const std::string& p : check_table(disk, kTable, kPassword)) {
    EXPECT_NE(p.find("leaked"), std::string::npos) << p;
  }
  RecoveryReport report;
  EXPECT_EQ(recover_table(disk, kTable, JournalAction::recover, &report), 0);
  EXPECT_EQ(report.rollback.journal, RollbackReport::Journal::none);
}

}  // namespace
}  // namespace storage

// Finding and judging the journal a crash left: whatever the case of the table's name or the
// length of its name, a wrong password, a crafted or damaged journal, a folder we cannot write
// and a medium we cannot write. No open is a dead end, and none writes what it should not.
#include "storage/recovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "crash_file.h"
#include "storage/check.h"
#include "storage/commit/journal.h"
#include "storage/filename.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::CrashFileSystem;
using testing::kPassword;
using testing::pattern;
using Files = std::map<std::string, std::string>;

constexpr char kTable[] = "/t.edb";
constexpr int kName = 1, kIcon = 5;

Files files_of(const MemoryFileSystem& fs) {
  Files out;
  for (const auto& [name, data] : fs.files) out[name] = *data;
  return out;
}

// A file system that refuses what a folder or a medium we cannot write refuses.
class Refusing final : public FileSystemWrapper {
 public:
  Refusing(FileSystem& inner, bool medium) : FileSystemWrapper(inner), medium_(medium) {}
  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    if (medium_ && mode == OpenMode::read_write) return kAccessDenied;
    return inner().open(path, mode, share, out);
  }
  int create(const std::string&, std::unique_ptr<File>*) override { return kAccessDenied; }
  int remove(const std::string&) override { return kAccessDenied; }
  int rename(const std::string&, const std::string&) override { return kAccessDenied; }

 private:
  bool medium_;
};

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(disk_, kTable, 6, false));
    start_ = files_of(disk_);
  }

  // Our change, the machine stopping before its write k; 0: the number of writes it makes.
  int64_t crash(const std::function<bool(Database&)>& op, int64_t k, const std::string& path) {
    CrashFileSystem crashing(disk_, k, files_of(disk_));
    Database db(crashing);
    EXPECT_TRUE(db.open_table(path, kPassword)) << db.error();
    op(db);
    return crashing.writes();
  }
  // Leaves the table part-way through a byte string that grows its chain.
  void cut_off_icon_write(const std::string& path = kTable) {
    const auto op = [](Database& db) {
      return db.go_to_record(1) && db.write_field(kIcon, Value::bytes(pattern(4200, 7)));
    };
    MemoryFileSystem whole;
    for (const auto& [name, bytes] : start_) whole.add(name, bytes);
    int64_t writes;
    {
      CrashFileSystem counting(whole, 0);
      Database db(counting);
      EXPECT_TRUE(db.open_table(path, kPassword));
      op(db);
      writes = counting.writes();
    }
    crash(op, writes - 1, path);
    ASSERT_TRUE(disk_.files.count(journal_file_path(path)));
  }

  MemoryFileSystem disk_;
  Files start_;
};

// A wrong password opens nothing and writes nothing, not even the rollback it would make.
TEST_F(RecoveryTest, AWrongPasswordWritesNothing) {
  cut_off_icon_write();
  const Files crashed = files_of(disk_);
  Database db(disk_);
  EXPECT_FALSE(db.open_table(kTable, "wrong"));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_EQ(files_of(disk_), crashed);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  db.close_table();
  EXPECT_EQ(files_of(disk_), start_);
}

// The journal is found whatever the case of the table's name, and beside a name so long
// that ".journal" would pass the longest name a folder takes.
TEST_F(RecoveryTest, TheJournalIsFoundWhateverTheTablesName) {
  cut_off_icon_write();
  // The table renamed in case since: "t.edb.journal" beside "T.EDB".
  disk_.files["/T.EDB"] = disk_.files[kTable];
  disk_.files["/T.EDT"] = disk_.files["/t.edt"];
  disk_.files.erase(kTable);
  disk_.files.erase("/t.edt");
  {
    Database db(disk_);
    ASSERT_TRUE(db.open_table("/T.EDB", kPassword)) << db.error();
  }
  EXPECT_FALSE(disk_.files.count("/t.edb.journal"));
  EXPECT_EQ(disk_.bytes("/T.EDB"), start_.at(kTable));

  const std::string long_name = "/" + std::string(250, 'n') + ".edb";
  disk_.files.clear();
  ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(disk_, long_name, 6, false));
  start_ = files_of(disk_);
  const std::string journal = journal_file_path(long_name);
  EXPECT_LE(journal.size() - 1, kMaxNameBytes);
  EXPECT_NE(journal, journal_file_path("/" + std::string(250, 'n') + ".edc"));
  cut_off_icon_write(long_name);
  OpenOptions read_only;
  read_only.read_only = true;
  Database db(disk_);
  ASSERT_TRUE(db.open_table(long_name, kPassword, read_only)) << db.error();
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(1300, 0));  // as before the change
  db.close_table();
  ASSERT_TRUE(db.open_table(long_name, kPassword)) << db.error();
  db.close_table();
  EXPECT_EQ(files_of(disk_), start_);
}

// A journal that is damaged, of another version, or names lengths no change can have is set
// aside, reported and never obeyed: the table stays byte for byte, and changes go on.
TEST_F(RecoveryTest, ACraftedJournalIsSetAsideNeverObeyed) {
  const auto journal_with = [&](const JournalLengths& l) {
    std::unique_ptr<File> f;
    disk_.add(journal_file_path(kTable), "");
    EXPECT_EQ(disk_.open(journal_file_path(kTable), OpenMode::read_write, ShareMode::deny_none, &f),
              0);
    JournalWriter w(*f);
    EXPECT_EQ(w.header(l, 1, {}), 0);
    EXPECT_EQ(w.finish(), 0);
  };
  const int64_t table = static_cast<int64_t>(start_.at(kTable).size());
  const int64_t side = static_cast<int64_t>(start_.at("/t.edt").size());
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a length before of 2^62",
       [&] {
         JournalLengths l;
         l.before[0] = l.low[0] = l.high[0] = int64_t{1} << 62;
         l.after[0] = l.before[0];
         l.before[1] = l.after[1] = l.low[1] = l.high[1] = side;
         journal_with(l);
       }},
      {"lengths far beyond the files",
       [&] {
         JournalLengths l;
         l.before[0] = l.low[0] = table;
         l.after[0] = l.high[0] = int64_t{1} << 40;
         l.before[1] = l.low[1] = side;
         l.after[1] = l.high[1] = int64_t{4} << 30;
         journal_with(l);
       }},
      {"another version",
       [&] {
         std::string j = "EDB-JRNL";
         j += std::string("\x01\0\0\0", 4) + std::string(100, 'x') + "EDB-DONE" +
              std::string(16, '\0');
         disk_.add(journal_file_path(kTable), j);
       }},
      {"not a journal", [&] { disk_.add(journal_file_path(kTable), "garbage garbage"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.files.clear();
    for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
    c.make();
    const std::string crafted = disk_.bytes(journal_file_path(kTable));
    EXPECT_FALSE(check_table(disk_, kTable, kPassword).empty());
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    ASSERT_EQ(db.notices().size(), 1u);
    EXPECT_EQ(db.notices()[0].kind, Notice::Kind::journal_set_aside);
    EXPECT_EQ(disk_.bytes(set_aside_journal_path(kTable, 1)), crafted);
    ASSERT_TRUE(db.go_to_record(2));
    ASSERT_TRUE(db.write_field(kName, Value::text("after"))) << db.error();
    db.close_table();
    EXPECT_EQ(disk_.bytes(kTable).size(), start_.at(kTable).size());
    EXPECT_EQ(disk_.bytes("/t.edt"), start_.at("/t.edt"));
    EXPECT_TRUE(check_table(disk_, kTable, kPassword).empty());
  }
}

// A journal sound in every checksum that names lengths its own steps do not explain: a
// length before far below the file's (its growth would be cut off), a shortest far below
// (the file would be grown where no cut kept old bytes), growth no step writes. The change
// is part-way on disk (one of its two chunks written), so obeying it would write; it is set
// aside and nothing is written.
TEST_F(RecoveryTest, AJournalNamingLengthsItsStepsDoNotExplainIsSetAside) {
  const std::string table = start_.at(kTable), side = start_.at("/t.edt");
  const int64_t table_len = static_cast<int64_t>(table.size());
  const int64_t side_len = static_cast<int64_t>(side.size());
  ASSERT_GT(table_len, 6 * kJournalChunk);
  ASSERT_GT(side_len, 4 * kJournalChunk);
  const std::string written(kJournalChunk, 'w');
  MemoryFileSystem before;
  before.add(kTable, table);
  std::unique_ptr<File> old;
  ASSERT_EQ(before.open(kTable, OpenMode::read_only, ShareMode::deny_none, &old), 0);
  // Two chunks of the table's records, the first written by step 0, the second by step 1.
  const auto journal_with = [&](const JournalLengths& l, bool unwritten_growth) {
    std::unique_ptr<File> f;
    disk_.add(journal_file_path(kTable), "");
    ASSERT_EQ(disk_.open(journal_file_path(kTable), OpenMode::read_write, ShareMode::deny_none, &f),
              0);
    JournalWriter w(*f);
    ASSERT_EQ(w.header(l, 2, {}), 0);
    for (uint32_t step : {0u, 1u}) {
      RangeVersions v;
      v.add({step, chunk_digest(written.data(), written.size())});
      ASSERT_EQ(w.range(RangeKind::overwrite, JournalFile::table, (step + 2) * kJournalChunk,
                        kJournalChunk, 0, old.get(), v),
                0);
    }
    if (unwritten_growth) {
      RangeVersions none;
      const int64_t from = 4 * kJournalChunk;
      for (int64_t k = 1; k < chunk_count(from, table_len - from); ++k) none.next_chunk();
      ASSERT_EQ(
          w.range(RangeKind::grow, JournalFile::table, from, table_len - from, 0, nullptr, none),
          0);
    }
    ASSERT_EQ(w.finish(), 0);
  };
  const auto same = [](JournalLengths* l, int i, int64_t len) {
    l->before[i] = l->after[i] = l->low[i] = l->high[i] = len;
  };
  const struct {
    const char* what;
    int file;  // whose lengths are crafted
    int64_t before, after, low, high;
    bool unwritten_growth;
  } cases[] = {
      {"a length before far below the table file's", 0, 4 * kJournalChunk, table_len,
       4 * kJournalChunk, table_len, false},
      {"a length before far below the side file's", 1, kJournalChunk, side_len, kJournalChunk,
       side_len, false},
      {"a shortest far below the side file's", 1, side_len + 4 * kJournalChunk,
       side_len + 4 * kJournalChunk, 0, side_len + 4 * kJournalChunk, false},
      {"growth that no step writes", 0, 4 * kJournalChunk, table_len, 4 * kJournalChunk, table_len,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.files.clear();
    for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
    JournalLengths l;
    same(&l, 0, table_len);
    same(&l, 1, side_len);
    l.before[c.file] = c.before;
    l.after[c.file] = c.after;
    l.low[c.file] = c.low;
    l.high[c.file] = c.high;
    ASSERT_NO_FATAL_FAILURE(journal_with(l, c.unwritten_growth));
    std::string part = table;
    part.replace(2 * kJournalChunk, kJournalChunk, written);  // the first step only
    disk_.add(kTable, part);
    const std::string crafted = disk_.bytes(journal_file_path(kTable));
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    EXPECT_TRUE(db.notices().size() == 1 && db.notices()[0].journal_damaged &&
                db.notices()[0].kind == Notice::Kind::journal_set_aside);
    db.close_table();
    EXPECT_EQ(disk_.bytes(set_aside_journal_path(kTable, 1)), crafted);
    EXPECT_EQ(disk_.bytes(kTable), part);
    EXPECT_EQ(disk_.bytes("/t.edt"), side);
  }
}

// Set-aside journals do not pile up: the newest few stay, oldest first under the first
// names, whatever numbers an older version left.
TEST_F(RecoveryTest, OnlyTheNewestSetAsideJournalsAreKept) {
  for (int n : {1, 2, 4, 7})
    disk_.add(set_aside_journal_path(kTable, n), "old" + std::to_string(n));
  const auto names = [&] {
    std::vector<std::string> held;
    for (const std::string& path : set_aside_journals(disk_, kTable))
      held.push_back(disk_.bytes(path));
    return held;
  };
  ASSERT_EQ(names(), (std::vector<std::string>{"old1", "old2", "old4", "old7"}));
  for (const char* damaged : {"first garbage", "second garbage"}) {
    disk_.add(journal_file_path(kTable), damaged);
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    ASSERT_EQ(db.notices().size(), 1u);
    EXPECT_EQ(db.notices()[0].journal, set_aside_journal_path(kTable, kSetAsideKept));
    EXPECT_EQ(disk_.bytes(db.notices()[0].journal), damaged);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"old7", "first garbage", "second garbage"}));
  for (int n = kSetAsideKept + 1; n <= kSetAsideNames; ++n)
    EXPECT_FALSE(disk_.files.count(set_aside_journal_path(kTable, n))) << n;
}

// A writable table in a folder we cannot write: changes go on without a journal, in the
// order that keeps the table sound, made durable all the same, and say so once. A journal a
// crash left there, which can be neither removed nor moved, blocks nothing.
TEST_F(RecoveryTest, AFolderWeCannotWriteTakesChangesWithoutAJournal) {
  CrashFileSystem syncing(disk_, 0, files_of(disk_));
  Refusing folder(syncing, false);
  Database db(folder);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  for (int r = 1; r <= 3; ++r) {
    ASSERT_TRUE(db.go_to_record(r));
    ASSERT_TRUE(db.write_field(kIcon, Value::bytes(pattern(900, r)))) << db.error();
  }
  ASSERT_EQ(db.notices().size(), 1u);
  EXPECT_EQ(db.notices()[0].kind, Notice::Kind::not_crash_safe);
  db.close_table();
  EXPECT_TRUE(check_table(disk_, kTable, kPassword).empty());
  // A disk that loses its cache now keeps every change: each was synced.
  EXPECT_EQ(syncing.after_cache_loss(files_of(disk_), 0), files_of(disk_));

  // A crash's journal there: put back where nothing else changed, then left in place.
  disk_.files.clear();
  for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
  cut_off_icon_write();
  Database again(folder);
  ASSERT_TRUE(again.open_table(kTable, kPassword)) << again.error();
  ASSERT_TRUE(again.go_to_record(1));
  EXPECT_TRUE(again.read_field(kIcon).data == pattern(1300, 0));
  ASSERT_TRUE(again.write_field(kName, Value::text("changed"))) << again.error();
  again.close_table();
  EXPECT_TRUE(disk_.files.count(journal_file_path(kTable)));
  EXPECT_TRUE(check_table(disk_, kTable, kPassword).size() == 1);  // the journal, judged
}

// A medium we cannot write with a journal on it: the table opens read-only, read through the
// journal's old bytes as it was before the cut-off change, or as it stands with a warning
// when another program changed it since.
TEST_F(RecoveryTest, AReadOnlyMediumWithAJournalCanBeRead) {
  cut_off_icon_write();
  const Files crashed = files_of(disk_);
  Refusing medium(disk_, true);
  OpenOptions read_only;
  read_only.read_only = true;
  {
    Database db(medium);
    EXPECT_FALSE(db.open_table(kTable, kPassword));
    EXPECT_EQ(db.error(), kAccessDenied);
    ASSERT_TRUE(db.open_table(kTable, kPassword, read_only)) << db.error();
    ASSERT_EQ(db.notices().size(), 1u);
    EXPECT_EQ(db.notices()[0].kind, Notice::Kind::shown_before_change);
    for (int r = 1; r <= 6; ++r) {
      ASSERT_TRUE(db.go_to_record(r));
      EXPECT_EQ(db.read_field(kName).data, "tool" + std::to_string(r - 1));
      EXPECT_TRUE(db.read_field(kIcon).data == (r % 2 ? pattern(1300, r - 1) : ""));
    }
  }
  EXPECT_EQ(files_of(disk_), crashed);
  // Another program wrote into the change's own bytes: shown as it stands.
  {
    testing::JournalBlind blind(disk_);
    Database host(blind);
    OpenOptions direct;
    direct.rollback_journal = false;
    ASSERT_TRUE(host.open_table(kTable, kPassword, direct));
    ASSERT_TRUE(host.go_to_record(1));
    ASSERT_TRUE(host.write_field(kIcon, Value::bytes(pattern(600, 1))));
  }
  Database db(medium);
  ASSERT_TRUE(db.open_table(kTable, kPassword, read_only)) << db.error();
  ASSERT_EQ(db.notices().size(), 1u);
  EXPECT_EQ(db.notices()[0].kind, Notice::Kind::journal_set_aside);
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(600, 1));
}

}  // namespace
}  // namespace storage

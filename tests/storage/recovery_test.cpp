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
using testing::Files;
using testing::files_of;
using testing::kPassword;
using testing::pattern;

constexpr char kTable[] = "/t.edb";
constexpr int kName = 1, kIcon = 5;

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

// A file system whose table and side file take no write or cut from their k-th on (a disk
// that fills up), while the journal still takes them.
class FailingTables final : public FileSystemWrapper {
 public:
  FailingTables(FileSystem& inner, int64_t k) : FileSystemWrapper(inner), k_(k) {}
  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    const int rc = inner().open(path, mode, share, out);
    if (rc == 0 && path.find(".journal") == std::string::npos) {
      *out = std::make_unique<Failing>(std::move(*out), *this);
    }
    return rc;
  }
  bool fired() const { return calls_ >= k_; }

 private:
  class Failing final : public FileWrapper {
   public:
    Failing(std::unique_ptr<File> inner, FailingTables& fs)
        : FileWrapper(std::move(inner)), fs_(fs) {}
    int64_t write_at(int64_t pos, const void* buf, size_t n) override {
      return ++fs_.calls_ >= fs_.k_ ? int64_t{kDiskFull} : inner().write_at(pos, buf, n);
    }
    int truncate(int64_t length) override {
      return ++fs_.calls_ >= fs_.k_ ? kDiskFull : inner().truncate(length);
    }

   private:
    FailingTables& fs_;
  };
  int64_t k_, calls_ = 0;
};

// The journal at `path` rewritten as an older program wrote it: version 2, without its steps.
void as_version_2(MemoryFileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.open(path, OpenMode::read_only, ShareMode::deny_none, &f), 0);
  Journal j;
  JournalState state;
  std::string why;
  ASSERT_EQ(read_journal(*f, &j, &state, &why), 0);
  ASSERT_EQ(state, JournalState::complete) << why;
  // The old bytes of every range at their places, in a file of each file's own.
  const std::string journal = fs.bytes(path);
  MemoryFileSystem olds;
  std::string old[2];
  for (const JournalRange& r : j.ranges) {
    if (r.old_at < 0) continue;
    std::string& o = old[static_cast<int>(r.file)];
    if (static_cast<int64_t>(o.size()) < r.pos + r.len)
      o.resize(static_cast<size_t>(r.pos + r.len));
    o.replace(static_cast<size_t>(r.pos), static_cast<size_t>(r.len), journal,
              static_cast<size_t>(r.old_at), static_cast<size_t>(r.len));
  }
  olds.add("/0", old[0]);
  olds.add("/1", old[1]);
  olds.add("/j", "");
  std::unique_ptr<File> files[2], out;
  ASSERT_EQ(olds.open("/0", OpenMode::read_only, ShareMode::deny_none, &files[0]), 0);
  ASSERT_EQ(olds.open("/1", OpenMode::read_only, ShareMode::deny_none, &files[1]), 0);
  ASSERT_EQ(olds.open("/j", OpenMode::read_write, ShareMode::deny_none, &out), 0);
  JournalWriter w(*out, kJournalVersionRollbackOnly);
  ASSERT_EQ(w.header(j.lengths, j.steps, j.subjects), 0);
  for (const JournalRange& r : j.ranges) {
    VersionReader reader(*f, r);
    RangeVersions v;
    std::vector<ChunkVersion> chunk;
    for (int64_t k = 0; k < chunk_count(r.pos, r.len); ++k) {
      if (k > 0) v.next_chunk();
      ASSERT_EQ(reader.next(&chunk), 0);
      for (const ChunkVersion& c : chunk) v.add(c);
    }
    ASSERT_EQ(
        w.range(r.kind, r.file, r.pos, r.len, r.cut_step, files[static_cast<int>(r.file)].get(), v),
        0);
  }
  ASSERT_EQ(w.finish(), 0);
  fs.add(path, olds.bytes("/j"));
}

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
  // Leaves the table part-way through a byte string that grows its chain; finished_ is what
  // the whole change leaves.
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
    finished_ = files_of(whole);
    crash(op, writes - 1, path);
    ASSERT_TRUE(disk_.files.count(journal_file_path(path)));
  }

  MemoryFileSystem disk_;
  Files start_, finished_;
};

// A wrong password opens nothing and writes nothing, not even the recovery it would make.
TEST_F(RecoveryTest, AWrongPasswordWritesNothing) {
  cut_off_icon_write();
  const Files crashed = files_of(disk_);
  Database db(disk_);
  EXPECT_FALSE(db.open_table(kTable, "wrong"));
  EXPECT_EQ(db.error(), kBadPassword);
  EXPECT_EQ(files_of(disk_), crashed);
  ASSERT_TRUE(db.open_table(kTable, kPassword));
  db.close_table();
  EXPECT_EQ(files_of(disk_), finished_);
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
  EXPECT_EQ(disk_.bytes("/T.EDB"), finished_.at(kTable));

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
  EXPECT_TRUE(db.read_field(kIcon).data == pattern(4200, 7));  // as the whole change leaves it
  db.close_table();
  ASSERT_TRUE(db.open_table(long_name, kPassword)) << db.error();
  db.close_table();
  EXPECT_EQ(files_of(disk_), finished_);
}

// A journal that is damaged, of another version, or names lengths no change can have is set
// aside, reported and never obeyed: the table stays byte for byte, and changes go on.
TEST_F(RecoveryTest, ACraftedJournalIsSetAsideNeverObeyed) {
  const auto journal_with = [&](const JournalLengths& l) {
    std::unique_ptr<File> f;
    disk_.add(journal_file_path(kTable), "");
    EXPECT_EQ(disk_.open(journal_file_path(kTable), OpenMode::read_write, ShareMode::deny_none, &f),
              0);
    // Well formed but for its lengths: a step that gives each file its length after.
    std::vector<int> files;
    for (int i = 0; i < 2; ++i) {
      if (l.after[i] != l.before[i]) files.push_back(i);
    }
    if (files.empty()) files.push_back(0);
    JournalWriter w(*f);
    EXPECT_EQ(w.header(l, static_cast<uint32_t>(files.size()), {}), 0);
    for (int i : files) EXPECT_EQ(w.length_step(static_cast<JournalFile>(i), l.after[i]), 0);
    EXPECT_EQ(w.finish(), 0);
  };
  const int64_t table = static_cast<int64_t>(start_.at(kTable).size());
  const int64_t side = static_cast<int64_t>(start_.at("/t.edt").size());
  const struct {
    const char* what;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"a length before of 2^62",
       [&] {
         JournalLengths l;
         l.before[0] = l.low[0] = l.high[0] = int64_t{1} << 62;
         l.after[0] = l.before[0];
         l.before[1] = l.after[1] = l.low[1] = l.high[1] = side;
         journal_with(l);
       },
       "named, but the file has"},
      {"lengths far beyond the files",
       [&] {
         JournalLengths l;
         l.before[0] = l.low[0] = table;
         l.after[0] = l.high[0] = int64_t{1} << 40;
         l.before[1] = l.low[1] = side;
         l.after[1] = l.high[1] = int64_t{4} << 30;
         journal_with(l);
       },
       "its steps explain only"},
      {"another version",
       [&] {
         std::string j = "EDB-JRNL";
         j += std::string("\x01\0\0\0", 4) + std::string(100, 'x') + "EDB-DONE" +
              std::string(16, '\0');
         disk_.add(journal_file_path(kTable), j);
       },
       "another version"},
      {"not a journal", [&] { disk_.add(journal_file_path(kTable), "garbage garbage"); },
       "not a journal of this program"},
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
    EXPECT_NE(db.notices()[0].text.find(c.why), std::string::npos) << db.notices()[0].text;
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
  // Two chunks of the table's records, the first written by step 0, the second by step 1,
  // then steps that give the files the lengths the journal names.
  const auto journal_with = [&](const JournalLengths& l, bool unwritten_growth,
                                const std::vector<std::pair<int, int64_t>>& lengths) {
    std::unique_ptr<File> f;
    disk_.add(journal_file_path(kTable), "");
    ASSERT_EQ(disk_.open(journal_file_path(kTable), OpenMode::read_write, ShareMode::deny_none, &f),
              0);
    JournalWriter w(*f);
    ASSERT_EQ(w.header(l, static_cast<uint32_t>(2 + lengths.size()), {}), 0);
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
    for (uint32_t step : {0u, 1u}) {
      ASSERT_EQ(w.begin_write(JournalFile::table, (step + 2) * kJournalChunk, kJournalChunk, false),
                0);
      ASSERT_EQ(w.write_bytes(written.data(), written.size()), 0);
      ASSERT_EQ(w.end_write(), 0);
    }
    for (const auto& [i, len] : lengths) {
      ASSERT_EQ(w.length_step(static_cast<JournalFile>(i), len), 0);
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
    std::vector<std::pair<int, int64_t>> lengths;  // the steps that give them
    const char* why;
  } cases[] = {
      {"a length before far below the table file's",
       0,
       4 * kJournalChunk,
       table_len,
       4 * kJournalChunk,
       table_len,
       false,
       {{0, table_len}},
       "its steps explain only"},
      {"a length before far below the side file's",
       1,
       kJournalChunk,
       side_len,
       kJournalChunk,
       side_len,
       false,
       {{1, side_len}},
       "its steps explain only"},
      {"a shortest far below the side file's",
       1,
       side_len + 4 * kJournalChunk,
       side_len + 4 * kJournalChunk,
       0,
       side_len + 4 * kJournalChunk,
       false,
       {{1, 0}, {1, side_len + 4 * kJournalChunk}},
       "its steps explain only"},
      {"growth that no step writes",
       0,
       4 * kJournalChunk,
       table_len,
       4 * kJournalChunk,
       table_len,
       true,
       {{0, table_len}},
       "no step writes them"},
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
    ASSERT_NO_FATAL_FAILURE(journal_with(l, c.unwritten_growth, c.lengths));
    std::string part = table;
    part.replace(2 * kJournalChunk, kJournalChunk, written);  // the first step only
    disk_.add(kTable, part);
    const std::string crafted = disk_.bytes(journal_file_path(kTable));
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    ASSERT_TRUE(db.notices().size() == 1 && db.notices()[0].journal_damaged &&
                db.notices()[0].kind == Notice::Kind::journal_set_aside);
    EXPECT_NE(db.notices()[0].text.find(c.why), std::string::npos) << db.notices()[0].text;
    db.close_table();
    EXPECT_EQ(disk_.bytes(set_aside_journal_path(kTable, 1)), crafted);
    EXPECT_EQ(disk_.bytes(kTable), part);
    EXPECT_EQ(disk_.bytes("/t.edt"), side);
  }
}

// A journal sound in every checksum and length whose steps do not lead a chunk from the state
// it holds to the version the journal names (a write's bytes that are not the change's) is set
// aside and nothing is written; the same journal with the change's own bytes finishes it, and
// put back when its undo mark says its own program began to undo it.
TEST_F(RecoveryTest, AJournalWhoseStepsDoNotLeadToItsVersionsIsSetAside) {
  const std::string table = start_.at(kTable), side = start_.at("/t.edt");
  const int64_t table_len = static_cast<int64_t>(table.size());
  const std::string written(kJournalChunk, 'w');
  MemoryFileSystem before;
  before.add(kTable, table);
  std::unique_ptr<File> old;
  ASSERT_EQ(before.open(kTable, OpenMode::read_only, ShareMode::deny_none, &old), 0);
  // Chunks 2 and 3 of the table, written by steps 0 and 1; step 1's bytes as given.
  const auto journal_with = [&](const std::string& second, bool marked) {
    std::unique_ptr<File> f;
    disk_.add(journal_file_path(kTable), "");
    ASSERT_EQ(disk_.open(journal_file_path(kTable), OpenMode::read_write, ShareMode::deny_none, &f),
              0);
    JournalLengths l;
    l.before[0] = l.after[0] = l.low[0] = l.high[0] = table_len;
    l.before[1] = l.after[1] = l.low[1] = l.high[1] = static_cast<int64_t>(side.size());
    JournalWriter w(*f);
    ASSERT_EQ(w.header(l, 2, {}), 0);
    for (uint32_t step : {0u, 1u}) {
      RangeVersions v;
      v.add({step, chunk_digest(written.data(), written.size())});
      ASSERT_EQ(w.range(RangeKind::overwrite, JournalFile::table, (step + 2) * kJournalChunk,
                        kJournalChunk, 0, old.get(), v),
                0);
    }
    for (uint32_t step : {0u, 1u}) {
      const std::string& bytes = step == 0 ? written : second;
      ASSERT_EQ(w.begin_write(JournalFile::table, (step + 2) * kJournalChunk, kJournalChunk, false),
                0);
      ASSERT_EQ(w.write_bytes(bytes.data(), bytes.size()), 0);
      ASSERT_EQ(w.end_write(), 0);
    }
    ASSERT_EQ(w.finish(), 0);
    if (marked) {
      ASSERT_EQ(mark_journal_undoing(*f), 0);
    }
  };
  std::string part = table;
  part.replace(2 * kJournalChunk, kJournalChunk, written);  // the first step only
  std::string whole = part;
  whole.replace(3 * kJournalChunk, kJournalChunk, written);
  const struct {
    const char* what;
    std::string second;
    bool marked;
    std::string leaves;  // the table file; "" for: as it stands, the journal set aside
  } cases[] = {
      {"a step whose bytes are not its version", std::string(kJournalChunk, 'x'), false, ""},
      {"a sound journal", written, false, whole},
      {"a sound journal its program began to undo", written, true, table},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.files.clear();
    for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
    ASSERT_NO_FATAL_FAILURE(journal_with(c.second, c.marked));
    disk_.add(kTable, part);
    const std::string crafted = disk_.bytes(journal_file_path(kTable));
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    db.close_table();
    EXPECT_FALSE(disk_.files.count(journal_file_path(kTable)));
    EXPECT_EQ(disk_.bytes("/t.edt"), side);
    if (c.leaves.empty()) {
      ASSERT_TRUE(db.notices().size() == 1 && db.notices()[0].journal_damaged);
      EXPECT_NE(db.notices()[0].text.find("not led by the journal's steps"), std::string::npos)
          << db.notices()[0].text;
      EXPECT_EQ(disk_.bytes(set_aside_journal_path(kTable, 1)), crafted);
      EXPECT_EQ(disk_.bytes(kTable), part);
    } else {
      EXPECT_TRUE(db.notices().empty());
      EXPECT_EQ(disk_.bytes(kTable), c.leaves);
    }
  }
}

// A journal an older program left (version 2: no steps) is still obeyed as it was: the change
// a crash cut off is put back, a field write's and a pack's alike.
TEST_F(RecoveryTest, AVersion2JournalIsStillPutBack) {
  // Record 2 marked, for the pack to remove.
  Files marked;
  {
    MemoryFileSystem fs;
    for (const auto& [name, bytes] : start_) fs.add(name, bytes);
    Database db(fs);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    ASSERT_TRUE(db.go_to_record(2) && db.mark_deleted());
    db.close_table();
    marked = files_of(fs);
  }
  const struct {
    const Files& start;
    std::function<bool(Database&)> op;
  } changes[] = {
      {start_,
       [](Database& db) {
         return db.go_to_record(1) && db.write_field(kIcon, Value::bytes(pattern(4200, 7)));
       }},
      {marked, [](Database& db) { return db.pack_table(); }},
  };
  for (const auto& c : changes) {
    const auto put = [&] {
      disk_.files.clear();
      for (const auto& [name, bytes] : c.start) disk_.add(name, bytes);
    };
    put();
    const int64_t writes = crash(c.op, 0, kTable);
    int put_back = 0;
    for (int64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE("the machine stops before write " + std::to_string(k));
      put();
      crash(c.op, k, kTable);
      if (!disk_.files.count(journal_file_path(kTable))) continue;
      JournalState state;
      {
        std::unique_ptr<File> f;
        ASSERT_EQ(
            disk_.open(journal_file_path(kTable), OpenMode::read_only, ShareMode::deny_none, &f),
            0);
        Journal j;
        std::string why;
        ASSERT_EQ(read_journal(*f, &j, &state, &why), 0);
      }
      if (state != JournalState::complete) continue;  // cut off: never reached the table
      ASSERT_NO_FATAL_FAILURE(as_version_2(disk_, journal_file_path(kTable)));
      const bool changed = files_of(disk_).at(kTable) != c.start.at(kTable) ||
                           files_of(disk_).at("/t.edt") != c.start.at("/t.edt");
      Database db(disk_);
      ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
      db.close_table();
      EXPECT_TRUE(db.notices().empty());
      // Put back, or whole when the crash came after its last write to the tables.
      const Files now = files_of(disk_);
      if (now == c.start) put_back += changed;
      EXPECT_TRUE(now == c.start || k == writes) << "neither put back nor whole";
      EXPECT_TRUE(check_table(disk_, kTable, kPassword).empty());
      if (HasFailure()) return;
    }
    EXPECT_GT(put_back, 0);
  }
}

// A commit that fails while its program runs (a full disk) is put back at once, as it is
// told; when the undo fails too, its journal, marked first, has the next open put it back as
// well, never finish it.
TEST_F(RecoveryTest, AFailedChangeWhoseUndoFailsIsPutBackByTheNextOpen) {
  int undone_later = 0;
  for (int64_t k = 1;; ++k) {
    SCOPED_TRACE("the tables' files take no write from their write " + std::to_string(k) + " on");
    disk_.files.clear();
    for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
    FailingTables failing(disk_, k);
    bool ok;
    {
      Database db(failing);
      ASSERT_TRUE(db.open_table(kTable, kPassword));
      ok = db.go_to_record(1) && db.write_field(kIcon, Value::bytes(pattern(4200, 7)));
    }
    if (ok) {
      EXPECT_FALSE(failing.fired());
      break;
    }
    undone_later += disk_.files.count(journal_file_path(kTable)) > 0;
    Database db(disk_);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    db.close_table();
    EXPECT_EQ(files_of(disk_), start_);
    if (HasFailure()) return;
  }
  EXPECT_GT(undone_later, 0);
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

  // A crash's journal there: finished where nothing else changed, then left in place.
  disk_.files.clear();
  for (const auto& [name, bytes] : start_) disk_.add(name, bytes);
  cut_off_icon_write();
  Database again(folder);
  ASSERT_TRUE(again.open_table(kTable, kPassword)) << again.error();
  ASSERT_TRUE(again.go_to_record(1));
  EXPECT_TRUE(again.read_field(kIcon).data == pattern(4200, 7));
  ASSERT_TRUE(again.write_field(kName, Value::text("changed"))) << again.error();
  again.close_table();
  EXPECT_TRUE(disk_.files.count(journal_file_path(kTable)));
  EXPECT_TRUE(check_table(disk_, kTable, kPassword).size() == 1);  // the journal, judged
}

// A medium we cannot write with a journal on it: the table opens read-only, read through the
// journal's steps as the whole cut-off change leaves it, or as it stands with a warning when
// another program changed it since.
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
    EXPECT_EQ(db.notices()[0].kind, Notice::Kind::shown_finished);
    for (int r = 1; r <= 6; ++r) {
      ASSERT_TRUE(db.go_to_record(r));
      EXPECT_EQ(db.read_field(kName).data, "tool" + std::to_string(r - 1));
      EXPECT_TRUE(db.read_field(kIcon).data == (r == 1  ? pattern(4200, 7)
                                                : r % 2 ? pattern(1300, r - 1)
                                                        : ""));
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

// A real edb process killed just before its k-th write call (pwrite or ftruncate), by a
// preloaded library: the next open finishes the change, and the process leaves exactly the
// files the in-process crash simulation leaves for the same write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "../storage/crash_file.h"
#include "../storage/support.h"
#include "storage/check.h"
#include "storage/database.h"
#include "storage/filename.h"
#include "storage/format.h"

namespace storage {
namespace {

using testing::kPassword;
using Files = std::map<std::string, std::string>;

Files files_in(const std::string& dir) {
  Files out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out[e.path().filename().string()] = testing::read_file(e.path().string());
  }
  return out;
}

void copy_dir(const std::string& from, const std::string& to) {
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy(e.path(), to + "/" + e.path().filename().string());
  }
}

// Runs edb with its arguments, killed before its k-th write (0: never): true when killed.
bool edb_killed_at(const std::string& args, int64_t k) {
  std::string cmd = "TOOLMGR_KILL_AT_WRITE=" + std::to_string(k) +
                    " LD_PRELOAD=" + CRASH_SHIM_PATH +
                    " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + EDB_PATH + " " +
                    args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_NE(status, -1);
  // The shell reports a child killed by signal 9 as 128 + 9, unless it became the child.
  return (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

struct EdbRun {
  int status;
  std::string out, err;
};

EdbRun edb(const std::string& args, const std::string& dir, const std::string& environment = "") {
  const std::string err = dir + "/err.txt";
  FILE* p =
      popen((environment + std::string(EDB_PATH) + " " + args + " 2>'" + err + "'").c_str(), "r");
  EdbRun r{0, {}, {}};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = testing::read_file(err);
  std::filesystem::remove(err);
  return r;
}

struct Case {
  const char* what;
  std::string args;                   // after "edb COMMAND TABLE"
  std::function<bool(Database&)> op;  // what edb does with them
};

class EdbCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_tool_table(base_.file("t.edb"), 12);
    Database db;
    ASSERT_TRUE(db.open_table(base_.file("t.edb"), kPassword));
    for (int r = 1; r <= 12; r += 2) {
      ASSERT_TRUE(db.go_to_record(r));
      ASSERT_TRUE(db.write_field(5, Value::bytes(testing::pattern(1300, r))));
    }
    for (int r = 3; r <= 12; r += 5) {
      ASSERT_TRUE(db.go_to_record(r));
      ASSERT_TRUE(db.mark_deleted());
    }
  }

  // Writes the op makes, counted in-process over the system's files.
  int64_t writes_of(const Case& c) {
    testing::TempDir dir;
    copy_dir(base_.path(), dir.path());
    testing::CrashFileSystem counting(native_file_system(), 0);
    Database db(counting);
    EXPECT_TRUE(db.open_table(dir.file("t.edb"), kPassword));
    EXPECT_TRUE(c.op(db));
    return counting.writes();
  }

  testing::TempDir base_;
};

TEST_F(EdbCrashTest, AKilledProcessAndTheSimulationLeaveTheSameFiles) {
  const std::string hex(2 * 2100, 'c');
  const Case cases[] = {
      {"set a byte string", "set %T 1 5 --hex " + hex + " --password " + kPassword,
       [&](Database& db) {
         return db.go_to_record(1) && db.write_field(5, Value::bytes(std::string(2100, '\xcc')));
       }},
      {"set a text", std::string("set %T 4 1 renamed --password ") + kPassword,
       [](Database& db) {
         return db.go_to_record(4) && db.write_field(1, Value::text("renamed"));
       }},
      {"append", std::string("append %T --password ") + kPassword,
       [](Database& db) { return db.append_record(); }},
      {"delete", std::string("delete %T 2 --password ") + kPassword,
       [](Database& db) { return db.go_to_record(2) && db.mark_deleted(); }},
      {"pack", std::string("pack %T --password ") + kPassword,
       [](Database& db) { return db.pack_table(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t writes = writes_of(c);
    ASSERT_GT(writes, 2);
    // Not killed, it makes the whole change.
    testing::TempDir whole;
    copy_dir(base_.path(), whole.path());
    std::string args = c.args;
    args.replace(args.find("%T"), 2, "'" + whole.file("t.edb") + "'");
    EXPECT_FALSE(edb_killed_at(args, writes + 1));
    EXPECT_NE(files_in(whole.path()), files_in(base_.path()));
    EXPECT_FALSE(std::filesystem::exists(journal_file_path(whole.file("t.edb"))));
    for (int64_t k : {int64_t{1}, writes / 2, writes - 1, writes}) {
      SCOPED_TRACE("killed before write " + std::to_string(k));
      testing::TempDir real, simulated;
      copy_dir(base_.path(), real.path());
      copy_dir(base_.path(), simulated.path());
      std::string args = c.args;
      args.replace(args.find("%T"), 2, "'" + real.file("t.edb") + "'");
      ASSERT_TRUE(edb_killed_at(args, k));
      {
        testing::CrashFileSystem crashing(native_file_system(), k);
        Database db(crashing);
        ASSERT_TRUE(db.open_table(simulated.file("t.edb"), kPassword));
        c.op(db);
        ASSERT_TRUE(crashing.stopped());
      }
      EXPECT_EQ(files_in(real.path()), files_in(simulated.path()));
      // Finished, or as before when the kill came before the change reached the table.
      Files killed = files_in(real.path());
      killed.erase("t.edb.journal");
      const bool reached = killed != files_in(base_.path());
      for (const std::string* dir : {&real.path(), &simulated.path()}) {
        Database db;
        ASSERT_TRUE(db.open_table(*dir + "/t.edb", kPassword)) << db.error();
      }
      const Files now = files_in(real.path());
      EXPECT_EQ(now, reached ? files_in(whole.path()) : files_in(base_.path()));
      EXPECT_TRUE(testing::table_is_sound(real.file("t.edb")));
    }
  }
}

// A real edb killed at every write of a change, then the next edb killed at every write of
// the open that finishes it, then edb run again: the third run finishes the change (what the
// second wrote is the change's own) and makes its change; the table is as after the first
// (or as before it, when none of it reached the table), but for the third's change.
TEST_F(EdbCrashTest, AKilledRecoveryIsFinishedByTheNextRun) {
  const std::string pw = std::string(" --password ") + kPassword;
  const std::string hex(2 * 2100, 'c');
  const Case cases[] = {
      {"pack", "pack %T", [](Database& db) { return db.pack_table(); }},
      {"set a byte string", "set %T 1 5 --hex " + hex,
       [&](Database& db) {
         return db.go_to_record(1) && db.write_field(5, Value::bytes(std::string(2100, '\xcc')));
       }},
  };
  int runs = 0;
  for (const Case& c : cases) {
    const int64_t writes = writes_of(c);
    for (int64_t k = 1; k <= writes; ++k) {
      for (int64_t j = 1;; ++j) {
        SCOPED_TRACE(std::string(c.what) + " killed before write " + std::to_string(k) +
                     ", the next set before write " + std::to_string(j));
        testing::TempDir dir;
        copy_dir(base_.path(), dir.path());
        const std::string t = "'" + dir.file("t.edb") + "'";
        std::string args = c.args;
        args.replace(args.find("%T"), 2, t);
        ASSERT_TRUE(edb_killed_at(args + pw, k));
        if (!std::filesystem::exists(journal_file_path(dir.file("t.edb")))) break;
        if (!edb_killed_at("set " + t + " 2 1 second" + pw, j)) break;
        ++runs;
        const EdbRun r = edb("set " + t + " 2 1 third" + pw, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("set aside"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(journal_file_path(dir.file("t.edb"))));
        EXPECT_TRUE(testing::table_is_sound(dir.file("t.edb")));
        Database db;
        ASSERT_TRUE(db.open_table(dir.file("t.edb"), kPassword));
        // Records 3 and 8 are marked: a whole pack is kept.
        EXPECT_TRUE(db.record_count() == 12 ||
                    (c.what == std::string("pack") && db.record_count() == 10));
        ASSERT_TRUE(db.go_to_record(2));
        EXPECT_EQ(db.read_field(1).data, "third");
        if (HasFailure()) return;
      }
    }
  }
  std::printf("%d kills during a recovery, every one finished by the next run\n", runs);
}

// A real edb killed at every write of a change that shrinks or empties a value, or of a pack;
// then another program that knows no journal makes the very same edit; then edb runs again. The
// other program's edit stays: the value it wrote, the records its pack removed gone (a recovery
// that put our change back undid it).
TEST_F(EdbCrashTest, AnotherProgramsVerySameEditOverACutOffChangeStays) {
  const std::string pw = std::string(" --password ") + kPassword;
  const struct {
    Case c;
    std::function<void(Database&)> expect;
  } cases[] = {
      {{"set a smaller byte string", "set %T 5 5 --hex 0a0b0c",
        [](Database& db) {
          return db.go_to_record(5) && db.write_field(5, Value::bytes("\x0a\x0b\x0c"));
        }},
       [](Database& db) {
         ASSERT_TRUE(db.go_to_record(5));
         EXPECT_EQ(db.read_field(5).data, "\x0a\x0b\x0c");
       }},
      {{"empty a byte string", "set %T 5 5 --empty",
        [](Database& db) { return db.go_to_record(5) && db.write_field(5, Value::bytes("")); }},
       [](Database& db) {
         ASSERT_TRUE(db.go_to_record(5));
         EXPECT_EQ(db.read_field(5).data, "");
       }},
      {{"pack", "pack %T", [](Database& db) { return db.pack_table(); }},
       [](Database& db) { EXPECT_EQ(db.record_count(), 10); }},
  };
  int runs = 0;
  for (const auto& [c, expect] : cases) {
    const int64_t writes = writes_of(c);
    for (int64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE(std::string(c.what) + " killed before write " + std::to_string(k));
      testing::TempDir dir, notes;
      copy_dir(base_.path(), dir.path());
      const std::string table = dir.file("t.edb"), t = "'" + table + "'";
      std::string args = c.args;
      args.replace(args.find("%T"), 2, t);
      ASSERT_TRUE(edb_killed_at(args + pw, k));
      const std::string journal = journal_file_path(table);
      if (!std::filesystem::exists(journal)) continue;
      {
        // The other program, which knows no journal.
        testing::JournalBlind blind(native_file_system());
        Database host(blind);
        OpenOptions direct;
        direct.rollback_journal = false;
        ASSERT_TRUE(host.open_table(table, kPassword, direct)) << host.error();
        ASSERT_TRUE(c.op(host)) << host.error();
      }
      const EdbRun r = edb("set " + t + " 2 1 third" + pw, notes.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(std::filesystem::exists(journal));
      EXPECT_TRUE(testing::table_is_sound(table));
      Database db;
      ASSERT_TRUE(db.open_table(table, kPassword));
      expect(db);
      ASSERT_TRUE(db.go_to_record(2));
      EXPECT_EQ(db.read_field(1).data, "third");
      ++runs;
      if (HasFailure()) return;
    }
  }
  std::printf("%d kills, each then the very same edit by another program: its edit stays\n", runs);
}

// What edb says of a cut-off change and how it mends it: finished while nothing else changed
// the table; set aside, writing nothing, once another program wrote into the same bytes. A
// read-only dump reads the table either way.
TEST_F(EdbCrashTest, CheckReportsACutOffChangeAndRecoverDealsWithIt) {
  const std::string pw = std::string(" --password ") + kPassword;
  const Case rename{"", "", [](Database& db) {
                      return db.go_to_record(4) && db.write_field(1, Value::text("renamed"));
                    }};
  const int64_t writes = writes_of(rename);
  for (bool moved_on : {false, true}) {
    SCOPED_TRACE(moved_on ? "the table changed since" : "as the crash left it");
    testing::TempDir dir, notes;
    copy_dir(base_.path(), dir.path());
    const std::string t = "'" + dir.file("t.edb") + "'";
    // Before the journal is retired: the name written, the journal whole.
    ASSERT_TRUE(edb_killed_at("set " + t + " 4 1 renamed" + pw, writes));
    if (moved_on) {
      // Record 4's name, written by a program that knows no journal.
      std::string plain = testing::plain_bytes(dir.file("t.edb"), kPassword);
      const size_t record_size = 4 + 3 * 260 + 4 * 4 + 260;
      plain.replace(kDescriptorsOffset + 8 * kDescriptorSize + 3 * record_size + 4, 4, "host");
      testing::write_enciphered(dir.file("t.edb"), plain, kPassword);
    }
    const Files crashed = files_in(dir.path());
    EdbRun r = edb("check " + t + pw, notes.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(moved_on ? "the table changed since" : "whole on disk"), std::string::npos)
        << r.out;
    r = edb("dump " + t + pw, notes.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(moved_on ? "hostmed" : "renamed"), std::string::npos) << r.out;
    if (moved_on) {
      EXPECT_NE(r.err.find("was neither finished nor put back"), std::string::npos) << r.err;
    }
    EXPECT_EQ(files_in(dir.path()), crashed);  // read-only: nothing written or moved
    r = edb("recover " + t + " --force", notes.path());
    EXPECT_EQ(r.status, 2);  // gone
    r = edb("recover " + t, notes.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(moved_on ? "nothing was written; set aside as" : "whole on disk; removed"),
              std::string::npos)
        << r.out;
    Files now = files_in(dir.path());
    EXPECT_EQ(now.count("t.edb.journal"), 0u);
    EXPECT_EQ(now.count("t.edb.journal-set-aside"), moved_on ? 1u : 0u);
    EXPECT_EQ(now["t.edb"], crashed.at("t.edb"));
    r = edb("check " + t + pw + " --created", notes.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(edb("recover " + t, notes.path()).out, "no journal: nothing to roll back\n");
  }
  // Part-way: the read-only dump shows the table as the whole change leaves it, recover
  // finishes it.
  const std::string hex(2 * 4200, 'c');
  const Case grow{"", "", [](Database& db) {
                    return db.go_to_record(1) &&
                           db.write_field(5, Value::bytes(std::string(4200, '\xcc')));
                  }};
  testing::TempDir dir, notes, whole;
  copy_dir(base_.path(), dir.path());
  copy_dir(base_.path(), whole.path());
  const std::string t = "'" + dir.file("t.edb") + "'";
  EXPECT_FALSE(edb_killed_at("set '" + whole.file("t.edb") + "' 1 5 --hex " + hex + pw,
                             writes_of(grow) + 1));
  ASSERT_TRUE(edb_killed_at("set " + t + " 1 5 --hex " + hex + pw, writes_of(grow) - 1));
  EdbRun r = edb("check " + t + pw, notes.path());
  EXPECT_NE(r.out.find("part-way; the next read-write open or edb recover finishes it"),
            std::string::npos)
      << r.out;
  r = edb("dump " + t + pw, notes.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4200 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("shown as the whole change leaves it"), std::string::npos) << r.err;
  r = edb("recover " + t, notes.path());
  EXPECT_NE(r.out.find("the change finished"), std::string::npos) << r.out;
  EXPECT_EQ(files_in(dir.path()), files_in(whole.path()));
}

// A pack killed after it counted the kept records but before it cut the file: the file still
// holds every record. The journal is judged before the lengths, so set does not refuse the
// table as one that would lose records; it finishes the pack and makes its change, and
// repair says that it finished the pack, not that its open cut records off.
TEST_F(EdbCrashTest, APackCutOffBeforeItsCutIsFinishedNotRefused) {
  const std::string pw = std::string(" --password ") + kPassword;
  const Case pack{"", "", [](Database& db) { return db.pack_table(); }};
  const int64_t writes = writes_of(pack);
  const auto counts_fewer_than_it_holds = [](const std::string& table) {
    const std::string plain = testing::plain_bytes(table, kPassword);
    int32_t count = 0, record_size = 0;
    std::memcpy(&count, plain.data() + kRecordCountOffset, 4);
    std::memcpy(&record_size, plain.data() + kRecordSizeOffset, 4);
    const int64_t data_start = kDescriptorsOffset + 8 * kDescriptorSize;
    return (static_cast<int64_t>(plain.size()) - data_start) / record_size > count + 1;
  };
  int64_t k = 1;
  testing::TempDir cut;
  for (; k <= writes; ++k) {
    for (const auto& e : std::filesystem::directory_iterator(cut.path()))
      std::filesystem::remove(e.path());
    copy_dir(base_.path(), cut.path());
    ASSERT_TRUE(edb_killed_at("pack '" + cut.file("t.edb") + "'" + pw, k));
    if (counts_fewer_than_it_holds(cut.file("t.edb"))) break;
  }
  ASSERT_LE(k, writes) << "no write of the pack leaves the count below the records";
  testing::TempDir packed;
  copy_dir(base_.path(), packed.path());
  EXPECT_FALSE(edb_killed_at("pack '" + packed.file("t.edb") + "'" + pw, writes + 1));
  for (const char* command : {"set %T 1 1 renamed", "repair %T"}) {
    SCOPED_TRACE(command);
    testing::TempDir dir, notes;
    copy_dir(cut.path(), dir.path());
    std::string args = command;
    args.replace(args.find("%T"), 2, "'" + dir.file("t.edb") + "'");
    const EdbRun r = edb(args + pw, notes.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("would"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("the open did so"), std::string::npos) << r.out;
    if (std::string(command).starts_with("repair")) {
      EXPECT_NE(r.out.find("the change finished"), std::string::npos) << r.out;
      EXPECT_EQ(files_in(dir.path()), files_in(packed.path()));
    } else {
      Database db;
      ASSERT_TRUE(db.open_table(dir.file("t.edb"), kPassword));
      EXPECT_EQ(db.record_count(), 10);  // records 3 and 8 were marked
      ASSERT_TRUE(db.go_to_record(1));
      EXPECT_EQ(db.read_field(1).data, "renamed");
    }
    EXPECT_TRUE(testing::table_is_sound(dir.file("t.edb")));
  }
}

// Where no journal can be made, set and pack still make their change durable, say once that
// it is not crash-safe, and are done.
TEST_F(EdbCrashTest, AChangeWithoutAJournalIsSyncedAndSaidNotCrashSafe) {
  for (const std::string& command : {std::string("set %T 1 5 --hex 00ff"),
                                     std::string("set %T 2 1 --empty"), std::string("pack %T")}) {
    SCOPED_TRACE(command);
    testing::TempDir dir;
    copy_dir(base_.path(), dir.path());
    const std::string log = dir.file("syncs.txt");
    std::string args = command;
    args.replace(args.find("%T"), 2, dir.file("t.edb"));
    const EdbRun r = edb("--password " + std::string(kPassword) + " " + args, dir.path(),
                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 "
                         "TOOLMGR_REFUSE_JOURNAL=1 TOOLMGR_SYNC_LOG='" +
                             log + "' LD_PRELOAD=" + CRASH_SHIM_PATH + " ");
    EXPECT_EQ(r.status, 0) << r.err;
    size_t said = 0;
    for (size_t at = 0; (at = r.err.find("not crash-safe", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.edb.journal")));
    EXPECT_NE(testing::read_file(log).find("sync"), std::string::npos);
    EXPECT_TRUE(check_table(native_file_system(), dir.file("t.edb"), kPassword).empty());
  }
}

}  // namespace
}  // namespace storage

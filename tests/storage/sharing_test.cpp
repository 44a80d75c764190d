// Two processes on one protected table: the lock rules against another program's classic
// POSIX locks, and a stress run of two writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "storage/check.h"
#include "storage/error.h"
#include "storage/format.h"
#include "support.h"

namespace storage {
namespace {

using testing::kPassword;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kName = 1, kNote = 4, kIcon = 5, kIcon40 = 7, kIcon48 = 8;
constexpr int64_t kDataStart = kDescriptorsOffset + 8 * kDescriptorSize;

// Another program holding a lock: a child process that takes a classic POSIX write lock
// on [pos, pos + len) of `path`, keeps it until told, and then exits.
class Holder {
 public:
  Holder(const std::string& path, int64_t pos, int64_t len, int hold_ms = -1) {
    signal(SIGPIPE, SIG_IGN);  // the child may be gone when it is told to go
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = pos;
      fl.l_len = len;
      char ok = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      if (hold_ms >= 0) {
        usleep(hold_ms * 1000);
      } else {
        char c;
        (void)!read(go[0], &c, 1);
      }
      _exit(0);
    }
    go_ = go[1];
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready[0]);
    close(ready[1]);
    close(go[0]);
  }
  ~Holder() {
    char c = 'x';
    (void)!write(go_, &c, 1);
    close(go_);
    int status;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_;
  int go_;
};

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_tool_table(table_, 3); }
  int64_t record_size() {
    std::string b = testing::plain_bytes(table_, kPassword);
    int32_t rs;
    std::memcpy(&rs, b.data() + 24, 4);
    return rs;
  }
  static double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  }

  TempDir dir_;
  std::string table_ = dir_.file("t.edb");
};

TEST_F(SharingTest, AHeldRecordFailsItsChangesAtOnce) {
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  std::string before = testing::read_file(table_);
  Holder host(table_, kDataStart + record_size(), 1);  // record 2
  ASSERT_TRUE(db.go_to_record(2));
  auto t = Clock::now();
  EXPECT_FALSE(db.write_field(kName, Value::text("changed")));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_EQ(db.read_field(kName), Value::text(""));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_FALSE(db.mark_deleted());
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_FALSE(db.pack_table());  // the table lock meets the held byte
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_LT(ms_since(t), 1500);  // one short retry each, no waiting (loose for busy machines)
  EXPECT_EQ(testing::read_file(table_), before);
  // Other records are free.
  ASSERT_TRUE(db.go_to_record(1));
  EXPECT_TRUE(db.write_field(kName, Value::text("changed")));
}

// Whether another program could take a classic POSIX write lock on the byte at `pos`.
bool another_program_can_lock(const std::string& path, int64_t pos) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = pos;
    fl.l_len = 1;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The blocks a large value takes past the side file's end are locked in runs, yet each is held
// against other programs until the change commits; a block another program holds there fails
// the write, which then leaves both files as they were.
TEST_F(SharingTest, ALargeValuesBlocksAreHeldUntilItsChangeCommits) {
  const std::string side = dir_.file("t.edt");
  const int64_t end = static_cast<int64_t>(testing::read_file(side).size());
  const std::string value = testing::pattern(int64_t{2} << 20, 3);
  const int64_t blocks = (static_cast<int64_t>(value.size()) + 499) / 500;
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.begin_change());
  ASSERT_TRUE(db.write_field(kIcon40, Value::bytes(value))) << db.error();
  for (int64_t n : {int64_t{0}, blocks / 2, blocks - 1}) {
    EXPECT_FALSE(another_program_can_lock(side, end + n * 512)) << "block " << n << " past the end";
  }
  ASSERT_TRUE(db.commit_change()) << db.error();
  EXPECT_TRUE(another_program_can_lock(side, end + (blocks / 2) * 512));
  EXPECT_EQ(db.read_field(kIcon40).data, value);

  const std::string table_before = testing::read_file(table_);
  const std::string side_before = testing::read_file(side);
  const int64_t now_end = static_cast<int64_t>(side_before.size());
  Holder host(side, now_end + 700 * 512, 1);  // a block the next value would take
  ASSERT_TRUE(db.go_to_record(3));
  EXPECT_FALSE(db.write_field(kIcon40, Value::bytes(value)));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_EQ(testing::read_file(table_), table_before);
  EXPECT_EQ(testing::read_file(side), side_before);
}

TEST_F(SharingTest, RecordCountWaitsForAHeldHeader) {
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  {
    Holder host(table_, kRecordCountOffset, 1, 800);
    auto t = Clock::now();
    EXPECT_EQ(db.record_count(), 3);  // held when asked, read once released
    EXPECT_GE(ms_since(t), 100);
  }
  {
    Holder host(table_, kRecordCountOffset, 1);
    EXPECT_FALSE(db.append_record());  // appending does not wait
    EXPECT_EQ(db.error(), kLockViolation);
    auto t = Clock::now();
    EXPECT_EQ(db.record_count(), 0);  // gives up after about two seconds
    EXPECT_EQ(db.error(), kLockViolation);
    EXPECT_GE(ms_since(t), 1900);
    EXPECT_LT(ms_since(t), 10000);
  }
  EXPECT_EQ(db.record_count(), 3);
}

TEST_F(SharingTest, AWholeFileLockKeepsOpenOut) {
  Holder host(table_, 0, 0x7fffffff);
  Database db;
  EXPECT_FALSE(db.open_table(table_, kPassword));
  EXPECT_EQ(db.error(), kLockViolation);
  EXPECT_EQ(db.open_table_count(), 0u);
}

TEST_F(SharingTest, DenyModesKeepOtherOpensOut) {
  Database a, b;
  OpenOptions exclusive;
  exclusive.share = ShareMode::exclusive;
  ASSERT_TRUE(a.open_table(table_, kPassword, exclusive));
  EXPECT_FALSE(b.open_table(table_, kPassword));
  EXPECT_EQ(b.error(), kSharingViolation);
  a.close_table();
  OpenOptions deny_write;
  deny_write.share = ShareMode::deny_write;
  ASSERT_TRUE(a.open_table(table_, kPassword, deny_write));
  EXPECT_FALSE(b.open_table(table_, kPassword));  // b would write
  OpenOptions ro;
  ro.read_only = true;
  EXPECT_TRUE(b.open_table(table_, kPassword, ro));
}

// What a second process gets when it opens the table read-write (deny-none): 0 or the code.
int open_in_another_process(const std::string& table) {
  pid_t pid = fork();
  if (pid == 0) {
    Database other;
    _exit(other.open_table(table, kPassword) ? 0 : -other.error());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? -WEXITSTATUS(status) : 1;
}

// Only an open that really keeps every other open out may skip its locks. A read-only open
// cannot deny anything on Linux (an exclusive lock needs write access), so it locks in every
// share mode and another program's held record stops its reads.
TEST_F(SharingTest, AReadOnlyOpenLocksInEveryShareMode) {
  struct Case {
    bool read_only;
    ShareMode share;
    bool keeps_others_out;
  } cases[] = {
      {true, ShareMode::deny_none, false},  {true, ShareMode::deny_read, false},
      {true, ShareMode::deny_write, false}, {true, ShareMode::exclusive, false},
      {false, ShareMode::deny_read, true},  {false, ShareMode::exclusive, true},
  };
  const int64_t record2 = kDataStart + record_size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.read_only ? "read-only" : "read-write") + " share mode " +
                 std::to_string(static_cast<int>(c.share)));
    Database db;
    OpenOptions o;
    o.read_only = c.read_only;
    o.share = c.share;
    ASSERT_TRUE(db.open_table(table_, kPassword, o)) << db.error();
    int other = open_in_another_process(table_);
    if (c.keeps_others_out) {
      EXPECT_EQ(other, kSharingViolation);
    } else if (c.share == ShareMode::deny_write) {
      EXPECT_EQ(other, c.read_only ? 0 : kSharingViolation);
    } else {
      EXPECT_EQ(other, 0);  // the mode asked for could not be had, so it is not relied on
    }
    Holder host(table_, record2, 1);  // a program that ignores the mode bytes
    ASSERT_TRUE(db.go_to_record(2));
    Value v = db.read_field(kName);
    if (c.keeps_others_out) {
      EXPECT_EQ(db.error(), 0);  // no record locks in a mode that keeps others out
      EXPECT_EQ(v.data, "tool1");
    } else {
      EXPECT_EQ(db.error(), kLockViolation);
      EXPECT_EQ(v.data, "");
    }
  }
}

// A removed record whose chains cannot be freed (another program holds the side-file
// header) stays marked where it stood, for a later pack; the pack reports the lock error.
TEST_F(SharingTest, APackThatCannotFreeAChainKeepsTheRecordInItsPlace) {
  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  for (int i = 3; i < 5; ++i) {
    ASSERT_TRUE(db.append_record());
    ASSERT_TRUE(db.write_field(kName, Value::text("tool" + std::to_string(i))));
  }
  ASSERT_TRUE(db.go_to_record(2));
  ASSERT_TRUE(db.write_field(kIcon, Value::bytes(testing::pattern(700, 2))));
  ASSERT_TRUE(db.mark_deleted());
  ASSERT_TRUE(db.go_to_record(4));  // no chains: removed whatever the side file's locks
  ASSERT_TRUE(db.mark_deleted());
  auto names = [&] {
    std::vector<std::string> out;
    for (int r = 1; r <= db.record_count(); ++r) {
      int32_t id = 0;
      EXPECT_TRUE(db.go_to_record(r) && db.read_record_id(&id));
      out.push_back(db.read_field(kName).data + (id < 0 ? " (marked)" : ""));
    }
    return out;
  };
  const std::string side = testing::read_file(dir_.file("t.edt"));
  {
    Holder host(dir_.file("t.edt"), 0, 1);
    EXPECT_FALSE(db.pack_table());
    EXPECT_EQ(db.error(), kLockViolation);
    EXPECT_EQ(db.current_record(), 0);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"tool0", "tool1 (marked)", "tool2", "tool4"}));
  EXPECT_EQ(testing::read_file(dir_.file("t.edt")), side);
  EXPECT_TRUE(testing::table_is_sound(table_));
  ASSERT_TRUE(db.go_to_record(2));
  EXPECT_EQ(db.read_field(kIcon).data, testing::pattern(700, 2));
  // Once the side file is free the next pack removes it.
  EXPECT_TRUE(db.pack_table()) << db.error();
  EXPECT_EQ(names(), (std::vector<std::string>{"tool0", "tool2", "tool4"}));
  EXPECT_TRUE(testing::table_is_sound(table_));
}

// Two of our programs writing different records meet each other's locks on the side file
// (its header, the blocks of the free list) and the journal's name: each waits for the
// other's change, briefly, rather than failing.
TEST_F(SharingTest, TwoWritersOnDifferentRecordsBothSucceed) {
  constexpr int kWrites = 120;
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    if (pids[w] == 0) {
      Database db;
      int failed = 0;
      // An open checks the table under the table lock and waits for no one, as the format's
      // open does: tried again.
      for (int i = 0; !db.open_table(table_, kPassword); ++i) {
        if (i == 1000) _exit(100);
        usleep(1000);
      }
      for (int i = 0; i < kWrites; ++i) {
        // Growing and shrinking chains take and give back blocks of the one free list.
        const size_t len = (i * 977 + w * 331) % 3000;
        const bool ok = db.go_to_record(w + 2) &&
                        (i % 3 == 0 ? db.write_field(kName, Value::text("w" + std::to_string(i)))
                                    : db.write_field(kIcon + 2 * (i % 2),
                                                     Value::bytes(testing::pattern(len, i))));
        if (!ok) {
          ++failed;
          std::fprintf(stderr, "writer %d write %d: %d\n", w, i, db.error());
        }
      }
      _exit(failed > 99 ? 99 : failed);
    }
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed";
  }
  EXPECT_TRUE(testing::table_is_sound(table_));
}

// The check reads the table under its whole-file locks: while another program holds a record,
// it says so rather than reading a change half made.
TEST_F(SharingTest, TheCheckTakesTheTablesLocks) {
  Holder host(table_, kDataStart, 1);
  const auto t = Clock::now();
  const auto found = check_table(native_file_system(), table_, kPassword);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("another program holds it"), std::string::npos) << found[0];
  EXPECT_GE(ms_since(t), 1500);  // it waited for it first
}

// Values that tell who wrote them: "w<writer> s<seq> r<record id> n<length>|" and a body
// derived from the tag, so a torn or cross-linked value shows.
std::string tagged(int writer, int seq, int32_t id, size_t len) {
  std::string tag = "w" + std::to_string(writer) + " s" + std::to_string(seq) + " r" +
                    std::to_string(id) + " n" + std::to_string(len) + "|";
  std::string body = testing::pattern(len, writer * 100000 + seq);
  for (char& c : body) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  return tag + body;
}
bool parse_tag(const std::string& v, int* writer, int* seq, int32_t* id = nullptr) {
  int32_t for_id;
  size_t len;
  if (std::sscanf(v.c_str(), "w%d s%d r%d n%zu|", writer, seq, &for_id, &len) != 4) return false;
  if (id) *id = for_id;
  return v == tagged(*writer, *seq, for_id, len);
}

// One writer: appends, writes and marks its own records (found by id) and packs, retrying
// whatever meets the other's locks. Writes its last value per (id, field) to `log`, and to
// `log`.strays each (id, field) that an empty write meant for another record may have landed
// in: an empty value carries no tag, so only this record tells such a write from a lost one.
void run_writer(const std::string& table, int writer, int ops, const std::string& log) {
  Database db;
  while (!db.open_table(table, kPassword)) usleep(1000);
  std::mt19937 rng(writer * 7 + 1);
  std::vector<int32_t> mine;
  std::map<std::pair<int32_t, int>, int> last;
  std::ofstream strays(log + ".strays");
  auto retry = [](auto op) {
    for (int i = 0; i < 200; ++i) {
      if (op()) return true;
      usleep(500 + i * 100);
    }
    return false;
  };
  auto locate = [&](int32_t id) -> int {
    int n = db.record_count();
    for (int r = 1; r <= n; ++r) {
      int32_t got = 0;
      if (db.go_to_record(r) && db.read_record_id(&got) && got == id) return r;
    }
    return 0;
  };
  const int fields[] = {kNote, kIcon, kIcon40, kIcon48};
  for (int seq = 1; seq <= ops; ++seq) {
    int op = rng() % 100;
    if (mine.size() < 3 || op < 12) {
      int32_t id = 0;
      retry([&] { return db.append_record() && db.read_record_id(&id); });
      if (id > 0) mine.push_back(id);
    } else if (op < 90) {
      int32_t id = mine[rng() % mine.size()];
      int f = fields[rng() % 4];
      std::string v = rng() % 5 == 0 ? "" : tagged(writer, seq, id, rng() % 3000);
      // Nothing holds a record in place between calls: a pack by the other writer may move
      // it between finding and writing, and the value lands in another record. Records
      // only move down, so finding the same id there afterwards proves the write hit it.
      bool ok = retry([&] {
        int r = locate(id);
        // Only this writer marks its records, so a miss means a pack moved the record past
        // the search: look again.
        if (r == 0) return false;
        int32_t after = 0;
        if (!db.go_to_record(r) ||
            !db.write_field(f, f == kNote ? Value::text(v) : Value::bytes(v))) {
          return false;
        }
        // A failed read leaves the record the write landed in unknown: -1 stands for any.
        bool read = db.read_record_id(&after);
        if (v.empty() && (!read || after != id)) strays << (read ? after : -1) << " " << f << "\n";
        return read && after == id;
      });
      if (ok) last[{id, f}] = v.empty() ? -seq : seq;
    } else if (op < 96) {
      size_t k = rng() % mine.size();
      int32_t id = mine[k];
      retry([&] {
        int r = locate(id);
        return r != 0 && db.go_to_record(r) && db.mark_deleted();
      });
      mine.erase(mine.begin() + k);
      for (int f : fields) last.erase({id, f});
    } else {
      retry([&] { return db.pack_table(); });
    }
  }
  std::ofstream out(log);
  for (const auto& [key, seq] : last) out << key.first << " " << key.second << " " << seq << "\n";
}

TEST_F(SharingTest, TwoWritersKeepTheTableSound) {
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    if (pids[w] == 0) {
      run_writer(table_, w + 1, 800, dir_.file("log" + std::to_string(w + 1)));
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_TRUE(testing::table_is_sound(table_));

  Database db;
  ASSERT_TRUE(db.open_table(table_, kPassword));
  std::map<std::pair<int32_t, int>, std::string> values;
  int n = db.record_count();
  for (int r = 1; r <= n; ++r) {
    ASSERT_TRUE(db.go_to_record(r));
    int32_t id = 0;
    ASSERT_TRUE(db.read_record_id(&id));
    for (int f : {kNote, kIcon, kIcon40, kIcon48}) {
      std::string v = db.read_field(f).data;
      ASSERT_EQ(db.error(), 0);
      int writer, seq;
      ASSERT_TRUE(v.empty() || parse_tag(v, &writer, &seq)) << "record " << r << " field " << f;
      if (id > 0) values[{id, f}] = v;
    }
  }
  // Each writer's last value of a field of its own live record is still there, unless the
  // other writer wrote over it (possible when a pack moved the record between calls).
  for (int w = 1; w <= 2; ++w) {
    std::ifstream in(dir_.file("log" + std::to_string(w)));
    std::set<std::pair<int32_t, int>> erased_by_other;
    std::ifstream other(dir_.file("log" + std::to_string(3 - w) + ".strays"));
    for (int32_t sid, sf; other >> sid >> sf;) erased_by_other.insert({sid, sf});
    int32_t id;
    int f, seq;
    int checked = 0;
    while (in >> id >> f >> seq) {
      auto it = values.find({id, f});
      if (it == values.end()) continue;
      int writer = 0, got = 0;
      int32_t meant = 0;
      // Overwritten by the other writer, or by a write that missed its record.
      if (!it->second.empty() && parse_tag(it->second, &writer, &got, &meant) &&
          (writer != w || meant != id)) {
        continue;
      }
      if (it->second.empty() &&
          (erased_by_other.count({id, f}) || erased_by_other.count({-1, f}))) {
        continue;
      }
      if (seq < 0) {
        EXPECT_EQ(it->second, "") << "writer " << w << " id " << id << " field " << f;
      } else {
        EXPECT_EQ(got, seq) << "writer " << w << " id " << id << " field " << f;
      }
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
}  // namespace storage

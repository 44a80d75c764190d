// The machine stops at every moment of each change, and then another program that knows
// nothing of our journal (the host) works on the table before we open it again. Whatever it
// did must survive our next open, which finishes our change only where nothing but our own
// change explains what it finds, the host's very same edit included (that edit then stays: the
// value it wrote, the records its pack removed gone); the table must stay sound (at worst
// blocks in no chain), and our next change must succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "crash_file.h"
#include "storage/check.h"
#include "storage/filename.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

using testing::CrashFileSystem;
using testing::Files;
using testing::files_of;
using testing::JournalBlind;
using testing::kPassword;
using testing::pattern;
using testing::put_files;

constexpr char kTable[] = "/t.edb";
constexpr int kName = 1, kIcon = 5, kIcon40 = 7, kIcon48 = 8;
constexpr int kFields = 8;

struct Record {
  int32_t id = 0;
  std::vector<std::string> values;
  bool operator==(const Record&) const = default;
};
using Records = std::vector<Record>;

Records read_records(Database& db) {
  Records out;
  const int n = db.record_count();
  for (int r = 1; r <= n; ++r) {
    EXPECT_TRUE(db.go_to_record(r));
    Record rec;
    EXPECT_TRUE(db.read_record_id(&rec.id));
    for (int f = 1; f <= kFields; ++f) {
      rec.values.push_back(db.read_field(f).data);
      EXPECT_EQ(db.error(), 0) << "record " << r << " field " << f;
    }
    out.push_back(rec);
  }
  return out;
}

// A pack cut off leaves husks where records stood: marked deleted, holding nothing.
bool is_husk(const Record& r) {
  return r.id < 0 && r.values == std::vector<std::string>(kFields);
}

// The record with this id, marked or not (a husk only when there is nothing else).
const Record* by_id(const Records& records, int32_t id) {
  const Record* husk = nullptr;
  for (const Record& r : records) {
    if (r.id != id && r.id != -id) continue;
    if (!is_husk(r)) return &r;
    husk = &r;
  }
  return husk;
}

// One of our changes: what it does, on which record and field, and what it leaves there.
struct OurChange {
  const char* what;
  std::function<bool(Database&)> op;
  int record = 0;  // 1-based, before the change; 0 for none
  int field = 0;
  std::string value;
  bool several_blocks = false;  // old or new value spans blocks rewritten in place
};

// What the other program does after the crash.
enum class Act { nothing, same_edit, rename_other, icon_other, append_same_icon, mark_other };
const char* name_of(Act a) {
  switch (a) {
    case Act::nothing:
      return "nothing";
    case Act::same_edit:
      return "the very same edit";
    case Act::rename_other:
      return "a name change of another record";
    case Act::icon_other:
      return "an icon write to another record";
    case Act::append_same_icon:
      return "an append of a record holding the same icon bytes";
    case Act::mark_other:
      return "a delete mark of another record";
  }
  return "";
}

constexpr int kOther = 2;  // the record the other program works on
constexpr int kNext = 6;   // the record our next change works on

class CrashThenOtherProgramTest : public ::testing::Test {
 protected:
  // testing::make_sample_tools, with the records `marked` (1-based, past kNext) marked: what
  // a pack removes.
  void build(int records, int32_t name_size, std::vector<int> marked) {
    base_.files.clear();
    ASSERT_NO_FATAL_FAILURE(testing::make_sample_tools(base_, kTable, records, false, name_size));
    Database db(base_);
    ASSERT_TRUE(db.open_table(kTable, kPassword));
    for (int r : marked) {
      ASSERT_TRUE(db.go_to_record(r));
      ASSERT_TRUE(db.mark_deleted());
    }
    before_ = read_records(db);
    marked_ = std::move(marked);
    db.close_table();
    start_ = files_of(base_);
  }

  // Our change on `disk`, the machine stopping before write k (0: never). The writes it asks for.
  static int64_t run(MemoryFileSystem& disk, const OurChange& c, int64_t k) {
    CrashFileSystem crashing(disk, k, files_of(disk));
    Database db(crashing);
    EXPECT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    const bool ok = c.op(db);
    if (k == 0) {
      EXPECT_TRUE(ok) << db.error();
    }
    return crashing.writes();
  }

  // The other program's action; false when it fails.
  bool act(MemoryFileSystem& disk, Act a, const OurChange& c) {
    if (a == Act::nothing) return true;
    JournalBlind blind(disk);
    Database host(blind);
    OpenOptions direct;
    direct.rollback_journal = false;
    if (!host.open_table(kTable, kPassword, direct)) {
      ADD_FAILURE() << "the other program cannot open the table: " << host.error();
      return false;
    }
    bool ok = false;
    switch (a) {
      case Act::nothing:
        break;
      case Act::same_edit:
        ok = c.op(host);
        break;
      case Act::rename_other:
        ok = host.go_to_record(kOther) && host.write_field(kName, Value::text("host name"));
        break;
      case Act::icon_other:
        ok = host.go_to_record(kOther) && host.write_field(kIcon40, Value::bytes(pattern(900, 55)));
        break;
      case Act::append_same_icon:
        ok = host.append_record() && host.write_field(kName, Value::text("host tool")) &&
             host.write_field(kIcon, Value::bytes(icon_bytes(c)));
        break;
      case Act::mark_other:
        ok = host.go_to_record(kOther) && host.mark_deleted();
        break;
    }
    EXPECT_TRUE(ok) << "the other program's " << name_of(a) << " failed: " << host.error();
    return ok;
  }

  static std::string icon_bytes(const OurChange& c) {
    return c.field == kIcon && !c.value.empty() ? c.value : pattern(1300, 0);
  }

  // Our next change, on a record neither touched, and what everything reads afterwards.
  void next_change(MemoryFileSystem& disk, Records* after) {
    Database db(disk);
    ASSERT_TRUE(db.open_table(kTable, kPassword)) << db.error();
    Records now = read_records(db);
    const Record* next = by_id(now, before_[kNext - 1].id);
    ASSERT_NE(next, nullptr);
    int number = 0;
    for (size_t i = 0; i < now.size(); ++i) {
      if (&now[i] == next) number = static_cast<int>(i) + 1;
    }
    ASSERT_TRUE(db.go_to_record(number));
    ASSERT_TRUE(db.write_field(kIcon48, Value::bytes(pattern(777, 3)))) << db.error();
    ASSERT_TRUE(db.write_field(kName, Value::text("next"))) << db.error();
    *after = read_records(db);
  }

  // Whether the crash left any of our change on the table's files.
  bool reached(const MemoryFileSystem& disk) const {
    for (const auto& [path, bytes] : start_) {
      if (path.find(".journal") == std::string::npos && disk.bytes(path) != bytes) return true;
    }
    return false;
  }

  // What a sound outcome is: see the file comment. `reached`: the crash left some of our change
  // on the table's files; unless its journal was set aside, our change must then be whole.
  void judge(const OurChange& c, Act a, const Records& got, MemoryFileSystem& disk, bool reached) {
    const bool set_aside = disk.files.count(set_aside_journal_path(kTable, 1)) > 0;
    const bool finished = reached && !set_aside;
    ++tally_.runs;
    tally_.finished += finished;
    tally_.set_aside += set_aside;
    // At worst blocks in no chain.
    for (const std::string& p : check_table(disk, kTable, kPassword)) {
      EXPECT_NE(p.find("leaked"), std::string::npos) << p;
    }
    EXPECT_FALSE(disk.files.count(journal_file_path(kTable))) << "a journal is left in the way";
    const bool ours_pack = std::string(c.what).rfind("pack", 0) == 0;
    const bool ours_append = std::string(c.what) == "append";
    for (size_t i = 0; i < before_.size(); ++i) {
      const Record& was = before_[i];
      const int number = static_cast<int>(i) + 1;
      const Record* now = by_id(got, was.id);
      const bool marked = std::find(marked_.begin(), marked_.end(), number) != marked_.end();
      if (marked && ours_pack) {
        EXPECT_TRUE(!finished || !now || is_husk(*now)) << "the pack is not finished";
        // Gone, or still there marked with everything it held (its husk is no record).
        if (now && !is_husk(*now)) {
          EXPECT_LT(now->id, 0) << "a removed record came back live";
          EXPECT_TRUE(*now == was) << "record " << number;
        }
        continue;
      }
      ASSERT_NE(now, nullptr) << "record " << number << " is gone";
      Record want = was;
      if (number == kNext) {
        want.values[kIcon48 - 1] = pattern(777, 3);
        want.values[kName - 1] = "next";
      }
      if (number == kOther) {
        switch (a) {
          case Act::rename_other:
            want.values[kName - 1] = "host name";
            break;
          case Act::icon_other:
            want.values[kIcon40 - 1] = pattern(900, 55);
            break;
          case Act::mark_other:
            want.id = -want.id;
            break;
          default:
            break;
        }
      }
      if (number == c.record) {
        if (c.field == 0) {
          // A mark: old or new.
          EXPECT_TRUE(!finished || now->id < 0) << "the mark is not finished";
          if (now->id == -want.id) want.id = -want.id;
        } else {
          const std::string& v = now->values[c.field - 1];
          const std::string& old = want.values[c.field - 1];
          EXPECT_TRUE(!finished || v == c.value) << "the value is not finished";
          if (v == c.value) {
            want.values[c.field - 1] = c.value;
          } else if (v != old) {
            // Other bytes only where a value over several blocks was rewritten in place and
            // the other program acted before the journal could put it back.
            EXPECT_TRUE(c.several_blocks && a != Act::nothing)
                << "record " << number << " field " << c.field << " holds neither value";
            want.values[c.field - 1] = v;
          }
        }
      }
      EXPECT_EQ(*now, want) << "record " << number;
    }
    // Appended records: ours (empty) and the other program's.
    size_t extra = 0;
    bool host_tool = false;
    for (const Record& r : got) {
      if (is_husk(r) && by_id(before_, r.id)) {
        EXPECT_TRUE(ours_pack && a != Act::nothing) << "a husk of record id " << -r.id;
        continue;
      }
      if (by_id(before_, r.id)) continue;
      ++extra;
      if (r.values[kName - 1] == "host tool") {
        host_tool = true;
        EXPECT_EQ(r.values[kIcon - 1], icon_bytes(c));
      } else {
        EXPECT_EQ(r.values, std::vector<std::string>(kFields)) << "an appended record";
      }
    }
    EXPECT_EQ(host_tool, a == Act::append_same_icon);
    if (a == Act::same_edit) {
      const bool kept = identical_edit_kept(c, got, extra);
      EXPECT_TRUE(kept) << "the other program's very same edit was undone";
      ++tally_.identical;
      tally_.identical_kept += kept;
    }
    const size_t host_appends = (a == Act::append_same_icon) + (a == Act::same_edit && ours_append);
    EXPECT_GE(extra, host_appends);
    EXPECT_LE(extra, host_appends + ours_append);
    // (Any open of the other program's cuts off a record past the count, undoing our
    // append before its count was written: then none of it is left to finish.)
    if (finished && ours_append && a == Act::nothing) {
      EXPECT_EQ(extra, host_appends + 1) << "the append is not finished";
    }
    if (a == Act::nothing && !ours_append) {
      EXPECT_EQ(extra, 0u);
    }
  }

  // Every crash point of `c` times every action; returns how many were tried.
  int every_crash_then_every_action(const OurChange& c) {
    MemoryFileSystem whole;
    put_files(start_, &whole);
    const int64_t writes = run(whole, c, 0);
    const Files after_change = files_of(whole);
    int tried = 0;
    for (int64_t k = 1; k <= writes + 1; ++k) {
      for (Act a : {Act::nothing, Act::same_edit, Act::rename_other, Act::icon_other,
                    Act::append_same_icon, Act::mark_other}) {
        SCOPED_TRACE(std::string(c.what) + ": the machine stops before write " + std::to_string(k) +
                     " of " + std::to_string(writes) + ", then " + name_of(a));
        MemoryFileSystem disk;
        put_files(start_, &disk);
        run(disk, c, k <= writes ? k : 0);
        const bool ours = reached(disk);
        if (!act(disk, a, c)) return tried;
        if (a == Act::nothing) {
          // Nothing else happened: our next open leaves the table as before or as after.
          Database db(disk);
          EXPECT_TRUE(db.open_table(kTable, kPassword)) << db.error();
          db.close_table();
          Files now = files_of(disk);
          EXPECT_TRUE(now == (ours ? after_change : start_))
              << (ours ? "the change is not finished" : "none of the change reached the table");
        }
        Records got;
        next_change(disk, &got);
        judge(c, a, got, disk, ours);
        ++tried;
        if (HasFailure()) return tried;
      }
    }
    std::printf("%s: %lld crash points x 6 actions of the other program: %d tried, all sound\n",
                c.what, static_cast<long long>(writes + 1), tried);
    return tried;
  }

  // Every crash point of `c` times every action, then our next open stopped at every write
  // of its recovery, then our next change; the other program acts before that open, or when
  // `act_after` after it, on the table the stopped recovery left. Returns how many were tried.
  int every_crash_then_every_action_then_every_recovery_crash(const OurChange& c, bool act_after) {
    MemoryFileSystem whole;
    put_files(start_, &whole);
    const int64_t writes = run(whole, c, 0);
    int tried = 0;
    for (int64_t k = 1; k <= writes; ++k) {
      for (Act a : {Act::nothing, Act::same_edit, Act::rename_other, Act::icon_other,
                    Act::append_same_icon, Act::mark_other}) {
        for (int64_t j = 1;; ++j) {
          SCOPED_TRACE(std::string(c.what) + ": the machine stops before write " +
                       std::to_string(k) + " of " + std::to_string(writes) + ", then " +
                       name_of(a) + (act_after ? " after" : " before") + " our next open" +
                       ", stopped before its write " + std::to_string(j));
          MemoryFileSystem disk;
          put_files(start_, &disk);
          run(disk, c, k);
          if (!disk.files.count(journal_file_path(kTable))) break;  // nothing to finish
          const bool ours = reached(disk);
          if (!act_after && !act(disk, a, c)) return tried;
          {
            CrashFileSystem crashing(disk, j);
            Database db(crashing);
            db.open_table(kTable, kPassword);
            if (!crashing.stopped()) break;
          }
          if (act_after && !act(disk, a, c)) return tried;
          Records got;
          next_change(disk, &got);
          judge(c, a, got, disk, ours);
          ++tried;
          if (HasFailure()) return tried;
        }
      }
    }
    std::printf(
        "%s: %lld crash points x 6 actions %s x every write of the recovery: %d tried, "
        "all sound\n",
        c.what, static_cast<long long>(writes), act_after ? "after" : "before", tried);
    return tried;
  }

  // Whether the other program's very same edit is in effect: the value it wrote, the mark it
  // made, the records its pack removed gone, the record it appended there.
  bool identical_edit_kept(const OurChange& c, const Records& got, size_t extra) const {
    const std::string what = c.what;
    if (what.rfind("pack", 0) == 0) {
      for (int number : marked_) {
        const Record* now = by_id(got, before_[static_cast<size_t>(number) - 1].id);
        if (now && !is_husk(*now)) return false;
      }
      return true;
    }
    if (what == "append") return extra >= 1;
    const Record* now = by_id(got, before_[static_cast<size_t>(c.record) - 1].id);
    if (!now) return false;
    if (c.field == 0) return now->id < 0;
    return now->values[static_cast<size_t>(c.field) - 1] == c.value;
  }

  struct Tally {
    int runs = 0, finished = 0, set_aside = 0;
    int identical = 0, identical_kept = 0;
  } tally_;
  void TearDown() override {
    std::printf(
        "%d runs: our change finished in %d, its journal set aside in %d; the other program's "
        "very same edit in %d, kept in %d\n",
        tally_.runs, tally_.finished, tally_.set_aside, tally_.identical, tally_.identical_kept);
  }

  MemoryFileSystem base_;
  Files start_;
  Records before_;
  std::vector<int> marked_;
};

// Each kind of change as our own, with what it leaves and where.
std::vector<OurChange> every_kind_of_change() {
  const std::string grown = pattern(4200, 7), shrunk = pattern(10, 8);
  const std::string text(200, 'w');
  const OurChange changes[] = {
      {"a text",
       [=](Database& db) { return db.go_to_record(3) && db.write_field(kName, Value::text(text)); },
       3, kName, text, false},
      {"a byte string that grows its chain",
       [=](Database& db) {
         return db.go_to_record(1) && db.write_field(kIcon, Value::bytes(grown));
       },
       1, kIcon, grown, true},
      {"a byte string that shrinks its chain",
       [=](Database& db) {
         return db.go_to_record(5) && db.write_field(kIcon, Value::bytes(shrunk));
       },
       5, kIcon, shrunk, false},
      {"an emptying write",
       [](Database& db) { return db.go_to_record(5) && db.write_field(kIcon, Value::bytes("")); },
       5, kIcon, "", false},
      {"append", [](Database& db) { return db.append_record(); }, 0, 0, "", false},
      {"mark", [](Database& db) { return db.go_to_record(4) && db.mark_deleted(); }, 4, 0, "",
       false},
      {"pack", [](Database& db) { return db.pack_table(); }, 0, 0, "", false},
  };
  return {std::begin(changes), std::end(changes)};
}

TEST_F(CrashThenOtherProgramTest, EveryCrashPointOfEveryChangeThenEveryAction) {
  build(8, 260, {7});
  int tried = 0;
  for (const OurChange& c : every_kind_of_change()) {
    tried += every_crash_then_every_action(c);
    if (HasFailure()) return;
  }
  std::printf("in all: %d crash points and actions, every one sound\n", tried);
}

// The same, with our next open stopped at every write of the recovery it makes (finishing our
// change), the other program acting before that open or after it, on what the stopped recovery
// left: the open after that finishes it or sets the journal aside, and what the other program did
// stays (a pack finished in parts of its writes would show it a record twice).
TEST_F(CrashThenOtherProgramTest, EveryCrashPointThenEveryActionThenEveryRecoveryCrash) {
  build(8, 260, {7});
  int tried = 0;
  for (bool act_after : {false, true}) {
    for (const OurChange& c : every_kind_of_change()) {
      tried += every_crash_then_every_action_then_every_recovery_crash(c, act_after);
      if (HasFailure()) return;
    }
  }
  build(30, 20000, {7, 12, 20});
  for (bool act_after : {false, true}) {
    tried += every_crash_then_every_action_then_every_recovery_crash(
        {"pack over several batches", [](Database& db) { return db.pack_table(); }, 0, 0, "",
         false},
        act_after);
    if (HasFailure()) return;
  }
  std::printf("in all: %d crash points, actions and recovery crashes, every one sound\n", tried);
}

// Records of 20,804 bytes are packed seven to a batch: 30 of them in five batches, with
// removals in three, so the pack's writes move records across batches.
TEST_F(CrashThenOtherProgramTest, EveryCrashPointOfAPackOverSeveralBatchesThenEveryAction) {
  build(30, 20000, {7, 12, 20});
  every_crash_then_every_action(
      {"pack over several batches", [](Database& db) { return db.pack_table(); }, 0, 0, "", false});
}

}  // namespace
}  // namespace storage

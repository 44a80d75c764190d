// The tool table on real protected tables of the shapes the host has shipped, and the merge
// of tools into a table that may have them already.
#include "editing/tool_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

#include "editing/display_name.h"
#include "editing/tool_merge.h"
#include "host_text.h"
#include "platform/gbk.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/file.h"
#include "storage/format.h"
#include "storage/testing/fault_file.h"
#include "storage/testing/memory_file.h"

namespace editing {
namespace {

namespace fs = std::filesystem;

int width(std::string_view t) {
  return static_cast<int>(t.size()) * 6;
}

std::vector<storage::NewField> eight_fields(int name_width = 60) {
  return host_table_fields(kToolFieldCount,
                           {{ToolField::name, name_width}, {ToolField::display_name, 80}});
}

ToolRecord sample(std::string_view name) {
  ToolRecord t;
  t.name = G(name);
  t.path = G(std::string(R"(岚澄工具箱目录\Tools\)") + std::string(name) + ".exe -x C:\\cfg");
  t.directory = G(R"(岚澄工具箱目录\Tools\)");
  t.description = G("说明：") + t.name;
  t.icon32 = std::string("\x89PNG\r\n\x1a\n\0\0 32", 14);
  t.icon40 = std::string("\x89PNG 40", 7);
  t.icon48 = std::string(3000, '\x48');  // longer than one side-file block
  return t;
}

// A tool as a table stores it after an add with the display name as given.
ToolRecord stored(ToolRecord t, std::string_view display_name = "") {
  t.display_name = std::string(display_name);
  return t;
}

class ToolTableTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("toolmgr-tooltable-" + std::to_string(std::random_device{}()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Reading a field the table lacks is fatal; here it fails the test instead.
    storage::set_fatal_handler([](std::string_view report) { ADD_FAILURE() << report; });
  }
  void TearDown() override {
    storage::set_fatal_handler({});
    table_.close();  // Windows removes no file that is open
    fs::remove_all(dir_);
  }

  // Creates a table of these fields and opens it, as a category is opened.
  void open(const std::vector<storage::NewField>& fields, const char* password = "kestrova907") {
    table_.close();
    const std::u8string native = (dir_ / ("t" + std::to_string(++tables_) + ".edb")).u8string();
    path_.assign(native.begin(), native.end());
    std::string error;
    ASSERT_TRUE(storage::create_table(path_, fields, password, &error)) << error;
    ASSERT_EQ(table_.open(path_), OpenResult::opened) << table_.error();
  }
  void reopen() { ASSERT_EQ(table_.open(path_), OpenResult::opened) << table_.error(); }
  std::vector<ToolRecord> all() {
    std::vector<ToolRecord> tools;
    EXPECT_TRUE(table_.read_all(&tools));
    return tools;
  }
  ToolRef ref(int64_t record) {
    ToolRecord t;
    ToolRef r;
    EXPECT_TRUE(table_.read(record, &t, &r)) << record;
    return r;
  }

  fs::path dir_;
  int tables_ = 0;
  std::string path_;
  storage::Database db_;
  ToolTable table_{db_};
};

TEST_F(ToolTableTest, OpensOnlyTheToolboxsTablesOfEnoughFields) {
  std::vector<storage::NewField> five = eight_fields();
  five.resize(5);
  const std::string plain = (dir_ / "plain.edb").string(), old = (dir_ / "old.edb").string();
  std::string error;
  ASSERT_TRUE(storage::create_table(plain, eight_fields(), "another password", &error)) << error;
  ASSERT_TRUE(storage::create_table(old, five, std::string(kTablePassword), &error)) << error;
  EXPECT_EQ(table_.open(plain), OpenResult::failed);
  EXPECT_FALSE(table_.is_open());
  EXPECT_EQ(table_.open((dir_ / "missing.edb").string()), OpenResult::failed);
  EXPECT_EQ(table_.open(old), OpenResult::too_few_fields);
  std::vector<storage::NewField> six = eight_fields();
  six.resize(6);
  open(six);
  EXPECT_EQ(table_.count(), 0);
}

TEST_F(ToolTableTest, EightFieldsAddListSaveRenameExchangeAndRemove) {
  open(eight_fields());
  ToolRecord a = sample("CPU-Z绿色汉化版");
  ASSERT_EQ(table_.add(a, AddMode::compute_display_name, width), AddResult::added);
  ASSERT_EQ(table_.add(stored(sample("GPU-Z"), "GPU"), AddMode::as_stored), AddResult::added);
  reopen();
  ASSERT_EQ(table_.count(), 2);

  // The list reads the four shown fields only.
  std::vector<std::pair<int64_t, ListCells>> rows;
  table_.list([&](const ToolRef& r, const ListCells& c) {
    EXPECT_EQ(r.name, c[0]);
    EXPECT_EQ(r.path, c[1]);
    rows.push_back({r.record, c});
  });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].first, 2);
  EXPECT_EQ(rows[0].second, (ListCells{a.name, a.path, a.directory, a.description}));

  ToolRecord back;
  ToolRef first;
  ASSERT_TRUE(table_.read(1, &back, &first));
  EXPECT_EQ(back, stored(a, G("CPU-Z 绿色汉/换行/化版")));
  EXPECT_EQ(first.record, 1);
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(first.name, a.name);
  EXPECT_EQ(all()[1], stored(sample("GPU-Z"), "GPU"));

  ToolRecord changed = back;
  changed.name = G("一二三四五六七八");
  changed.icon40.clear();
  EXPECT_EQ(table_.save(first, changed, width), SaveResult::saved);
  // A tool renamed is named anew: the old name no longer addresses it.
  EXPECT_FALSE(table_.rename(first, G("自定/换行/名字")));
  EXPECT_TRUE(table_.moved());
  ASSERT_TRUE(table_.read(1, &back, &first));
  ASSERT_TRUE(table_.rename(first, G("自定/换行/名字")));
  EXPECT_FALSE(table_.moved());
  std::string display_name;
  ASSERT_TRUE(table_.read_display_name(first, &display_name));
  EXPECT_EQ(display_name, G("自定/换行/名字"));
  reopen();
  changed.display_name = G("自定/换行/名字");
  EXPECT_EQ(all(), (std::vector<ToolRecord>{changed, stored(sample("GPU-Z"), "GPU")}));

  EXPECT_EQ(table_.exchange(ref(1), ref(2)), ExchangeResult::exchanged);
  reopen();
  EXPECT_EQ(all(), (std::vector<ToolRecord>{stored(sample("GPU-Z"), "GPU"), changed}));

  EXPECT_EQ(table_.remove(ref(1)), RemoveResult::removed);
  reopen();
  EXPECT_EQ(all(), std::vector<ToolRecord>{changed});
}

// Older hosts' tables: whatever optional field is missing is neither read nor written.
TEST_F(ToolTableTest, SevenAndSixFieldTablesTouchOnlyTheirFields) {
  const std::vector<storage::NewField> f = eight_fields();
  const std::vector<std::vector<storage::NewField>> shapes = {
      {f[0], f[1], f[2], f[3], f[4], f[6], f[7]},
      {f[0], f[1], f[2], f[3], f[4], f[5], f[6]},
      {f[0], f[1], f[2], f[3], f[4], f[6]},
      {f[0], f[1], f[2], f[3], f[4], f[5]},
  };
  for (size_t s = 0; s < shapes.size(); ++s) {
    SCOPED_TRACE(s);
    open(shapes[s]);
    const bool has_display_name = table_.has(ToolField::display_name);
    ToolRecord t = sample("abcdefghijklmnop");
    ASSERT_EQ(table_.add(t, AddMode::compute_display_name, width), AddResult::added);
    ASSERT_EQ(table_.add(sample("second"), AddMode::as_stored), AddResult::added);
    EXPECT_EQ(table_.save(ref(1), t, width), SaveResult::saved);
    EXPECT_EQ(table_.rename(ref(1), "x"), has_display_name);
    reopen();
    ToolRecord expected = t;
    expected.display_name = has_display_name ? "x" : "";
    if (!table_.has(ToolField::icon40)) expected.icon40.clear();
    if (!table_.has(ToolField::icon48)) expected.icon48.clear();
    EXPECT_EQ(all().at(0), expected);
    EXPECT_EQ(table_.exchange(ref(1), ref(2)), ExchangeResult::exchanged);
    EXPECT_EQ(all().at(1), expected);
  }
}

TEST_F(ToolTableTest, UneditedCutTextGoesBackByteForByte) {
  open(eight_fields(5));
  // 6 bytes into a 5-byte field: cut by bytes, as the host does.
  ToolRecord t = sample("abcd中");
  const std::optional<Cut> cut = table_.first_cut(t);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->field, ToolField::name);
  EXPECT_EQ(cut->bytes, 6u);
  EXPECT_EQ(cut->kept, 5);
  ASSERT_EQ(table_.add(t, AddMode::compute_display_name, width), AddResult::added);

  // A value cut through a character: shown with U+FFFD, stored back unchanged.
  ToolRecord back;
  ToolRef r;
  ASSERT_TRUE(table_.read(1, &back, &r));
  ASSERT_EQ(back.name, G("abcd中").substr(0, 5));
  EXPECT_FALSE(table_.first_cut(back));
  const platform::EditableText shown(back.name);
  EXPECT_EQ(shown.shown(), "abcd\ufffd");
  ToolRecord edited = back;
  ASSERT_TRUE(shown.to_gbk(shown.shown(), &edited.name));
  ASSERT_EQ(table_.save(r, edited, width), SaveResult::saved);
  reopen();
  EXPECT_EQ(all().at(0).name, G("abcd中").substr(0, 5));

  ToolRecord zero = sample("z");
  zero.description += std::string(1, '\0');
  ASSERT_TRUE(table_.first_cut(zero));
  EXPECT_EQ(table_.first_cut(zero)->why, Cut::Why::zero_byte);
}

// A value of a field the table lacks would be lost as surely as a cut text.
TEST_F(ToolTableTest, AValueOfAFieldTheTableLacksIsNotKept) {
  std::vector<storage::NewField> six = eight_fields();
  six.resize(6);  // no 图标40, no 图标48
  open(six);
  struct Case {
    ToolField field;
    bool kept;
  };
  for (const Case& c : {Case{ToolField::icon40, false}, Case{ToolField::icon48, false},
                        Case{ToolField::display_name, true}, Case{ToolField::icon32, true}}) {
    ToolRecord t = sample("x");
    t.icon40.clear();
    t.icon48.clear();
    t[c.field] = "\x89PNG";
    const std::optional<Cut> cut = table_.first_cut(t);
    EXPECT_EQ(!cut, c.kept) << field_name(c.field);
    if (cut) {
      EXPECT_EQ(cut->field, c.field);
      EXPECT_EQ(cut->why, Cut::Why::no_field);
    }
  }
}

TEST_F(ToolTableTest, NoTableMeansNoToolAndNoFatalRead) {
  ToolRef first_record;
  first_record.record = 1;
  ToolRecord out;
  EXPECT_FALSE(table_.read(1, &out));
  EXPECT_EQ(table_.add(sample("x"), AddMode::as_stored), AddResult::append_failed);
  EXPECT_EQ(table_.save(first_record, sample("x"), width), SaveResult::not_saved);
  EXPECT_FALSE(table_.rename(first_record, "x"));
  EXPECT_EQ(table_.remove(first_record), RemoveResult::not_marked);
  int rows = 0;
  table_.list([&](const ToolRef&, const ListCells&) { ++rows; });
  EXPECT_EQ(rows, 0);

  open(eight_fields());
  EXPECT_FALSE(table_.read(1, &out));  // an empty table has no record to read
}

// Identity between tables: the same name and the same path, letter case in the path ignored;
// sharing one of them only makes a lookalike.
TEST(ToolMerge, AToolIsTheSameByNameAndPath) {
  const ToolRecord a = sample("甲");
  ToolRecord upper = a, renamed = a, moved = a, nameless;
  for (char& c : upper.path) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  renamed.name = G("甲二");
  moved.path = G(R"(岚澄工具箱目录\Other\甲.exe)");
  struct Case {
    const ToolRecord& b;
    Likeness likeness;
  };
  const Case cases[] = {
      {a, Likeness::same},
      {upper, Likeness::same},
      {renamed, Likeness::same_path},
      {moved, Likeness::same_name},
      {sample("乙"), Likeness::different},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(likeness(a, c.b), c.likeness) << c.b.name;
    EXPECT_EQ(same_tool(a, c.b), c.likeness == Likeness::same);
  }
  EXPECT_FALSE(same_tool(nameless, nameless));  // empty texts identify nothing
}

// What a merge does with a tool already there, and with one that only looks like one.
TEST(ToolMerge, PlansByIdentity) {
  ToolRecord a = sample("甲"), b = sample("乙"), a_moved = a, b_renamed = b, c = sample("丙");
  a_moved.path = G(R"(岚澄工具箱目录\Other\甲.exe)");
  b_renamed.name = G("乙二");
  const std::vector<ToolRecord> existing = {a, b};
  const std::vector<ToolRecord> incoming = {c, b_renamed, a_moved, c, b, a};

  struct Case {
    OnExisting on_existing;
    OnLookalike on_lookalike;
    size_t add, replace, conflicts, skipped;
  };
  for (const Case& k : {Case{OnExisting::conflict, OnLookalike::add, 4, 0, 2, 0},
                        Case{OnExisting::replace, OnLookalike::add, 4, 2, 0, 0},
                        Case{OnExisting::skip, OnLookalike::keep_out, 2, 0, 0, 2}}) {
    SCOPED_TRACE(static_cast<int>(k.on_existing));
    const MergePlan plan = plan_merge(existing, incoming, k.on_existing, k.on_lookalike);
    // Two alike among what comes in are added twice: only what is there counts.
    EXPECT_EQ(plan.add.size(), k.add);
    EXPECT_EQ(plan.add[0], c);
    EXPECT_EQ(plan.replace.size(), k.replace);
    EXPECT_EQ(plan.conflicts.size(), k.conflicts);
    EXPECT_EQ(plan.skipped.size(), k.skipped);
    for (const auto* placed : {&plan.replace, &plan.conflicts}) {
      if (placed->empty()) continue;
      EXPECT_EQ((*placed)[0].record, 2);
      EXPECT_EQ((*placed)[0].tool, b);
      EXPECT_EQ((*placed)[1].record, 1);
    }
    ASSERT_EQ(plan.lookalikes.size(), 2u);
    EXPECT_EQ(plan.lookalikes[0].record, 2);
    EXPECT_EQ(plan.lookalikes[0].likeness, Likeness::same_path);
    EXPECT_EQ(plan.lookalikes[1].there, a);
    EXPECT_EQ(plan.lookalikes[1].likeness, Likeness::same_name);
    EXPECT_EQ(plan.planned_count, 2);
  }
}

// A toolbox's own export merged back with --replace: two tools that share a path (or a name)
// stay two tools, each replaced by itself.
TEST_F(ToolTableTest, ToolsSharingAPathOrANameStayApartInAMerge) {
  open(eight_fields(8));
  ToolRecord one = stored(sample("甲")), two = one, three = stored(sample("乙"));
  two.name = G("甲乙");   // the same program under another name
  three.name = one.name;  // another program under the same name
  for (const ToolRecord& t : {one, two, three})
    ASSERT_EQ(table_.add(t, AddMode::as_stored), AddResult::added);
  std::vector<ToolRecord> exported = all();
  for (ToolRecord& t : exported) t.description = G("导出的说明");
  const MergePlan plan = plan_merge(all(), exported, OnExisting::replace);
  EXPECT_TRUE(plan.add.empty());
  ASSERT_EQ(plan.replace.size(), 3u);
  EXPECT_FALSE(apply_merge(table_, plan));
  EXPECT_EQ(all(), exported);
}

TEST_F(ToolTableTest, AMergeWritesItsPlanAndOverwritesOnlyTheToolItPlannedFor) {
  open(eight_fields(8));
  const ToolRecord a = stored(sample("甲")), b = stored(sample("乙"));
  ASSERT_EQ(table_.add(a, AddMode::as_stored), AddResult::added);
  ASSERT_EQ(table_.add(b, AddMode::as_stored), AddResult::added);
  ToolRecord b2 = b, c = stored(sample("丙")), too_long = stored(sample("长长长长长"));
  b2.description = G("新的说明");
  MergePlan plan = plan_merge(all(), {c, b2, too_long}, OnExisting::replace);

  // A tool the table would cut is found before anything is written, or taken out.
  const std::optional<CutTool> cut = first_cut_tool(table_, plan);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut->tool, too_long);
  const auto taken = take_out_cut_tools(table_, &plan);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, too_long);
  EXPECT_FALSE(first_cut_tool(table_, plan));

  std::vector<ToolRecord> written;
  MergeHooks hooks;
  hooks.written = [&](const ToolRecord& t) { written.push_back(t); };
  EXPECT_FALSE(apply_merge(table_, plan, hooks));
  EXPECT_EQ(written, (std::vector<ToolRecord>{b2, c}));
  EXPECT_EQ(all(), (std::vector<ToolRecord>{a, b2, c}));

  // The host exchanged the tools since the plan: record 2 is no longer 乙, and stays as it is.
  ASSERT_EQ(table_.exchange(ref(1), ref(2)), ExchangeResult::exchanged);
  MergePlan stale;
  stale.replace = {{2, b}};
  const std::optional<MergeFailure> f = apply_merge(table_, stale);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, MergeFailure::Kind::moved);
  EXPECT_EQ(f->record, 2);
  EXPECT_EQ(all(), (std::vector<ToolRecord>{b2, a, c}));
}

// Another import added a planned tool meanwhile: it is not added twice. Planned to skip what
// is there, the tool is skipped; planned to stop at a conflict, the merge stops.
TEST_F(ToolTableTest, AToolAddedSinceThePlanIsNotAddedAgain) {
  struct Case {
    OnExisting on_existing;
    bool fails;
  };
  for (const Case& k : {Case{OnExisting::skip, false}, Case{OnExisting::conflict, true},
                        Case{OnExisting::replace, false}}) {
    SCOPED_TRACE(static_cast<int>(k.on_existing));
    open(eight_fields(8));
    const ToolRecord a = stored(sample("甲")), b = stored(sample("乙"));
    const MergePlan plan = plan_merge(all(), {a, b}, k.on_existing);
    ASSERT_EQ(plan.add.size(), 2u);
    ASSERT_EQ(table_.add(b, AddMode::as_stored), AddResult::added);  // the other import
    std::vector<ToolRecord> skipped;
    MergeHooks hooks;
    hooks.skipped = [&](const ToolRecord& t) { skipped.push_back(t); };
    const std::optional<MergeFailure> f = apply_merge(table_, plan, hooks);
    EXPECT_EQ(f.has_value(), k.fails);
    if (f) {
      EXPECT_EQ(f->kind, MergeFailure::Kind::appeared);
      EXPECT_EQ(f->record, 1);
    }
    EXPECT_EQ(skipped.size(), k.on_existing == OnExisting::skip ? 1u : 0u);
    EXPECT_EQ(all(), (std::vector<ToolRecord>{b, a}));
  }
}

// Tools go in by batches; a batch that meets a tool added meanwhile is written again tool by
// tool, so every tool before that one is in the table and the failure names it.
TEST_F(ToolTableTest, ABatchThatMeetsAFailureWritesEveryToolBeforeIt) {
  open(eight_fields(8));
  std::vector<ToolRecord> incoming;
  for (int i = 0; i < 40; ++i) incoming.push_back(stored(sample("工具" + std::to_string(i))));
  const MergePlan plan = plan_merge(all(), incoming, OnExisting::conflict);
  ASSERT_EQ(table_.add(incoming[34], AddMode::as_stored), AddResult::added);  // another import
  int written = 0;
  MergeHooks hooks;
  hooks.written = [&](const ToolRecord&) { ++written; };
  const std::optional<MergeFailure> f = apply_merge(table_, plan, hooks);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->kind, MergeFailure::Kind::appeared);
  EXPECT_EQ(f->tool, incoming[34]);
  EXPECT_EQ(written, 34);
  std::vector<ToolRecord> expected = {incoming[34]};
  expected.insert(expected.end(), incoming.begin(), incoming.begin() + 34);
  EXPECT_EQ(all(), expected);
}

// A tool whose write meets another program's lock is written again when the hook says so, and
// only then.
TEST_F(ToolTableTest, AMergeWritesAToolAgainAfterALockConflictWhenAsked) {
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait);
    open(eight_fields(8));
    const ToolRecord a = stored(sample("甲"));
    const MergePlan plan = plan_merge(all(), {a}, OnExisting::conflict);
    // The host holds the lock of the record an append makes first.
    const int64_t first_record = storage::kDescriptorsOffset + 8 * storage::kDescriptorSize;
    std::unique_ptr<storage::File> host;
    ASSERT_EQ(storage::native_file_system().open(path_, storage::OpenMode::read_write,
                                                 storage::ShareMode::deny_none, &host),
              0);
    ASSERT_EQ(host->lock(first_record, 1), 0);
    std::vector<int> errors;
    MergeHooks hooks;
    hooks.again = [&](int error) {
      errors.push_back(error);
      if (wait) host->unlock(first_record, 1);
      return wait;
    };
    const std::optional<MergeFailure> f = apply_merge(table_, plan, hooks);
    EXPECT_EQ(errors, std::vector<int>{storage::kLockViolation});
    EXPECT_EQ(f.has_value(), !wait);
    if (f) {
      EXPECT_EQ(f->kind, MergeFailure::Kind::not_added);
    }
    host.reset();
    EXPECT_EQ(all().size(), wait ? 1u : 0u);
  }
}

}  // namespace
}  // namespace editing

namespace editing {
namespace {

// Every user action on a tool is one change of its table: a failing file call anywhere in it
// leaves both files byte-identical, and the action says it failed.
// Moving the last of 200 tools to the top costs what exchanging two neighbours does: one change.
TEST(ToolTableMoveTo, OneChangeHoweverFarEveryFieldShifted) {
  storage::MemoryFileSystem disk;
  std::string error;
  ASSERT_TRUE(storage::create_table("/t.edb", eight_fields(), kTablePassword, &error, disk))
      << error;
  std::vector<ToolRecord> tools;
  {
    storage::Database db(disk);
    ToolTable table(db);
    ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
    ASSERT_TRUE(table.as_one_change([&] {
      for (int i = 0; i < 200; ++i) {
        ToolRecord t = stored(sample("工具" + std::to_string(i)), "显示" + std::to_string(i));
        if (i % 7 == 0) t.icon40.clear();  // empty values move as empty
        tools.push_back(t);
        if (table.add(t, AddMode::as_stored) != AddResult::added) return false;
      }
      return true;
    }));
  }
  storage::FaultFileSystem counted(disk);
  storage::Database db(counted);
  ToolTable table(db);
  ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
  auto syncs = [&](const std::function<void()>& action) {
    counted.arm(std::numeric_limits<int64_t>::max(),
                storage::FaultFileSystem::kSync | storage::FaultFileSystem::kSyncFolder);
    action();
    const int64_t n = counted.calls();
    counted.arm(0);
    return n;
  };
  auto ref = [&](int64_t record) {
    ToolRecord t;
    ToolRef r;
    EXPECT_TRUE(table.read(record, &t, &r));
    return r;
  };
  const int64_t exchange_syncs = syncs([&] {
    EXPECT_EQ(table.exchange(ref(1), ref(2)), ExchangeResult::exchanged);
    EXPECT_EQ(table.exchange(ref(1), ref(2)), ExchangeResult::exchanged);
  });
  const int64_t move_syncs =
      syncs([&] { EXPECT_EQ(table.move_to(ref(200), 1), MoveResult::moved); });
  EXPECT_GT(move_syncs, 0);
  EXPECT_EQ(2 * move_syncs, exchange_syncs);

  std::vector<ToolRecord> expected = tools;
  std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
  std::vector<ToolRecord> now;
  ASSERT_TRUE(table.read_all(&now));
  EXPECT_TRUE(now == expected);

  // And down again, from the first to record 120.
  ASSERT_EQ(table.move_to(ref(1), 120), MoveResult::moved);
  expected = tools;
  std::rotate(expected.begin() + 119, expected.begin() + 199, expected.end());
  ASSERT_TRUE(table.read_all(&now));
  EXPECT_TRUE(now == expected);
}

TEST(ToolTableMoveTo, AToolNotAsShownOrAPlaceOutsideIsRefusedWritingNothing) {
  storage::MemoryFileSystem disk;
  std::string error;
  ASSERT_TRUE(storage::create_table("/t.edb", eight_fields(), kTablePassword, &error, disk))
      << error;
  storage::Database db(disk);
  ToolTable table(db);
  ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
  for (const char* name : {"甲", "乙", "丙"})
    ASSERT_EQ(table.add(stored(sample(name), name), AddMode::as_stored), AddResult::added);
  ToolRecord t;
  ToolRef third;
  ASSERT_TRUE(table.read(3, &t, &third));
  std::map<std::string, std::string> before;
  for (const auto& [path, bytes] : disk.files) before[path] = *bytes;

  ToolRef renamed = third;
  renamed.name = G("别的");
  ToolRef other_id = third;
  other_id.id += 1;
  ToolRef gone = third;
  gone.record = 4;
  EXPECT_EQ(table.move_to(renamed, 1), MoveResult::not_read);
  EXPECT_TRUE(table.moved());
  EXPECT_EQ(table.move_to(other_id, 1), MoveResult::not_read);
  EXPECT_TRUE(table.moved());
  EXPECT_EQ(table.move_to(gone, 1), MoveResult::not_read);
  EXPECT_TRUE(table.moved());
  for (int64_t to : {0, 4}) EXPECT_EQ(table.move_to(third, to), MoveResult::not_read) << to;
  std::map<std::string, std::string> after;
  for (const auto& [path, bytes] : disk.files)
    if (path.find(".journal") == std::string::npos) after[path] = *bytes;
  std::erase_if(before,
                [](const auto& f) { return f.first.find(".journal") != std::string::npos; });
  EXPECT_TRUE(after == before);
}

// Tools gathered as one block before the first record at or after the one given that is not
// theirs, whether they come down to it, up to it, or both: one change, heard once.
TEST(ToolTableMoveTogether, GathersTheToolsInTheirOrderBeforeTheFirstOtherAtThePlace) {
  struct Heard : ChangeRecorder {
    void record(std::string_view, std::vector<ToolEdit> edits) override {
      ++changes;
      moves += edits.size();
    }
    int changes = 0;
    size_t moves = 0;
  };
  struct Case {
    std::vector<int64_t> tools;
    int64_t before;
    std::string order;  // of the names afterwards; empty: refused
  };
  const std::vector<Case> cases = {
      {{1, 5}, 4, "BCAEDF"},     // one comes down to D, one up
      {{2, 3, 6}, 1, "BCFADE"},  // all up
      {{1, 2}, 7, "CDEFAB"},     // all down, to the end
      {{2, 4}, 2, "ABDCEF"},     // the place is one of them: before C, the next other
      {{4, 2}, 3, "ABDCEF"},     // given in any order, they keep the table's
      {{3, 5}, 0, ""},          {{3, 5}, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tools) + " before " + std::to_string(c.before));
    storage::MemoryFileSystem disk;
    std::string error;
    ASSERT_TRUE(storage::create_table("/t.edb", eight_fields(), kTablePassword, &error, disk));
    storage::Database db(disk);
    ToolTable table(db);
    ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
      ASSERT_EQ(table.add(stored(sample(name), name), AddMode::as_stored), AddResult::added);
    Heard heard;
    table.set_recorder(&heard);
    std::vector<ToolRef> refs;
    for (int64_t record : c.tools) {
      ToolRecord t;
      refs.emplace_back();
      ASSERT_TRUE(table.read(record, &t, &refs.back()));
    }
    const MoveResult result = table.move_together(refs, c.before);
    std::string order;
    std::vector<ToolRecord> all;
    ASSERT_TRUE(table.read_all(&all));
    for (const ToolRecord& t : all) {
      order += t.name;
      EXPECT_EQ(t, stored(sample(t.name), t.name));  // every field went with its tool
    }
    if (c.order.empty()) {
      EXPECT_EQ(result, MoveResult::not_read);
      EXPECT_EQ(order, "ABCDEF");
      EXPECT_EQ(heard.changes, 0);
      continue;
    }
    EXPECT_EQ(result, MoveResult::moved);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(heard.changes, 1);
    EXPECT_LE(heard.moves, c.tools.size());
  }
}

// A tool named by its row reads that record alone: a row outside the table names nothing
// (never the last record), and once another program moves tools the move is refused.
TEST(ToolTableMoveTo, AToolReadByItsRowIsRefusedOnceAnotherProgramMovedIt) {
  storage::MemoryFileSystem disk;
  std::string error;
  ASSERT_TRUE(storage::create_table("/t.edb", eight_fields(), kTablePassword, &error, disk))
      << error;
  storage::Database db(disk), host_db(disk);
  ToolTable table(db), host(host_db);
  ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
  for (const char* name : {"甲", "乙", "丙"})
    ASSERT_EQ(table.add(stored(sample(name), name), AddMode::as_stored), AddResult::added);
  ToolRef third, none;
  ASSERT_TRUE(table.read_ref(3, &third));
  EXPECT_EQ(third.name, G("丙"));
  EXPECT_NE(third.id, 0);
  for (int64_t row : {0, 4, -1}) EXPECT_FALSE(table.read_ref(row, &none)) << row;

  ASSERT_EQ(host.open("/t.edb"), OpenResult::opened);
  ToolRef host_third;
  ASSERT_TRUE(host.read_ref(3, &host_third));
  ASSERT_EQ(host.move_to(host_third, 1), MoveResult::moved);
  std::vector<ToolRecord> moved_by_host;
  ASSERT_TRUE(host.read_all(&moved_by_host));

  EXPECT_EQ(table.move_to(third, 2), MoveResult::not_read);
  EXPECT_TRUE(table.moved());
  std::vector<ToolRecord> now;
  ASSERT_TRUE(table.read_all(&now));
  EXPECT_TRUE(now == moved_by_host);
}

TEST(ToolTableActions, AFailedCallAnywhereLeavesTheTableByteIdentical) {
  using Files = std::map<std::string, std::string>;
  storage::MemoryFileSystem disk;
  std::string error;
  ASSERT_TRUE(storage::create_table("/t.edb", eight_fields(), kTablePassword, &error, disk))
      << error;
  {
    storage::Database db(disk);
    ToolTable table(db);
    ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
    for (const char* name : {"甲", "乙", "丙"})
      ASSERT_EQ(table.add(stored(sample(name), name), AddMode::as_stored), AddResult::added);
  }
  auto files = [&] {
    Files out;
    for (const auto& [path, bytes] : disk.files)
      if (path.find(".journal") == std::string::npos) out[path] = *bytes;
    return out;
  };
  auto put = [&](const Files& f) {
    disk.files.clear();
    for (const auto& [path, bytes] : f) disk.add(path, bytes);
  };
  const Files before = files();
  // Each action reads the tools it changes first, as the panels do.
  auto tool_ref = [](ToolTable& t, int64_t record, ToolRef* r) {
    ToolRecord shown;
    return t.read(record, &shown, r);
  };
  ToolRecord new_icons = sample("甲");
  new_icons.icon32 = std::string(5000, 'i');
  new_icons.icon48.clear();
  const std::pair<const char*, std::function<bool(ToolTable&)>> actions[] = {
      {"add",
       [](ToolTable& t) {
         return t.add(sample("丁"), AddMode::compute_display_name, width) == AddResult::added;
       }},
      {"save",
       [&](ToolTable& t) {
         ToolRef r;
         return tool_ref(t, 2, &r) && t.save(r, sample("戊"), width) == SaveResult::saved;
       }},
      {"rename",
       [&](ToolTable& t) {
         ToolRef r;
         return tool_ref(t, 3, &r) && t.rename(r, G("别名"));
       }},
      {"icon change",
       [&](ToolTable& t) {
         ToolRef r;
         return tool_ref(t, 1, &r) && t.replace(r, new_icons);
       }},
      {"delete",
       [&](ToolTable& t) {
         ToolRef r;
         return tool_ref(t, 2, &r) && t.remove(r) == RemoveResult::removed;
       }},
      {"move",
       [&](ToolTable& t) {
         ToolRef a, b;
         return tool_ref(t, 1, &a) && tool_ref(t, 2, &b) &&
                t.exchange(a, b) == ExchangeResult::exchanged;
       }},
      {"move to",
       [&](ToolTable& t) {
         ToolRef r;
         return tool_ref(t, 3, &r) && t.move_to(r, 1) == MoveResult::moved;
       }},
  };
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    Files after;
    for (int64_t k = 0;; ++k) {
      put(before);
      storage::FaultFileSystem faulty(disk);
      bool ok = false;
      {
        storage::Database db(faulty);
        ToolTable table(db);
        ASSERT_EQ(table.open("/t.edb"), OpenResult::opened);
        faulty.arm(k);
        ok = action(table);
        faulty.arm(0);
      }
      if (k == 0) {
        ASSERT_TRUE(ok);
        after = files();
        ASSERT_NE(after, before);
        continue;
      }
      ASSERT_TRUE(files() == (ok ? after : before))
          << "call " << k << (ok ? ": done, not whole" : ": left a part");
      if (!faulty.fired()) break;
    }
  }
}

}  // namespace
}  // namespace editing

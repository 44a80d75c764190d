/*
 * Checks how tool records are added, saved, moved, renamed and read through a FieldStore, using an
 * in-memory table that logs every append and every field write by name. Fields are found by name
 * as 1-based numbers, so tables with fields missing or stored in another order decide which fields
 * get written and in what order. The tests also check the display name computed from a width
 * function, and how a failed append, write or read is reported and how far each operation goes
 * after it.
 */
#include "editing/tool_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "editing/display_name.h"
#include "host_text.h"

namespace editing {
namespace {

// A table in memory that records every write by field name and fails the test on any
// access to a field it does not have (which the storage layer treats as fatal).
class FakeStore : public FieldStore {
 public:
  struct Field {
    std::string name;
    int capacity = 0;
  };
  explicit FakeStore(std::vector<Field> fields) : fields_(std::move(fields)) {}

  int field_count() override { return static_cast<int>(fields_.size()); }
  // Returns the 1-based field number, or 0 when the table lacks the name, which callers take as a
  // missing field.
  int find_field(std::string_view name) override {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == name) return static_cast<int>(i) + 1;
    return 0;
  }
  // Record numbers are 1-based and clamped to the records present: with one record, n = 5 selects
  // index 0. An empty table still reports success but leaves current at -1, so a following read
  // fails; this is how read_tool fails on a table with no record.
  bool go_to_record(int64_t n) override {
    if (records.empty()) return true;
    current = std::clamp<int64_t>(n - 1, 0, static_cast<int64_t>(records.size()) - 1);
    return true;
  }
  // The log entry comes before the failure check, so a refused append still shows as "append". A
  // new record holds one empty string per field and becomes the current one.
  bool append_record() override {
    log.push_back("append");
    if (fail_append) return false;
    records.emplace_back(fields_.size());
    current = static_cast<int64_t>(records.size()) - 1;
    return true;
  }
  // A read fails for a field outside the table, when no record is current, or when the field's
  // name is in fail_reads.
  bool read_field(int n, std::string* value) override {
    if (!check(n) || current < 0 || current >= static_cast<int64_t>(records.size())) return false;
    if (fail_reads.count(fields_[n - 1].name)) return false;
    *value = records[current][n - 1];
    return true;
  }
  // The name is logged before any failure, so the log lists every attempted write, failed ones
  // included, which is what the order and failure tests compare. A field whose name starts with
  // the 32 px icon's name must receive bytes; every other field must receive text.
  bool write_field(int n, const storage::Value& value) override {
    if (!check(n)) return false;
    log.push_back(fields_[n - 1].name);
    if (fail_writes.count(fields_[n - 1].name)) return false;
    if (current < 0 || current >= static_cast<int64_t>(records.size())) return false;
    const bool icon = fields_[n - 1].name.starts_with(kFieldIcon32);
    EXPECT_EQ(value.kind, icon ? storage::Value::Kind::bytes : storage::Value::Kind::text);
    records[current][n - 1] = value.data;
    return true;
  }

  // Reads a field of the current record by name; at() throws if there is no current record or the
  // name is missing.
  std::string get(std::string_view name) { return records.at(current).at(find_field(name) - 1); }

  std::vector<std::vector<std::string>> records;
  int64_t current = -1;
  std::vector<std::string> log;
  // The transparent comparator lets these sets be searched without first building a std::string.
  std::set<std::string, std::less<>> fail_writes, fail_reads;
  bool fail_append = false;

 private:
  // Any field number outside 1..field_count is recorded as a test failure, since the storage layer
  // treats such an access as fatal.
  bool check(int n) {
    if (n >= 1 && n <= field_count()) return true;
    ADD_FAILURE() << "access to field " << n << " that the table lacks";
    return false;
  }
  std::vector<Field> fields_;
};

// Short names for the field names, used both to describe table shapes and to compare write logs.
const std::string N = std::string(kFieldName), P = std::string(kFieldPath),
                  D = std::string(kFieldDirectory), S = std::string(kFieldDescription),
                  I = std::string(kFieldIcon32), T = std::string(kFieldDisplayName),
                  I40 = std::string(kFieldIcon40), I48 = std::string(kFieldIcon48);

std::vector<FakeStore::Field> fields(std::vector<std::string> names) {
  std::vector<FakeStore::Field> f;
  for (auto& n : names) f.push_back({n, 0});
  return f;
}

// Six units per byte, so a two-byte GBK character counts 12 and an ASCII character 6;
// make_display_name uses this measure to decide where the name is broken.
int width(std::string_view t) {
  return static_cast<int>(t.size()) * 6;
}

// icon32 is built with an explicit length of 8 so that its embedded NUL byte is kept. display_name
// is set to a value add_tool and save_tool do not write, which shows they compute their own.
ToolRecord sample() {
  ToolRecord t;
  t.name = G("CPU-Z绿色汉化版");
  t.path = G(R"(岚澄工具箱目录\CPU\cpuz.exe)");
  t.directory = G(R"(岚澄工具箱目录\CPU\)");
  t.description = G("处理器信息");
  t.icon32 = std::string("\x89PNG32\0x", 8);
  t.display_name = "ignored";
  t.icon40 = "png40";
  t.icon48 = "png48";
  return t;
}

// Field names in enum order must equal the GBK form of these UTF-8 names; G converts them.
TEST(ToolRecord, FieldNamesAreTheHostsGbkNames) {
  const char* utf8[] = {"工具名", "路径",           "目录",   "说明",
                        "图标",   "处理后的工具名", "图标40", "图标48"};
  for (int i = 0; i < kToolFieldCount; ++i)
    EXPECT_EQ(field_name(static_cast<ToolField>(i)), G(utf8[i]));
}

// Write orders by table shape: every field the table has, none it lacks.
struct OrderCase {
  const char* what;
  // Field names as the table holds them on disk, in that order.
  std::vector<std::string> table;
  // Expected write logs for add (after its "append"), save and write_tool.
  std::vector<std::string> add, save, move;
};

class WriteOrder : public testing::TestWithParam<OrderCase> {};

// One table serves all three operations in turn: the add creates the record, then save and
// write_tool rewrite that same current record.
TEST_P(WriteOrder, AddSaveAndMoveWriteOnlyPresentFieldsInOrder) {
  const OrderCase& c = GetParam();
  FakeStore store(fields(c.table));
  ASSERT_EQ(add_tool(store, sample(), width), AddResult::added);
  std::vector<std::string> expected = {"append"};
  expected.insert(expected.end(), c.add.begin(), c.add.end());
  EXPECT_EQ(store.log, expected) << c.what;

  store.log.clear();
  EXPECT_TRUE(save_tool(store, sample(), width));
  EXPECT_EQ(store.log, c.save) << c.what;

  store.log.clear();
  EXPECT_TRUE(write_tool(store, sample()));
  EXPECT_EQ(store.log, c.move) << c.what;
}

// From these cases: add writes name, description, directory, path; save writes name, description,
// path, directory; write_tool follows name, path, directory, description. Fields the table lacks
// are skipped, and the order on disk does not change the write order. Add and save write the
// display name only when the table has all eight fields, while write_tool writes it last whenever
// the table has it.
INSTANTIATE_TEST_SUITE_P(Tables, WriteOrder,
                         testing::Values(OrderCase{"eight fields",
                                                   {N, P, D, S, I, T, I40, I48},
                                                   {N, S, D, P, I, T, I40, I48},
                                                   {N, S, P, D, I, T, I40, I48},
                                                   {N, P, D, S, I, I40, I48, T}},
                                         OrderCase{"seven fields, no display name",
                                                   {N, P, D, S, I, I40, I48},
                                                   {N, S, D, P, I, I40, I48},
                                                   {N, S, P, D, I, I40, I48},
                                                   {N, P, D, S, I, I40, I48}},
                                         // Up to seven fields the panels leave the display
                                         // name alone; a move carries it.
                                         OrderCase{"seven fields, no 48 px icon",
                                                   {N, P, D, S, I, T, I40},
                                                   {N, S, D, P, I, I40},
                                                   {N, S, P, D, I, I40},
                                                   {N, P, D, S, I, I40, T}},
                                         OrderCase{"six fields with the display name",
                                                   {N, P, D, S, I, T},
                                                   {N, S, D, P, I},
                                                   {N, S, P, D, I},
                                                   {N, P, D, S, I, T}},
                                         OrderCase{"six fields, other order on disk",
                                                   {I40, S, I, D, P, N},
                                                   {N, S, D, P, I, I40},
                                                   {N, S, P, D, I, I40},
                                                   {N, P, D, S, I, I40}}));

// The stored display name is the one computed from the name and width, not the record's own; a
// read of record 1 then returns every field with that computed name, and rename_tool rewrites only
// the display name.
TEST(ToolRecord, AddWritesValuesAndComputedDisplayName) {
  FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
  ToolRecord t = sample();
  ASSERT_EQ(add_tool(store, t, width), AddResult::added);
  EXPECT_EQ(store.get(N), t.name);
  EXPECT_EQ(store.get(P), t.path);
  EXPECT_EQ(store.get(I), t.icon32);
  EXPECT_EQ(store.get(T), make_display_name(t.name, width));
  EXPECT_EQ(store.get(T), G("CPU-Z 绿色汉/换行/化版"));

  ToolRecord back;
  ASSERT_TRUE(read_tool(store, 1, &back));
  t.display_name = make_display_name(t.name, width);
  EXPECT_EQ(back, t);
  EXPECT_TRUE(rename_tool(store, G("自定/换行/名字")));
  EXPECT_EQ(store.get(T), G("自定/换行/名字"));
}

// A copied tool keeps its stored display name, even one the rule would not give, in the
// order an add writes.
TEST(ToolRecord, AStoredToolKeepsItsDisplayName) {
  FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
  ToolRecord t = sample();
  t.display_name = "\xff" + G("自定");  // not even decodable
  // Unlike add_tool, add_stored_tool writes display_name exactly as given.
  ASSERT_EQ(add_stored_tool(store, t), AddResult::added);
  ToolRecord back;
  ASSERT_TRUE(read_tool(store, 1, &back));
  EXPECT_EQ(back, t);
}

TEST(ToolRecord, AddFailures) {
  {
    FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
    store.fail_append = true;
    EXPECT_EQ(add_tool(store, sample(), width), AddResult::append_failed);
    // A refused append stops the add before any field is written.
    EXPECT_EQ(store.log, std::vector<std::string>{"append"});
  }
  {
    FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
    store.fail_writes = {N};
    EXPECT_EQ(add_tool(store, sample(), width), AddResult::name_not_written);
    // A failed name write stops the add at once, so no later field is attempted.
    EXPECT_EQ(store.log, (std::vector<std::string>{"append", N}));
  }
  {
    // A later failure does not stop the rest, and is told apart from a full success.
    FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
    store.fail_writes = {S, T};
    // Description and display name fail, yet the last field, the 48 px icon, is still written.
    EXPECT_EQ(add_tool(store, sample(), width), AddResult::partly_written);
    EXPECT_EQ(store.get(I48), "png48");
  }
  {
    // Without a name field nothing is appended, so no blank record is left behind.
    FakeStore store(fields({P, D, S, I, T, I40}));
    EXPECT_EQ(add_tool(store, sample(), width), AddResult::name_not_written);
    EXPECT_TRUE(store.log.empty());
  }
  {
    FakeStore store(std::vector<FakeStore::Field>{});
    // With no fields at all the result is append_failed, not name_not_written as with a table
    // lacking only the name, and still no append is attempted.
    EXPECT_EQ(add_tool(store, sample(), width), AddResult::append_failed);
    EXPECT_TRUE(store.log.empty());
  }
}

TEST(ToolRecord, SaveStopsWhenTheNameCannotBeWritten) {
  FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
  ASSERT_EQ(add_tool(store, sample(), width), AddResult::added);
  store.log.clear();
  store.fail_writes = {N};
  ToolRecord changed = sample();
  changed.path = "other";
  EXPECT_FALSE(save_tool(store, changed, width));
  // Only the name write is attempted, so the path keeps its earlier value.
  EXPECT_EQ(store.log, std::vector<std::string>{N});
  EXPECT_EQ(store.get(P), sample().path);
}

// A later failure does not stop the save, but the caller learns of it; fields the table
// lacks are no failure.
TEST(ToolRecord, SaveTellsWhetherEveryLaterWriteSucceeded) {
  // The table has no 图标48, so only its own fields count.
  for (auto [failing, expected] :
       {std::pair{std::string(I40), false}, {std::string(S), false}, {std::string(I48), true}}) {
    FakeStore store(fields({N, P, D, S, I, T, I40}));
    ASSERT_EQ(add_tool(store, sample(), width), AddResult::added);
    store.fail_writes = {failing};
    // The flag starts opposite to the expected value, so the check proves save_tool sets it either
    // way.
    bool all = !expected;
    EXPECT_TRUE(save_tool(store, sample(), width, &all));
    EXPECT_EQ(all, expected) << failing;
    EXPECT_EQ(store.get(P), sample().path);  // written after a failed 说明
  }
}

TEST(ToolRecord, SaveStoresEmptiedFieldsAndEmptyDisplayName) {
  FakeStore store(fields({N, P, D, S, I, T, I40, I48}));
  ASSERT_EQ(add_tool(store, sample(), width), AddResult::added);
  // An empty record overwrites every field with empty text, and reading it back gives an empty
  // display name too.
  EXPECT_TRUE(save_tool(store, ToolRecord{}, width));
  ToolRecord back;
  ASSERT_TRUE(read_tool(store, 1, &back));
  EXPECT_EQ(back, ToolRecord{});
}

TEST(ToolRecord, ReadRefusesWhatItCannotReadWhole) {
  FakeStore store(fields({N, P, D, S, I, I40}));
  ToolRecord out = sample();
  EXPECT_FALSE(read_tool(store, 1, &out));  // no record at all
  ASSERT_EQ(add_tool(store, sample(), width), AddResult::added);
  store.fail_reads = {I40};
  EXPECT_FALSE(read_tool(store, 1, &out));
  // A read that fails on any field leaves the output record untouched, so a caller never sees a
  // half-read tool.
  EXPECT_EQ(out, sample());  // untouched
  store.fail_reads.clear();
  ASSERT_TRUE(read_tool(store, 1, &out));
  EXPECT_EQ(out.icon40, "png40");
  // Fields the table lacks read back as empty strings.
  EXPECT_EQ(out.icon48, "");
  EXPECT_EQ(out.display_name, "");
  EXPECT_FALSE(rename_tool(store, "x"));  // the table has no display name field

  FakeStore none(std::vector<FakeStore::Field>{});
  EXPECT_FALSE(read_tool(none, 1, &out));
}

// The editors set no length of their own: a long text reaches the table whole, and the
// table cuts it by bytes as the host does.
TEST(ToolRecord, LongTextsReachTheTableWhole) {
  // Capacities of 5 and 4 bytes are given, yet the 6-byte GBK name and the 5-byte description
  // arrive whole, so add_tool does not shorten text to a field's capacity.
  FakeStore store({{N, 5}, {P, 0}, {D, 0}, {S, 4}, {I, 0}, {I40, 0}});
  ToolRecord t = sample();
  t.name = G("ab中文");
  t.description = G("abcde");
  ASSERT_EQ(add_tool(store, t, width), AddResult::added);
  EXPECT_EQ(store.get(N), G("ab中文"));
  EXPECT_EQ(store.get(S), "abcde");
}

}  // namespace
}  // namespace editing

// What a user's action costs, each one as one change of its table (one_change:1) against the
// same action made of single operations, each its own change (one_change:0, the way every
// action went before), in one run:
//   Add          one tool added (append and eight fields)
//   Move         two neighbouring tools of 200 exchanged
//   Import200    200 tools merged into an empty table, each checked against it first
//   ToTop200     the last of 200 tools moved to the top: one move (one_change:1) against the
//                199 exchanges of Ctrl+Up pressed until it is there (one_change:0)
// with syncs free (sync:0), the system's own (sync:1), or each sync and folder sync a 15 ms
// sleep (sync:2, a USB stick's cost; Add and Move only). The counter `syncs` is the file and
// folder syncs per action (per tool for Import200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editing/tool_merge.h"
#include "editing/tool_record.h"
#include "editing/tool_table.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/file_wrapper.h"

namespace {

using editing::ToolRecord;

std::string temp_dir() {
  static std::string dir = [] {
    // On the disk, not in memory: a sync should cost what it costs.
    char t[] = "/var/tmp/action-bench-XXXXXX";
    const char* made = mkdtemp(t);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Counts syncs; each is free, the system's own, or a 15 ms sleep.
class SyncLayer final : public storage::FileSystemWrapper {
 public:
  enum Cost { free_sync = 0, system_sync = 1, slow_sync = 2 };
  explicit SyncLayer(Cost cost) : FileSystemWrapper(storage::native_file_system()), cost_(cost) {}

  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<storage::File>* out) override {
    return wrap(inner().create(path, out), out);
  }
  int sync_folder(const std::string& path) override {
    return pay([&] { return inner().sync_folder(path); });
  }

  int64_t syncs = 0;

 private:
  struct File final : storage::FileWrapper {
    File(std::unique_ptr<storage::File> f, SyncLayer& layer)
        : FileWrapper(std::move(f)), layer_(layer) {}
    int sync() override {
      return layer_.pay([&] { return inner().sync(); });
    }
    SyncLayer& layer_;
  };
  template <typename Fn>
  int pay(Fn system) {
    ++syncs;
    if (cost_ == system_sync) return system();
    if (cost_ == slow_sync) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return 0;
  }
  int wrap(int rc, std::unique_ptr<storage::File>* out) {
    if (rc == 0) *out = std::make_unique<File>(std::move(*out), *this);
    return rc;
  }
  Cost cost_;
};

// A tool as a drop makes one: three PNG icons of a few KiB.
ToolRecord tool(int n) {
  ToolRecord t;
  t.name = "tool" + std::to_string(n);
  t.path = "Tools\\tool" + std::to_string(n) + "\\tool.exe";
  t.directory = "Tools\\tool" + std::to_string(n) + "\\";
  t.description = std::string(120, 'd');
  t.display_name = t.name;
  t.icon32 = std::string(1800, static_cast<char>(n));
  t.icon40 = std::string(2600, static_cast<char>(n + 1));
  t.icon48 = std::string(3500, static_cast<char>(n + 2));
  return t;
}

// A fresh table of `count` tools, written without syncs.
std::string make_table(int count) {
  const std::string p = temp_dir() + "/actions.edb";
  std::filesystem::remove(p);
  std::filesystem::remove(temp_dir() + "/actions.edt");
  std::string error;
  if (!storage::create_table(p, editing::host_table_fields(), editing::kTablePassword, &error))
    std::abort();
  SyncLayer quick(SyncLayer::free_sync);
  storage::Database db(quick);
  editing::ToolTable table(db);
  if (table.open(p) != editing::OpenResult::opened) std::abort();
  for (int i = 0; i < count; ++i)
    if (table.add(tool(i), editing::AddMode::as_stored) != editing::AddResult::added) std::abort();
  return p;
}

// The single-operation ways, as every action went before: each append and field write its own
// change.
bool add_alone(storage::Database& db, const ToolRecord& t) {
  editing::DatabaseFieldStore store(db);
  return editing::add_stored_tool(store, t) == editing::AddResult::added;
}

bool exchange_alone(storage::Database& db, int64_t a, int64_t b) {
  editing::DatabaseFieldStore store(db);
  const editing::ToolLayout l = editing::tool_layout(store);
  ToolRecord ra, rb;
  if (!editing::read_tool(store, a, &ra) || !editing::read_tool(store, b, &rb)) return false;
  for (auto [record, values] : {std::pair{a, &rb}, std::pair{b, &ra}}) {
    if (!store.go_to_record(record)) return false;
    for (editing::ToolField f : editing::carried_fields(l))
      if (!editing::write_tool_field(store, l, f, *values)) return false;
  }
  return true;
}

// As an import checked each tool before: the count read, then the tool added.
bool import_alone(storage::Database& db, editing::ToolTable& table,
                  const std::vector<ToolRecord>& tools) {
  for (const ToolRecord& t : tools)
    if (table.count() < 0 || !add_alone(db, t)) return false;
  return true;
}

void report_syncs(benchmark::State& state, const SyncLayer& layer, int64_t per) {
  state.counters["syncs"] =
      static_cast<double>(layer.syncs) / static_cast<double>(state.iterations() * per);
}

void Add(benchmark::State& state) {
  const std::string p = make_table(0);
  SyncLayer layer(static_cast<SyncLayer::Cost>(state.range(1)));
  storage::Database db(layer);
  editing::ToolTable table(db);
  table.open(p);
  const ToolRecord t = tool(7);
  for (auto _ : state) {
    const bool ok = state.range(0)
                        ? table.add(t, editing::AddMode::as_stored) == editing::AddResult::added
                        : add_alone(db, t);
    if (!ok) state.SkipWithError("add failed");
  }
  report_syncs(state, layer, 1);
}

void Move(benchmark::State& state) {
  const std::string p = make_table(200);
  SyncLayer layer(static_cast<SyncLayer::Cost>(state.range(1)));
  storage::Database db(layer);
  editing::ToolTable table(db);
  table.open(p);
  // The table checks that each row still holds the tool the user saw: a move names both
  // tools as read, as the window does.
  auto at = [&](int64_t record) {
    ToolRecord t;
    editing::ToolRef r;
    if (!table.read(record, &t, &r)) std::abort();
    return r;
  };
  for (auto _ : state) {
    const bool ok = state.range(0)
                        ? table.exchange(at(100), at(101)) == editing::ExchangeResult::exchanged
                        : exchange_alone(db, 100, 101);
    if (!ok) state.SkipWithError("move failed");
  }
  report_syncs(state, layer, 1);
}

void Import200(benchmark::State& state) {
  std::vector<ToolRecord> tools;
  for (int i = 0; i < 200; ++i) tools.push_back(tool(i));
  SyncLayer layer(static_cast<SyncLayer::Cost>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string p = make_table(0);
    storage::Database db(layer);
    editing::ToolTable table(db);
    table.open(p);
    const editing::MergePlan plan = editing::plan_merge({}, tools, editing::OnExisting::conflict);
    state.ResumeTiming();
    const bool ok = state.range(0) ? !editing::apply_merge(table, plan).has_value()
                                   : import_alone(db, table, tools);
    if (!ok) state.SkipWithError("import failed");
  }
  report_syncs(state, layer, 200);
}

void ToTop200(benchmark::State& state) {
  const std::string p = make_table(200);
  SyncLayer layer(static_cast<SyncLayer::Cost>(state.range(1)));
  storage::Database db(layer);
  editing::ToolTable table(db);
  table.open(p);
  auto at = [&](int64_t record) {
    ToolRecord t;
    editing::ToolRef r;
    if (!table.read(record, &t, &r)) std::abort();
    return r;
  };
  for (auto _ : state) {
    bool ok = true;
    if (state.range(0)) {
      ok = table.move_to(at(200), 1) == editing::MoveResult::moved;
    } else {
      for (int64_t r = 200; ok && r > 1; --r)
        ok = table.exchange(at(r), at(r - 1)) == editing::ExchangeResult::exchanged;
    }
    if (!ok) state.SkipWithError("move failed");
  }
  report_syncs(state, layer, 1);
}

void cheap_syncs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"one_change", "sync"});
  for (int sync : {0, 1})
    for (int one : {0, 1}) b->Args({one, sync});
}

}  // namespace

BENCHMARK(Add)->Apply(cheap_syncs)->Unit(benchmark::kMillisecond);
BENCHMARK(Add)
    ->ArgNames({"one_change", "sync"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Move)->Apply(cheap_syncs)->Unit(benchmark::kMillisecond);
BENCHMARK(Move)
    ->ArgNames({"one_change", "sync"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Import200)->Apply(cheap_syncs)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ToTop200)->Apply(cheap_syncs)->Iterations(3)->Unit(benchmark::kMillisecond);

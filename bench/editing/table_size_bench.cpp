// What a move and an import cost as their table grows, each beside its floor in the same run:
//   MoveOneRow/tools:N/resolve:R  `toolbox move` of a tool one row down in a table of N tools:
//                 the tool named by its row (R=0: that record read), by its 工具名 (R=1: every
//                 record's names, no side-file values), or found as the command found it before
//                 (R=2: every tool read whole, icons and all, then every record's list cells)
//   MoveFloor/tools:N             only the two touched records read whole, nothing written
//   Import2000/tools:N            `toolbox import` writing 2,000 tools into a table of N
//                                 (apply_merge; the plan is made beforehand)
// Counters, per iteration: `reads` (file reads) and `read_mb` (MiB read), below the cipher.
// Syncs are free: the figures show the program's own work and what it asks of a disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editing/tool_merge.h"
#include "editing/tool_record.h"
#include "editing/tool_table.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/file_wrapper.h"

namespace {

namespace fs = std::filesystem;
using editing::ToolRecord;

const std::string& temp_dir() {
  // Never destroyed: the removal at exit still needs it.
  static const std::string* dir = [] {
    // On the disk, not in memory, and gone when the run ends: the tables are large.
    char t[] = "/var/tmp/table-size-bench-XXXXXX";
    const char* made = mkdtemp(t);
    if (!made) std::abort();
    auto* path = new std::string(made);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(temp_dir(), ignored);
    });
    return path;
  }();
  return *dir;
}

// Counts file reads and their bytes; syncs are free.
class ReadCounter final : public storage::FileSystemWrapper {
 public:
  ReadCounter() : FileSystemWrapper(storage::native_file_system()) {}
  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<storage::File>* out) override {
    return wrap(inner().create(path, out), out);
  }
  int sync_folder(const std::string&) override { return 0; }

  void report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["reads"] = static_cast<double>(reads) / n;
    state.counters["read_mb"] = static_cast<double>(bytes) / n / (1 << 20);
  }
  int64_t reads = 0, bytes = 0;

 private:
  struct File final : storage::FileWrapper {
    File(std::unique_ptr<storage::File> f, ReadCounter& layer)
        : FileWrapper(std::move(f)), layer_(layer) {}
    int64_t read_at(int64_t pos, void* buf, size_t n) override {
      const int64_t got = inner().read_at(pos, buf, n);
      ++layer_.reads;
      if (got > 0) layer_.bytes += got;
      return got;
    }
    int sync() override { return 0; }
    ReadCounter& layer_;
  };
  int wrap(int rc, std::unique_ptr<storage::File>* out) {
    if (rc == 0) *out = std::make_unique<File>(std::move(*out), *this);
    return rc;
  }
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

std::vector<ToolRecord> tools(int from, int count) {
  std::vector<ToolRecord> out;
  for (int i = from; i < from + count; ++i) out.push_back(tool(i));
  return out;
}

std::string side_of(const std::string& table) {
  return table.substr(0, table.size() - 4) + ".edt";
}

// A table of `count` tools, made once per run and kept for the benchmarks that follow.
const std::string& table_of(int count) {
  static std::map<int, std::string> made;
  auto [at, fresh] = made.try_emplace(count);
  if (!fresh) return at->second;
  at->second = temp_dir() + "/tools" + std::to_string(count) + ".edb";
  std::string error;
  if (!storage::create_table(at->second, editing::host_table_fields(), editing::kTablePassword,
                             &error))
    std::abort();
  ReadCounter quiet;
  storage::Database db(quiet);
  editing::ToolTable table(db);
  if (table.open(at->second) != editing::OpenResult::opened) std::abort();
  const editing::MergePlan plan =
      editing::plan_merge({}, tools(0, count), editing::OnExisting::conflict);
  if (editing::apply_merge(table, plan)) std::abort();
  return at->second;
}

// A copy of the table of `count` tools to change.
std::string copy_of(int count) {
  const std::string& from = table_of(count);
  const std::string to = temp_dir() + "/work.edb";
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::copy_file(side_of(from), side_of(to), fs::copy_options::overwrite_existing);
  return to;
}

// The tool the command is given (its row, or `name`), as it finds it.
bool resolve(editing::ToolTable& table, int how, int64_t row, const std::string& name,
             editing::ToolRef* ref) {
  if (how == 0) return table.read_ref(row, ref);
  if (how == 1) {
    std::vector<editing::ToolRef> refs;
    if (!table.read_refs(&refs)) return false;
    for (const editing::ToolRef& r : refs)
      if (r.name == name) *ref = r;
    return ref->record == row;
  }
  std::vector<ToolRecord> all;
  if (!table.read_all(&all)) return false;
  table.list([&](const editing::ToolRef& r, const editing::ListCells&) {
    if (r.record == row) *ref = r;
  });
  return ref->record == row;
}

void MoveOneRow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string p = copy_of(count);
  ReadCounter layer;
  storage::Database db(layer);
  editing::ToolTable table(db);
  if (table.open(p) != editing::OpenResult::opened) std::abort();
  layer.reads = layer.bytes = 0;
  // The same tool down a row and back again, in the middle of the table.
  int64_t row = count / 2;
  const std::string name = tool(static_cast<int>(row) - 1).name;
  for (auto _ : state) {
    editing::ToolRef ref;
    if (!resolve(table, static_cast<int>(state.range(1)), row, name, &ref) ||
        table.move_to(ref, row + 1) != editing::MoveResult::moved) {
      state.SkipWithError("move failed");
      break;
    }
    ++row;
    if (!resolve(table, static_cast<int>(state.range(1)), row, name, &ref) ||
        table.move_to(ref, row - 1) != editing::MoveResult::moved) {
      state.SkipWithError("move failed");
      break;
    }
    --row;
  }
  layer.report(state);
  state.counters["reads"] /= 2;
  state.counters["read_mb"] /= 2;
  state.SetItemsProcessed(state.iterations() * 2);
}

void MoveFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& p = table_of(count);
  ReadCounter layer;
  storage::Database db(layer);
  editing::ToolTable table(db);
  if (table.open(p, true) != editing::OpenResult::opened) std::abort();
  layer.reads = layer.bytes = 0;
  for (auto _ : state) {
    ToolRecord a, b;
    if (!table.read(count / 2, &a) || !table.read(count / 2 + 1, &b)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  layer.report(state);
}

void Import2000(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // Planned as the command plans it, against the tools there (their names and paths are what
  // a plan compares).
  std::vector<ToolRecord> existing(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const ToolRecord t = tool(i);
    existing[static_cast<size_t>(i)].name = t.name;
    existing[static_cast<size_t>(i)].path = t.path;
  }
  const editing::MergePlan plan =
      editing::plan_merge(existing, tools(1000000, 2000), editing::OnExisting::conflict);
  if (plan.add.size() != 2000) std::abort();
  ReadCounter layer;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string p = copy_of(count);
    storage::Database db(layer);
    editing::ToolTable table(db);
    if (table.open(p) != editing::OpenResult::opened) std::abort();
    const int64_t reads = layer.reads, bytes = layer.bytes;
    state.ResumeTiming();
    if (editing::apply_merge(table, plan) || table.count() != count + 2000)
      state.SkipWithError("import failed");
    state.PauseTiming();
    // Opening is not the import's.
    layer.reads -= reads;
    layer.bytes -= bytes;
    state.ResumeTiming();
  }
  layer.report(state);
}

}  // namespace

BENCHMARK(MoveFloor)->ArgName("tools")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveOneRow)
    ->ArgNames({"tools", "resolve"})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MoveOneRow)
    ->ArgNames({"tools", "resolve"})
    ->Args({2000, 2})
    ->Args({20000, 2})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Import2000)
    ->ArgName("tools")
    ->Arg(0)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

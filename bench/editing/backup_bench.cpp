// What the backups cost a keeper who scripts the command line: ten adds, each its own run as
// ten `toolbox add` make them (ScriptedAdds), against ten adds in one run (OneRunAdds), on a
// table whose side file holds `mb` MiB of icons. backup:0 backs up before every run that
// changes the table (every_run, how every command went before); backup:1 the default policy,
// where runs minutes apart share the newest backup. Counters, per add: `syncs` (file and folder
// syncs) and `written_mb` (bytes written, MiB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "editing/backups.h"
#include "editing/tool_record.h"
#include "editing/tool_table.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/file_wrapper.h"

namespace {

namespace fs = std::filesystem;
using editing::ToolRecord;

std::string temp_dir() {
  static std::string dir = [] {
    char t[] = "/var/tmp/backup-bench-XXXXXX";
    const char* made = mkdtemp(t);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Counts syncs and bytes written; syncs are free, so the figures show what is asked of a disk.
class CountingLayer final : public storage::FileSystemWrapper {
 public:
  CountingLayer() : FileSystemWrapper(storage::native_file_system()) {}
  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<storage::File>* out) override {
    return wrap(inner().create(path, out), out);
  }
  int sync_folder(const std::string&) override {
    ++syncs;
    return 0;
  }
  int64_t syncs = 0, written = 0;

 private:
  struct File final : storage::FileWrapper {
    File(std::unique_ptr<storage::File> f, CountingLayer& layer)
        : FileWrapper(std::move(f)), layer_(layer) {}
    int64_t write_at(int64_t pos, const void* buf, size_t n) override {
      const int64_t put = inner().write_at(pos, buf, n);
      if (put > 0) layer_.written += put;
      return put;
    }
    int sync() override {
      ++layer_.syncs;
      return 0;
    }
    CountingLayer& layer_;
  };
  int wrap(int rc, std::unique_ptr<storage::File>* out) {
    if (rc == 0) *out = std::make_unique<File>(std::move(*out), *this);
    return rc;
  }
};

ToolRecord tool(int n, size_t icon_bytes) {
  ToolRecord t;
  t.name = "tool" + std::to_string(n);
  t.path = "Tools\\tool" + std::to_string(n) + "\\tool.exe";
  t.description = std::string(120, 'd');
  t.display_name = t.name;
  t.icon32 = std::string(icon_bytes / 3, static_cast<char>(n));
  t.icon40 = std::string(icon_bytes / 3, static_cast<char>(n + 1));
  t.icon48 = std::string(icon_bytes / 3, static_cast<char>(n + 2));
  return t;
}

// A toolbox folder whose one table holds `mb` MiB of icons, made once per size and copied
// afresh for each iteration.
std::string pristine(int mb) {
  const std::string dir = temp_dir() + "/pristine-" + std::to_string(mb);
  const std::string table = dir + "/List/CPU.EDB";
  if (fs::exists(table)) return dir;
  fs::create_directories(dir + "/List");
  std::string error;
  if (!storage::create_table(table, editing::host_table_fields(), editing::kTablePassword, &error))
    std::abort();
  storage::Database db;
  editing::ToolTable t(db);
  if (t.open(table) != editing::OpenResult::opened) std::abort();
  constexpr size_t kIcons = 64 * 1024;
  for (int i = 0; i < mb * 16; ++i)
    if (t.add(tool(i, kIcons), editing::AddMode::as_stored) != editing::AddResult::added)
      std::abort();
  return dir;
}

std::string fresh_copy(int mb) {
  const std::string dir = temp_dir() + "/box";
  fs::remove_all(dir);
  fs::copy(pristine(mb), dir, fs::copy_options::recursive);
  return dir;
}

editing::BackupPolicy policy_of(benchmark::State& state) {
  editing::BackupPolicy p;
  if (state.range(1) == 0) p.interval_minutes = 0;
  return p;
}

void report(benchmark::State& state, const CountingLayer& layer, int adds) {
  const double n = static_cast<double>(state.iterations()) * adds;
  state.counters["syncs"] = static_cast<double>(layer.syncs) / n;
  state.counters["written_mb"] = static_cast<double>(layer.written) / n / (1024.0 * 1024.0);
}

constexpr int kAdds = 10;

void ScriptedAdds(benchmark::State& state) {
  CountingLayer layer;
  std::time_t now = std::time(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = fresh_copy(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    for (int i = 0; i < kAdds; ++i) {
      now += 30;  // a script's runs, half a minute apart
      storage::Database db(layer);
      editing::ToolTable table(db);
      if (table.open(dir + "/List/CPU.EDB") != editing::OpenResult::opened) std::abort();
      editing::Backups run(
          layer, dir, [&] { return now; }, policy_of(state));
      run.guard(table, {});
      if (table.add(tool(1000 + i, 6000), editing::AddMode::as_stored) != editing::AddResult::added)
        state.SkipWithError("add failed");
    }
  }
  report(state, layer, kAdds);
}

void OneRunAdds(benchmark::State& state) {
  CountingLayer layer;
  std::time_t now = std::time(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = fresh_copy(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    storage::Database db(layer);
    editing::ToolTable table(db);
    if (table.open(dir + "/List/CPU.EDB") != editing::OpenResult::opened) std::abort();
    editing::Backups run(
        layer, dir, [&] { return now; }, policy_of(state));
    run.guard(table, {});
    for (int i = 0; i < kAdds; ++i)
      if (table.add(tool(1000 + i, 6000), editing::AddMode::as_stored) != editing::AddResult::added)
        state.SkipWithError("add failed");
  }
  report(state, layer, kAdds);
}

}  // namespace

BENCHMARK(ScriptedAdds)
    ->ArgNames({"mb", "backup"})
    ->ArgsProduct({{2, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(OneRunAdds)
    ->ArgNames({"mb", "backup"})
    ->ArgsProduct({{2, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Start-up to the first drawn frame (and to the last row the programs' check marks) with 1,000
// and 10,000 tools, none or half of their programs missing, against opening the same table and
// reading the fields the list shows; a category switch; and a reload on a slow drive, the time
// the window is held against the time its check takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/shell.h"
#include "editing/tool_file_check.h"
#include "editing/tool_record.h"
#include "platform/gbk.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/file_wrapper.h"
#include "storage/format.h"
#include "ui/main_window.h"
#include "ui/window_port.h"

namespace {

constexpr const char* kPassword = "kestrova907";

// A toolbox folder whose CPU工具 holds `tools` tools, icons included, and 主板工具 1,000; every
// program is in Tools\ but those of the tools numbered 1 in `missing_every` (none when 0).
class BenchToolbox {
 public:
  BenchToolbox(int tools, int missing_every) {
    char pattern[] = "/tmp/toolmgr-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directory(dir_ + "/List");
    std::filesystem::create_directory(dir_ + "/Skin");
    std::filesystem::create_directory(dir_ + "/Tools");
    fill("CPU工具", tools);
    fill("主板工具", 1000);
    for (int i = 1; i <= std::max(tools, 1000); ++i)
      if (missing_every == 0 || i % missing_every != 1 % missing_every)
        std::ofstream(dir_ + "/Tools/tool" + std::to_string(i) + ".exe") << "MZ";
    // Settled, as a toolbox's folders are: what was read of them is kept.
    for (const char* folder : {"", "/Tools"})
      std::filesystem::last_write_time(
          dir_ + folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ~BenchToolbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  std::string table(const char* base) const { return dir_ + "/List/" + base + ".edb"; }

 private:
  void fill(const char* base, int tools) {
    using editing::ToolField;
    const std::vector<storage::NewField> fields = editing::host_table_fields(
        editing::kToolFieldCount,
        {{ToolField::name, 80}, {ToolField::description, 200}, {ToolField::display_name, 80}});
    std::string error;
    if (!storage::create_table(table(base), fields, kPassword, &error)) std::abort();
    storage::Database db;
    if (!db.open_table(table(base), kPassword)) std::abort();
    std::string icon(1500, '\x5a');  // the size of a typical 32 px PNG icon
    // A thousand tools a change: one sync each, not one a tool.
    for (int i = 1; i <= tools; ++i) {
      if (i % 1000 == 1 && !db.begin_change()) std::abort();
      std::string n = std::to_string(i);
      std::vector<storage::Value> values = {
          storage::Value::text(platform::gbk_literal("工具") + n),
          storage::Value::text(platform::gbk_literal("岚澄工具箱目录\\Tools\\tool") + n + ".exe"),
          storage::Value::text(platform::gbk_literal("岚澄工具箱目录\\Tools\\")),
          storage::Value::text(platform::gbk_literal("一个用来检测硬件的工具") + n),
          storage::Value::bytes(icon),
          storage::Value::text(platform::gbk_literal("工具") + n),
          storage::Value::bytes(icon),
          storage::Value::bytes(icon)};
      if (!db.append_record(values)) std::abort();
      if ((i % 1000 == 0 || i == tools) && !db.commit_change()) std::abort();
    }
  }
  std::string dir_;
};

// The toolboxes by tools and missing programs (0: none; 2: every other one), made once.
BenchToolbox& toolbox(int tools = 1000, int missing_every = 0) {
  static std::map<std::pair<int, int>, std::unique_ptr<BenchToolbox>> made;
  auto& box = made[{tools, missing_every}];
  if (!box) box = std::make_unique<BenchToolbox>(tools, missing_every);
  return *box;
}

void BM_OpenAndReadTable(benchmark::State& state) {
  std::string path = toolbox().table("CPU工具");
  for (auto _ : state) {
    storage::Database db;
    if (!db.open_table(path, kPassword)) state.SkipWithError("open failed");
    int n = db.record_count(), fields = db.field_count();
    size_t bytes = 0;
    for (int i = 1; i <= n; ++i) {
      db.go_to_record(i);
      for (int f = 1; f <= fields; ++f) bytes += db.read_field(f).data.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_OpenAndReadTable)->Unit(benchmark::kMillisecond);

// The same, reading only the four fields the list shows: the floor of a start-up. Args: tools.
void BM_OpenAndReadShownFields(benchmark::State& state) {
  std::string path = toolbox(static_cast<int>(state.range(0))).table("CPU工具");
  for (auto _ : state) {
    storage::Database db;
    if (!db.open_table(path, kPassword)) state.SkipWithError("open failed");
    int n = db.record_count();
    size_t bytes = 0;
    for (int i = 1; i <= n; ++i) {
      db.go_to_record(i);
      for (int f = 1; f <= 4; ++f) bytes += db.read_field(f).data.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_OpenAndReadShownFields)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Window built from the layout, start-up (CPU工具 opened and listed) and the first frame. Args:
// tools, and every how many a program is missing (0: none; 2: half of them). With `checked`,
// until the check of the programs has marked every row as well.
void start_up(benchmark::State& state, bool checked) {
  BenchToolbox& box = toolbox(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int missing = 0;
  for (auto _ : state) {
    ui::MainWindow window;
    ui::QtWindowPort port(window);
    storage::Database db;
    app::Shell shell(port, db, {box.dir(), box.dir()});
    if (shell.start().has_value()) state.SkipWithError("start-up refused");
    window.show();
    QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    while (checked && port.timer_interval("时钟1") != 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      shell.events().dispatch("时钟1", view::Event::tick);
    }
    missing = shell.missing_count();
    shell.shutdown();
    window.hide();
  }
  state.counters["missing"] = missing;
}
void BM_StartupToFirstFrame(benchmark::State& state) {
  start_up(state, false);
}
void BM_StartupUntilChecked(benchmark::State& state) {
  start_up(state, true);
}
BENCHMARK(BM_StartupToFirstFrame)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupUntilChecked)
    ->Args({1000, 2})
    ->Args({10000, 0})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

// One switch between the two categories, repainted.
void BM_CategorySwitch(benchmark::State& state) {
  ui::MainWindow window;
  ui::QtWindowPort port(window);
  storage::Database db;
  app::Shell shell(port, db, {toolbox().dir(), toolbox().dir()});
  if (shell.start().has_value()) state.SkipWithError("start-up refused");
  window.show();
  bool cpu = true;
  for (auto _ : state) {
    cpu = !cpu;
    shell.select_category(cpu ? "CPU工具" : "主板工具");
    window.repaint();
  }
  if (port.row_count("超级列表框1") != 1000) state.SkipWithError("list not filled");
}
BENCHMARK(BM_CategorySwitch)->Unit(benchmark::kMillisecond);

// A drive that takes 10 ms for each look at a folder or a file, as a slow stick does.
class SlowDrive final : public storage::FileSystemWrapper {
 public:
  SlowDrive() : FileSystemWrapper(storage::native_file_system()) {}
  std::vector<std::string> folder_entries(const std::string& dir) override {
    slow();
    return inner().folder_entries(dir);
  }
  platform::PathKind path_kind(const std::string& path) override {
    slow();
    return inner().path_kind(path);
  }
  std::string folder_stamp(const std::string& dir) override {
    slow();
    return inner().folder_stamp(dir);
  }
  int exists(const std::string& path) override {
    slow();
    return inner().exists(path);
  }

  std::atomic<int> calls{0};

 private:
  void slow() {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

// The host changes the table on a slow drive: the window reads the list again (the time it is
// held; arg 0), and the check marks every row after (the time to the last mark; arg 1), with the
// folder and file calls each took. 505 tools, one in ten missing.
void BM_ReloadOnASlowDrive(benchmark::State& state) {
  BenchToolbox& box = toolbox(505, 10);
  SlowDrive slow;
  ui::MainWindow window;
  ui::QtWindowPort port(window);
  storage::Database db(slow);
  app::ShellOptions options{box.dir(), box.dir()};
  options.file_system = &slow;
  app::Shell shell(port, db, options);
  if (shell.start().has_value()) state.SkipWithError("start-up refused");
  const auto until_checked = [&] {
    while (port.timer_interval("时钟1") != 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      shell.events().dispatch("时钟1", view::Event::tick);
    }
  };
  // The first look at the drive, which reads its folders, is the start-up's.
  until_checked();
  slow.calls = 0;
  for (auto _ : state) {
    shell.reload_category();
    if (state.range(0) != 0) until_checked();
  }
  state.counters["missing"] = shell.missing_count();
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(slow.calls), benchmark::Counter::kAvgIterations);
}
// The baseline: the same tools' programs looked for afresh on the calling thread, nothing kept
// from an earlier look, as every reload did before the check had a thread of its own.
void BM_FreshCheckOnASlowDrive(benchmark::State& state) {
  BenchToolbox& box = toolbox(505, 10);
  SlowDrive slow;
  std::vector<std::string> paths;
  for (int i = 1; i <= 505; ++i)
    paths.push_back(platform::gbk_literal("岚澄工具箱目录\\Tools\\tool") + std::to_string(i) +
                    ".exe");
  int missing = 0;
  for (auto _ : state) {
    editing::ToolFileChecker checker(editing::toolbox_dir(box.dir()), slow);
    missing = 0;
    for (const std::string& p : paths)
      if (!editing::missing_program_tip(checker, p).empty()) ++missing;
  }
  state.counters["missing"] = missing;
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(slow.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FreshCheckOnASlowDrive)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_ReloadOnASlowDrive)
    ->ArgName("until_checked")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  toolbox();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

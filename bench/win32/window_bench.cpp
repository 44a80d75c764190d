// The Win32 window under Wine: a category switch (the table opened, the list filled and
// drawn) with 1,000 and 5,000 tools, against opening the same table and reading the four
// fields the list shows with the storage layer. Needs a display (scripts/wine-run --display).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include "editing/tool_record.h"
#include "platform/gbk.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/format.h"
#include "view/names.h"
#include "win32/manager.h"

namespace {

constexpr const char* kPassword = "kestrova907";

// A toolbox folder with CPU工具 and 主板工具 of `tools` tools each, icons included.
class BenchToolbox {
 public:
  explicit BenchToolbox(int tools) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("toolmgr-window-bench-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(tools));
    std::filesystem::create_directories(dir / "List");
    std::filesystem::create_directories(dir / "Skin");
    const std::u8string u = dir.u8string();
    dir_.assign(u.begin(), u.end());
    fill("CPU工具", tools);
    fill("主板工具", tools);
  }
  ~BenchToolbox() {
    std::error_code ec;
    std::filesystem::remove_all(std::u8string(dir_.begin(), dir_.end()), ec);
  }
  const std::string& dir() const { return dir_; }
  std::string table(const char* base) const { return dir_ + "\\List\\" + base + ".edb"; }

 private:
  void fill(const char* base, int tools) {
    using editing::ToolField;
    using platform::gbk_literal;
    const std::vector<storage::NewField> fields = editing::host_table_fields(
        editing::kToolFieldCount,
        {{ToolField::name, 80}, {ToolField::description, 200}, {ToolField::display_name, 80}});
    std::string error;
    if (!storage::create_table(table(base), fields, kPassword, &error)) std::abort();
    storage::Database db;
    if (!db.open_table(table(base), kPassword)) std::abort();
    const std::string icon(1500, '\x5a');  // the size of a typical 32 px PNG icon
    for (int i = 1; i <= tools; ++i) {
      const std::string n = std::to_string(i);
      const std::vector<storage::Value> values = {
          storage::Value::text(gbk_literal("工具") + n),
          storage::Value::text(gbk_literal("岚澄工具箱目录\\Tools\\tool") + n + ".exe"),
          storage::Value::text(gbk_literal("岚澄工具箱目录\\Tools\\")),
          storage::Value::text(gbk_literal("一个用来检测硬件的工具") + n),
          storage::Value::bytes(icon),
          storage::Value::text(gbk_literal("工具") + n),
          storage::Value::bytes(icon),
          storage::Value::bytes(icon)};
      if (!db.append_record(values)) std::abort();
    }
  }
  std::string dir_;
};

BenchToolbox& toolbox(int tools) {
  static std::map<int, std::unique_ptr<BenchToolbox>> boxes;
  auto& box = boxes[tools];
  if (!box) box = std::make_unique<BenchToolbox>(tools);
  return *box;
}

// The baseline: what the list shows, read with the storage layer alone.
void BM_OpenAndReadShownFields(benchmark::State& state) {
  const std::string path = toolbox(static_cast<int>(state.range(0))).table("CPU工具");
  for (auto _ : state) {
    storage::Database db;
    if (!db.open_table(path, kPassword)) state.SkipWithError("open failed");
    const int n = db.record_count();
    size_t bytes = 0;
    for (int i = 1; i <= n; ++i) {
      db.go_to_record(i);
      for (int f = 1; f <= 4; ++f) bytes += db.read_field(f).data.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_OpenAndReadShownFields)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One switch between the two categories in the shown window, until the list is drawn.
void BM_CategorySwitch(benchmark::State& state) {
  const int tools = static_cast<int>(state.range(0));
  win32::Manager manager(app::ShellOptions{toolbox(tools).dir(), toolbox(tools).dir()});
  if (manager.start().has_value()) state.SkipWithError("start-up refused");
  manager.window().show_centred();
  bool cpu = true;
  for (auto _ : state) {
    cpu = !cpu;
    manager.shell().select_category(cpu ? "CPU工具" : "主板工具");
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) manager.window().dispatch(m);
    UpdateWindow(manager.window().handle());
  }
  if (manager.port().row_count(view::names::kToolList) != tools)
    state.SkipWithError("list not filled");
}
BENCHMARK(BM_CategorySwitch)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// What looking for the tools' programs costs, against its floor in the same run:
//   Check        every tool of a list located as the window's red rows and `toolbox missing`
//                do, half of them missing, all in one folder, with names stored in another
//                letter case than the files' (so each is looked up, not found as written)
//   Floor        the least any check can do: the folder's entries read once and one look per
//                tool at its name as written
// for 1,000 and 10,000 tools: Check/10000 over Check/1000 is the growth (10 is linear).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editing/tool_file_check.h"
#include "platform/file_access.h"
#include "platform/folder.h"
#include "platform/gbk.h"

namespace {

namespace fs = std::filesystem;

// A toolbox folder with `tools` stored paths below Tools\, every other one's file there.
struct Folder {
  std::string dir;
  std::vector<std::string> stored;
};

// The folders made, removed when the program ends.
struct Made : std::vector<std::pair<int, Folder>> {
  ~Made() {
    for (const auto& [n, f] : *this) fs::remove_all(f.dir);
  }
};

const Folder& folder(int tools) {
  static Made made;
  for (const auto& [n, f] : made)
    if (n == tools) return f;
  char t[] = "/tmp/file-check-bench-XXXXXX";
  Folder f{mkdtemp(t), {}};
  fs::create_directories(f.dir + "/Tools");
  for (int i = 0; i < tools; ++i) {
    const std::string name = "Tool" + std::to_string(i) + ".exe";
    if (i % 2 == 0) std::ofstream(f.dir + "/Tools/" + name) << "x";
    // Stored upper-case: found only by comparing as Windows does.
    f.stored.push_back(platform::gbk_literal("岚澄工具箱目录") + "\\TOOLS\\TOOL" +
                       std::to_string(i) + ".EXE");
  }
  made.emplace_back(tools, f);
  return made.back().second;
}

void Check(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    editing::ToolFileChecker checker(editing::toolbox_dir(f.dir));
    int missing = 0;
    for (const std::string& path : f.stored)
      missing += checker.locate(path).state == editing::ProgramFile::State::missing;
    if (missing != state.range(0) / 2) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Floor(benchmark::State& state) {
  const Folder& f = folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t seen = platform::folder_entries(f.dir + "/Tools").size();
    for (int i = 0; i < state.range(0); ++i)
      seen += platform::entry_exists(f.dir + "/Tools/TOOL" + std::to_string(i) + ".EXE");
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(Check)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

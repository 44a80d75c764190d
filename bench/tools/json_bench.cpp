// What reading an export file costs: a sound export of many tools (the baseline), and hostile
// files the bounds refuse on their first scan, against parsing them without the bounds.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bounded_json.h"

namespace {

std::string sound_export(int tools) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < tools; ++i)
    list.push_back({{"工具名", "工具" + std::to_string(i)},
                    {"处理后的工具名", "工具/换行/" + std::to_string(i)},
                    {"路径", "岚澄工具箱目录\\Tools\\T" + std::to_string(i) + "\\t.exe"},
                    {"目录", "岚澄工具箱目录\\Tools\\T" + std::to_string(i) + "\\"},
                    {"说明", std::string(100, 'x')},
                    {"图标", "CPU工具/x.图标.0123456789ab.png"}});
  return nlohmann::ordered_json{{"category", "CPU工具"}, {"tools", list}}.dump(2);
}

void parse(benchmark::State& state, const std::string& text, bool bounded) {
  for (auto _ : state) {
    nlohmann::ordered_json j;
    std::string why;
    if (bounded)
      benchmark::DoNotOptimize(tools::parse_bounded_json(text, &j, &why));
    else
      benchmark::DoNotOptimize(j = nlohmann::ordered_json::parse(text, nullptr, false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SoundExportUnbounded(benchmark::State& state) {
  parse(state, sound_export(static_cast<int>(state.range(0))), false);
}
void BM_SoundExportBounded(benchmark::State& state) {
  parse(state, sound_export(static_cast<int>(state.range(0))), true);
}
// Nested arrays: unbounded, the parser builds every level (about 80 bytes of memory for each
// byte of input).
void BM_NestedUnbounded(benchmark::State& state) {
  parse(state, std::string(static_cast<size_t>(state.range(0)), '['), false);
}
void BM_NestedBounded(benchmark::State& state) {
  parse(state, std::string(static_cast<size_t>(state.range(0)), '['), true);
}
void BM_ManyValuesBounded(benchmark::State& state) {
  std::string text = "[";
  for (int64_t i = 0; i < state.range(0); ++i) text += "0,";
  parse(state, text + "0]", true);
}

BENCHMARK(BM_SoundExportUnbounded)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundExportBounded)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedUnbounded)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedBounded)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyValuesBounded)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

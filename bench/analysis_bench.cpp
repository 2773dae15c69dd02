// Throughput of one whole analysis (block extraction, comment index, every
// pattern, every entity) over generated PHP text of growing size. The
// bytes_per_second counter shows whether time grows linearly with the text.
// The analysis is single-threaded; the counter is taken over CPU time, so
// that other load on a shared machine does not distort it, and each size
// runs for at least two seconds, so that the 10 MB text is analysed several
// times rather than once with a cold heap.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/php_generator.h"
#include "engine/source.h"

namespace {

const std::string& Text(std::size_t size, bool damaged) {
  static std::map<std::pair<std::size_t, bool>, std::string> cache;
  auto [it, inserted] = cache.try_emplace({size, damaged});
  if (inserted) {
    it->second =
        damaged ? quarvel::bench::GenerateUnclosedBraces(size) : quarvel::bench::GeneratePhp(size);
  }
  return it->second;
}

void Analyse(benchmark::State& state, bool damaged) {
  const std::string& text = Text(static_cast<std::size_t>(state.range(0)), damaged);
  std::size_t entities = 0;
  for (auto _ : state) {
    quarvel::TPHPSource source;
    source.SetClosedBlocksOnly(false);
    source.SetCode(text);
    entities = static_cast<std::size_t>(source.GetClassCount() + source.GetMethodCount());
    benchmark::DoNotOptimize(entities);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["classes+functions"] = static_cast<double>(entities);
}

void BM_AnalyseGeneratedPhp(benchmark::State& state) { Analyse(state, false); }
void BM_AnalyseUnclosedBraces(benchmark::State& state) { Analyse(state, true); }

// The sizes and timing every analysis benchmark runs with.
void TextSizes(benchmark::internal::Benchmark* b) {
  b->Arg(100 * 1024)
      ->Arg(1024 * 1024)
      ->Arg(10 * 1024 * 1024)
      ->MinTime(2.0)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_AnalyseGeneratedPhp)->Apply(TextSizes);
BENCHMARK(BM_AnalyseUnclosedBraces)->Apply(TextSizes);

BENCHMARK_MAIN();

/*
 * Times saving the reference novel with safe_save and loading it back, both inside a temporary
 * directory.
 */
#include "manuscript_generator.h"

#include "model/package.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

void BM_SafeSaveNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.omd");
    // Every iteration saves to the same path, so after the first run each save replaces an
    // existing file.
    for (auto _ : state)
        safe_save(path, bench::reference_novel());
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
}
BENCHMARK(BM_SafeSaveNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LoadNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.omd");
    // Saved once, untimed, so the loop times only load.
    safe_save(path, bench::reference_novel());
    for (auto _ : state)
        benchmark::DoNotOptimize(load(path));
}
BENCHMARK(BM_LoadNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

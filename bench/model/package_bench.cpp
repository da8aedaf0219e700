#include "manuscript_generator.h"

#include "model/package.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

const Project &novel()
{
    static const Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    return project;
}

void BM_SafeSaveNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.omd");
    for (auto _ : state)
        safe_save(path, novel());
    state.counters["blocks"] = double(novel().blocks.size());
}
BENCHMARK(BM_SafeSaveNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LoadNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.omd");
    safe_save(path, novel());
    for (auto _ : state)
        benchmark::DoNotOptimize(load(path));
}
BENCHMARK(BM_LoadNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

// Comparing and restoring the reference novel: what the history browser's
// worker does for one comparison, and what manual versions cost.
#include "manuscript_generator.h"

#include "history/comparison.h"
#include "history/manual_versions.h"

#include <benchmark/benchmark.h>

using namespace ombrine;
using namespace ombrine::history;

namespace {

// Built once from the reference novel with 50 scattered edits, and shared by the comparison
// benchmarks.
const Project &edited_novel()
{
    static const Project project = bench::with_scattered_edits(bench::reference_novel(), 50);
    return project;
}

void BM_CompareNovelFiftyEdits(benchmark::State &state)
{
    int changed = 0;
    for (auto _ : state) {
        // Each iteration compares the whole novel; the changed counter keeps the last result's
        // count.
        const Comparison result = compare(bench::reference_novel(), edited_novel());
        changed = result.changed;
        benchmark::DoNotOptimize(result);
    }
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
    state.counters["changed"] = changed;
}
BENCHMARK(BM_CompareNovelFiftyEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderNovelComparison(benchmark::State &state)
{
    // The comparison is computed once outside the loop, so only rendering it with the given
    // colours is timed.
    const Comparison result = compare(bench::reference_novel(), edited_novel());
    qsizetype size = 0;
    for (auto _ : state) {
        const RenderedComparison pages = render(result, Qt::blue, Qt::black, Qt::white);
        size = pages.inline_page.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["inline_chars"] = double(size);
}
BENCHMARK(BM_RenderNovelComparison)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManualVersionCreateNovel(benchmark::State &state)
{
    // Holds one version named First; each iteration then times creating Second from it and throws
    // the result away.
    const Project first = manual::create(bench::reference_novel(), QStringLiteral("First"));
    for (auto _ : state)
        benchmark::DoNotOptimize(manual::create(first, QStringLiteral("Second")));
    // The earlier version rides along in the new record without a copy.
    const Project second = manual::create(first, QStringLiteral("Second"));
    // The snapshot component is named after the first listed version's id.
    const std::string component = "author-snapshots/" + manual::listing(first)[0].id + ".tomex";
    state.counters["version_bytes"] = double(first.extra.at(component).size());
    // Reports 1 when the new record's snapshot bytes share storage with the earlier record's
    // rather than being copied.
    state.counters["earlier_version_shared"]
        = second.extra.at(component).constData() == first.extra.at(component).constData() ? 1 : 0;
}
BENCHMARK(BM_ManualVersionCreateNovel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManualVersionRestoreNovel(benchmark::State &state)
{
    // The project holds two versions, First and Second, and each iteration times restoring First.
    Project project = manual::create(bench::reference_novel(), QStringLiteral("First"));
    const std::string id = manual::listing(project)[0].id;
    project = manual::create(project, QStringLiteral("Second"));
    for (auto _ : state)
        benchmark::DoNotOptimize(manual::restore(project, id));
    const Project restored = manual::restore(project, id);
    const std::string component = "author-snapshots/" + id + ".tomex";
    // Reports 1 when the restored project still shares First's snapshot storage with the project
    // it was restored from.
    state.counters["versions_shared"]
        = restored.extra.at(component).constData() == project.extra.at(component).constData() ? 1 : 0;
}
BENCHMARK(BM_ManualVersionRestoreNovel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

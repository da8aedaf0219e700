/*
 * Times the two directions of the model mapping on the reference novel: filling a QTextDocument
 * from a Project, and capturing the document back into a Project.
 */
#include "manuscript_generator.h"

#include "model/fonts.h"
#include "model/mapping.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ombrine;

namespace {

// Includes Qt's layout of the whole body, as an editor showing the book needs.
void BM_PopulateNovel(benchmark::State &state)
{
    QTextDocument document;
    for (auto _ : state) {
        populate(document, bench::reference_novel());
        // Asking for pageCount forces Qt's layout, so it is timed with populate.
        benchmark::DoNotOptimize(document.pageCount());
    }
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
}
BENCHMARK(BM_PopulateNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CaptureNovel(benchmark::State &state)
{
    QTextDocument document;
    populate(document, bench::reference_novel());
    // One untimed capture provides the base Project that every timed capture is made against.
    const Project first = capture(document, bench::reference_novel());
    for (auto _ : state)
        benchmark::DoNotOptimize(capture(document, first));
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
}
BENCHMARK(BM_CaptureNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

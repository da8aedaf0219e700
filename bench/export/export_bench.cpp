#include "manuscript_generator.h"

#include "export/docx_writer.h"
#include "export/epub_writer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

// The whole export as the writer waits for it: parts, archive and the atomic write.
void BM_WriteDocxNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.docx");
    for (auto _ : state)
        write_docx(bench::reference_novel(), path);
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
}
BENCHMARK(BM_WriteDocxNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Chapters, navigation, style sheet, archive and the atomic write.
void BM_WriteEpubNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.epub");
    for (auto _ : state)
        write_epub(bench::reference_novel(), path);
    state.counters["blocks"] = double(bench::reference_novel().blocks.size());
}
BENCHMARK(BM_WriteEpubNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

#include "manuscript_generator.h"

#include "export/docx_writer.h"
#include "export/epub_writer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

const Project &novel()
{
    static const Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    return project;
}

// The whole export as the writer waits for it: parts, archive and the atomic write.
void BM_WriteDocxNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.docx");
    for (auto _ : state)
        write_docx(novel(), path);
    state.counters["blocks"] = double(novel().blocks.size());
}
BENCHMARK(BM_WriteDocxNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Chapters, navigation, style sheet, archive and the atomic write.
void BM_WriteEpubNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("novel.epub");
    for (auto _ : state)
        write_epub(novel(), path);
    state.counters["blocks"] = double(novel().blocks.size());
}
BENCHMARK(BM_WriteEpubNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

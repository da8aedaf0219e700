#include "manuscript_generator.h"

#include "layout/book_layout.h"
#include "layout/pdf_export.h"

#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace ombrine;

namespace {

std::unique_ptr<QTextDocument> populated()
{
    auto document = std::make_unique<QTextDocument>();
    populate(*document, bench::reference_novel(), manuscript_hooks());
    return document;
}

void BM_Populate(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(populated());
}
BENCHMARK(BM_Populate)->Unit(benchmark::kMillisecond)->Iterations(3);

// Qt's layout of the whole body plus protected pagination, from a fresh document.
void BM_FirstLayoutAndPagination(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = populated();
        state.ResumeTiming();
        BookLayout layout(document.get(), bench::reference_novel());
        state.counters["pages"] = layout.pages();
    }
}
BENCHMARK(BM_FirstLayoutAndPagination)->Unit(benchmark::kMillisecond)->Iterations(3);

// One typed character, then the repagination the editor's timer asks for.
void typing_at(benchmark::State &state, double where)
{
    auto document = populated();
    BookLayout layout(document.get(), bench::reference_novel());
    const QTextBlock block = document->findBlockByNumber(int(where * (document->blockCount() - 1)));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(layout.refresh());
    }
    state.counters["reused_lines"] = layout.protected_pages() ? layout.protected_pages()->reused_lines() : 0;
}
void BM_RepaginateTypingNearEnd(benchmark::State &state)
{
    typing_at(state, 0.98);
}
void BM_RepaginateTypingNearStart(benchmark::State &state)
{
    typing_at(state, 0.02);
}
BENCHMARK(BM_RepaginateTypingNearEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaginateTypingNearStart)->Unit(benchmark::kMillisecond);

void BM_DrawPage(benchmark::State &state)
{
    auto document = populated();
    BookLayout layout(document.get(), bench::reference_novel());
    QImage image(int(layout.width()), int(layout.height()), QImage::Format_ARGB32_Premultiplied);
    int page = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        layout.draw_page(&painter, page);
        page = (page + 7) % layout.pages();
    }
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond);

void BM_PdfOfTheNovel(benchmark::State &state)
{
    auto document = populated();
    BookLayout layout(document.get(), bench::reference_novel());
    for (auto _ : state)
        state.counters["bytes"] = double(pdf_bytes(layout).size());
}
BENCHMARK(BM_PdfOfTheNovel)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    // --write-novel=PATH saves the reference novel (with one ligature-prone
    // sentence) for timing the converter as a whole process.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-novel=", 14) == 0) {
            Project project = bench::reference_novel();
            Json block = project.blocks[1];
            block["id"] = "5f0c7a3e-2b1d-4c8e-9a6f-0d1e2f3a4b5c";
            block["runs"] = Json::array({ { { "text", "The office affluent flower shop fizzled." }, { "bold", false },
                { "italic", false }, { "underline", false }, { "font", "EB Garamond" }, { "size", 12 } } });
            project.blocks.insert(project.blocks.begin() + 2, block);
            safe_save(QString::fromLocal8Bit(argv[i] + 14), project);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

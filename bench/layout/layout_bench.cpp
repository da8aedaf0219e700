/*
 * Benchmarks the book layout on the reference novel: populating a QTextDocument, the first layout
 * with protected pagination, repagination after one typed character, drawing pages, PDF output,
 * and text flowing around zero, one or ten square pictures. Every benchmark populates its own
 * document from a Project and builds a BookLayout over that document and the same Project. Timed
 * edits go through a QTextCursor followed by layout.refresh(). main forces the offscreen platform
 * and loads the bundled fonts before any layout. It can instead save novels as .omd files and
 * exit.
 */
#include "manuscript_generator.h"

#include "layout/book_layout.h"
#include "layout/image_flow.h"
#include "layout/object_scan.h"
#include "layout/pdf_export.h"

#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace ombrine;

namespace {

// Defaults to the reference novel, so most benchmarks call it with no argument.
std::unique_ptr<QTextDocument> populated(const Project &project = bench::reference_novel())
{
    auto document = std::make_unique<QTextDocument>();
    populate(*document, project, manuscript_hooks());
    return document;
}

void BM_Populate(benchmark::State &state)
{
    // Building and destroying the document are both inside the timed loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(populated());
}
BENCHMARK(BM_Populate)->Unit(benchmark::kMillisecond)->Iterations(3);

// Qt's layout of the whole body plus protected pagination, from a fresh document.
void BM_FirstLayoutAndPagination(benchmark::State &state)
{
    for (auto _ : state) {
        // Populating is paused, so only BookLayout's construction is timed.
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
    // A fraction of the last block index. With 5,001 blocks, 0.98 selects block 4,900 and 0.02
    // selects block 100. The document needs at least one block.
    const QTextBlock block = document->findBlockByNumber(int(where * (document->blockCount() - 1)));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(layout.refresh());
    }
    // Reports 0 when the layout has no protected pages.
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
        // Steps seven pages at a time, wrapping around. With 300 pages the sequence is 0, 7, …,
        // 294, then 1.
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

// ---- text flowing around pictures ----------------------------------------

// The reference novel with `count` square pictures.
Project novel_with_pictures(int count)
{
    Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    bench::add_square_pictures(project, count);
    return project;
}

const Project &novel_with(int pictures)
{
    // Built on first use and shared by every benchmark. Any count other than 0 or 1 gets the
    // ten-picture novel.
    static const Project none = novel_with_pictures(0);
    static const Project one = novel_with_pictures(1);
    static const Project ten = novel_with_pictures(10);
    return pictures == 0 ? none : pictures == 1 ? one : ten;
}

// Qt's layout, then the flow, from a fresh document.
void BM_FlowFirstLayout(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = populated(novel_with(1));
        state.ResumeTiming();
        BookLayout layout(document.get(), novel_with(1));
        state.counters["pages"] = layout.pages();
    }
    // The same book without the picture, laid out by Qt and protected pagination.
    auto plain = populated(novel_with(0));
    state.counters["pages_without_flow"] = BookLayout(plain.get(), novel_with(0)).pages();
}
BENCHMARK(BM_FlowFirstLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flow alone, every block shaped anew.
void BM_FlowFullBuild(benchmark::State &state)
{
    auto document = populated(novel_with(1));
    BookLayout layout(document.get(), novel_with(1));
    // Assumes the layout's flow is an ImageFlow. Reusing its objects gives the timed builds the
    // same pictures.
    const auto *built = dynamic_cast<const ImageFlow *>(layout.flow());
    TextFlowInput input { document.get(), layout.body_width(), layout.body_height(), layout.page_geometry(),
        built->objects() };
    for (auto _ : state) {
        // Each iteration constructs a whole new flow from the same input.
        ImageFlow flow(input);
        state.counters["pages"] = flow.page_count();
    }
}
BENCHMARK(BM_FlowFullBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every revision scans the document for pictures and text boxes.
void BM_ObjectScan(benchmark::State &state)
{
    auto document = populated(novel_with(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(anchored_objects(*document));
}
BENCHMARK(BM_ObjectScan)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// One drag update: the picture on page 40 moves, the layout follows.
void BM_FlowDragUpdate(benchmark::State &state)
{
    auto document = populated(novel_with(1));
    BookLayout layout(document.get(), novel_with(1));
    int position = -1;
    // Keeps the position of the last anchored object. With one picture that is the picture; with
    // none, position stays -1.
    for (const AnchoredObject &object : anchored_objects(*document))
        position = object.position;
    QTextCursor cursor(document.get());
    cursor.setPosition(position);
    // Selects the single character holding the picture, so its character format is the image
    // format.
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    int step = 0;
    for (auto _ : state) {
        // Cycles through 40 offsets from 200 to 473 in steps of 7; step 40 returns to 200.
        format.setProperty(IMAGE_FLOAT_Y, 200.0 + (step++ % 40) * 7);
        // Each format change is joined into the previous edit block rather than opening a new one.
        cursor.joinPreviousEditBlock();
        cursor.setCharFormat(format);
        cursor.endEditBlock();
        benchmark::DoNotOptimize(layout.refresh());
    }
    state.counters["reshaped"] = dynamic_cast<const ImageFlow *>(layout.flow())->reshaped_blocks();
    // kIsRate divides the iteration count by elapsed seconds.
    state.counters["updates_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlowDragUpdate)->Unit(benchmark::kMillisecond);

// One typed character, then the refresh the editor's timer asks for.
void BM_FlowTyping(benchmark::State &state)
{
    auto document = populated(novel_with(1));
    BookLayout layout(document.get(), novel_with(1));
    const int count = document->blockCount();
    // The argument is a percentage of the last block index, clamped to at least block 1. Arg 0
    // gives block 1, Arg 50 with 5,001 blocks gives block 2,500, and Arg 100 gives the last block.
    const QTextBlock block
        = document->findBlockByNumber(std::clamp(int(state.range(0) * (count - 1) / 100), 1, count - 1));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(layout.refresh());
    }
    state.counters["reshaped"] = dynamic_cast<const ImageFlow *>(layout.flow())->reshaped_blocks();
}
BENCHMARK(BM_FlowTyping)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The whole book as PDF, with none or ten wrapped pictures.
void BM_PdfWithWrappedPictures(benchmark::State &state)
{
    const Project &project = novel_with(int(state.range(0)));
    for (auto _ : state) {
        // Populating and layout are timed here, together with the PDF output.
        auto document = populated(project);
        BookLayout layout(document.get(), project);
        state.counters["bytes"] = double(pdf_bytes(layout).size());
        state.counters["pages"] = layout.pages();
    }
}
BENCHMARK(BM_PdfWithWrappedPictures)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform so the benchmarks run without a display, unless a
    // platform is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Fonts are loaded before any layout, so text metrics come from the bundled fonts.
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    // --write-novel=PATH saves the reference novel (with one ligature-prone
    // sentence) for timing the converter as a whole process.
    for (int i = 1; i < argc; ++i) {
        // 14 is the length of "--write-novel=", so the path is whatever follows the prefix.
        if (std::strncmp(argv[i], "--write-novel=", 14) == 0) {
            Project project = bench::reference_novel();
            // A copy of block 1 gets its own fixed id and a single plain run, and is inserted
            // right after block 1.
            Json block = project.blocks[1];
            block["id"] = "5f0c7a3e-2b1d-4c8e-9a6f-0d1e2f3a4b5c";
            block["runs"] = Json::array({ { { "text", "The office affluent flower shop fizzled." }, { "bold", false },
                { "italic", false }, { "underline", false }, { "font", "EB Garamond" }, { "size", 12 } } });
            project.blocks.insert(project.blocks.begin() + 2, block);
            // Saves and exits without running any benchmark.
            safe_save(QString::fromLocal8Bit(argv[i] + 14), project);
            return 0;
        }
        // --write-novels=DIR saves the novel without and with ten wrapped
        // pictures, for timing the converter on both.
        if (std::strncmp(argv[i], "--write-novels=", 15) == 0) {
            // 15 is the length of "--write-novels=". Both files go into that directory.
            const QDir dir(QString::fromLocal8Bit(argv[i] + 15));
            safe_save(dir.filePath(QStringLiteral("novel.omd")), novel_with(0));
            safe_save(dir.filePath(QStringLiteral("novel-pictures.omd")), novel_with(10));
            return 0;
        }
    }
    // Initialize consumes the benchmark flags left in argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

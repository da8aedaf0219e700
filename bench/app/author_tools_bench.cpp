/*
 * Measures the GUI-side costs of the author tools on a window holding the reference novel:
 * sampling and analysing text, filtering and painting overlay hits, the crutch assistant's
 * refresh, report ticks and a whole statistics report. One window fixture is built on first use
 * and shared by every benchmark, so scroll position, enabled layers and applied hits carry over
 * from one benchmark to the next. Most benchmarks therefore scroll to a fixed page first, so their
 * work starts from a known view.
 */
#include "manuscript_generator.h"
#include "window_fixture.h"

#include "analysis/writing_analysis.h"
#include "app/author_reports.h"
#include "app/author_tools.h"
#include "editor/analysis_overlays.h"
#include "editor/crutch_assistant.h"
#include "layout/book_layout.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

bench::WindowFixture &novel()
{
    // Static, so the window is built once, on the first call, and lives until the program exits.
    static bench::WindowFixture fixture(bench::reference_novel());
    return fixture;
}

void show_page(PagedEditor &editor, int page)
{
    const QRectF rect = editor.page_rect(page);
    // Moves the scroll bar by the page's top edge less 20 pixels. It then turns the event loop so
    // the new view is in place before anything is measured.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() + int(rect.top()) - 20);
    QCoreApplication::processEvents();
}

// The worker's share: the engine over the sample around page 200, all layers.
void BM_AnalysisJobOfASample(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    show_page(editor, 200);
    // The overlays build their sample from the current view, so the sample depends on the scroll
    // to page 200 just above.
    const std::vector<analysis::ParagraphRecord> sample = AnalysisOverlays::of(editor)->sample();
    qsizetype characters = 0;
    for (const auto &record : sample)
        characters += record.text.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::analyze(sample, analysis::all_layers()));
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_AnalysisJobOfASample)->Unit(benchmark::kMillisecond);

// The largest sample the overlays ever send: 60,000 characters from page 200.
void BM_AnalysisJobOf60000Characters(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    std::vector<analysis::ParagraphRecord> sample;
    qsizetype characters = 0;
    // The midpoint character position picks the starting block. Each block is then read with the
    // same start and start + 60000 bounds until 60,000 characters are collected.
    const int start = editor.document->characterCount() / 2;
    for (QTextBlock block = editor.document->findBlock(start); block.isValid() && characters < 60000;
         block = block.next()) {
        sample.push_back(paragraph_data(block, start, start + 60000));
        characters += sample.back().text.size();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::analyze(sample, analysis::all_layers()));
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_AnalysisJobOf60000Characters)->Unit(benchmark::kMillisecond);

std::vector<analysis::Hit> visible_hits(PagedEditor &editor, int count)
{
    AnalysisOverlays &overlays = *AnalysisOverlays::of(editor);
    // sample() runs before visible_range() is read; its result is discarded.
    overlays.sample();
    const auto [low, high] = overlays.visible_range();
    std::vector<analysis::Hit> hits;
    const QStringList &layers = analysis::all_layers();
    for (int i = 0; i < count; ++i) {
        analysis::Hit hit;
        hit.layer = layers.at(i % layers.size());
        hit.rule = hit.layer;
        hit.confidence = i % 3 ? QStringLiteral("strong") : QStringLiteral("possible");
        hit.word = QStringLiteral("word%1").arg(i % 50);
        // Hit i starts at low + (i*7) mod (high - low - 12), with the divisor kept at least 1, and
        // spans 4 to 11 characters. For example, with low 1000, high 5000 and i 10, the hit covers
        // 1070 to 1076.
        hit.start = low + (i * 7) % std::max<qint64>(1, high - low - 12);
        hit.end = hit.start + 4 + i % 8;
        hits.push_back(hit);
    }
    return hits;
}

// Filtering 2,000 hits through the policy and handing them to the layers.
void BM_FilterAndRender2000Hits(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    show_page(editor, 200);
    AnalysisOverlays &overlays = *AnalysisOverlays::of(editor);
    for (const QString &layer : analysis::all_layers())
        overlays.set_enabled(layer, true);
    const std::vector<analysis::Hit> hits = visible_hits(editor, 2000);
    for (auto _ : state)
        overlays.apply(hits);
    state.counters["shown"] = double(overlays.shown().size());
}
BENCHMARK(BM_FilterAndRender2000Hits)->Unit(benchmark::kMillisecond);

// The same repaint with no observations, for comparison.
void BM_RepaintWithoutHits(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    show_page(editor, 200);
    AnalysisOverlays &overlays = *AnalysisOverlays::of(editor);
    // The fixture is shared, so the overlays are reset here; otherwise hits applied by an earlier
    // benchmark could still be drawn.
    overlays.reset();
    for (auto _ : state)
        editor.viewport()->repaint();
}
BENCHMARK(BM_RepaintWithoutHits)->Unit(benchmark::kMillisecond);

void BM_RepaintWith2000Hits(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    show_page(editor, 200);
    AnalysisOverlays &overlays = *AnalysisOverlays::of(editor);
    for (const QString &layer : analysis::all_layers())
        overlays.set_enabled(layer, true);
    // Hits are applied once before the loop, so only the repaint is timed.
    overlays.apply(visible_hits(editor, 2000));
    for (auto _ : state)
        editor.viewport()->repaint();
    state.counters["shown"] = double(overlays.shown().size());
}
BENCHMARK(BM_RepaintWith2000Hits)->Unit(benchmark::kMillisecond);

void BM_CrutchRefreshAtPage400(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    show_page(editor, 400);
    CrutchAssistant &crutch = *CrutchAssistant::of(editor);
    crutch.session_flag = true;
    for (auto _ : state)
        crutch.refresh();
    state.counters["highlights"] = double(editor.crutch_highlights.size());
}
BENCHMARK(BM_CrutchRefreshAtPage400)->Unit(benchmark::kMillisecond);

// The GUI share of a report tick: 80 blocks read as paragraph records.
void BM_ReportTickOf80Blocks(benchmark::State &state)
{
    PagedEditor &editor = novel().editor();
    int next = 0;
    const int blocks = editor.document->blockCount();
    for (auto _ : state) {
        std::vector<analysis::ParagraphRecord> records;
        QTextBlock block = editor.document->findBlockByNumber(next);
        for (int n = 0; n < AuthorReports::BLOCKS_PER_TICK && block.isValid(); ++n, block = block.next())
            records.push_back(paragraph_data(block));
        // Wraps modulo the block count, so successive iterations walk through the whole novel in
        // BLOCKS_PER_TICK steps and then start again at block 0.
        next = (next + AuthorReports::BLOCKS_PER_TICK) % blocks;
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_ReportTickOf80Blocks)->Unit(benchmark::kMicrosecond);

// Wall clock from opening Writing Statistics to its result, with the GUI's
// longest stall between two event-loop turns.
void BM_WholeStatisticsReport(benchmark::State &state)
{
    MainWindow &window = *novel().window;
    double longest_stall = 0;
    for (auto _ : state) {
        AuthorReports::Job &job = window.author_tools->reports().open(false);
        QElapsedTimer turn;
        turn.start();
        // Turns the event loop in slices of up to 5 ms until the job has a result. Each turn's
        // duration is compared with the longest so far, so the counter ends up as the worst gap
        // between two turns during the report.
        while (!job.result) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest_stall = std::max(longest_stall, turn.nsecsElapsed() / 1e6);
            turn.restart();
        }
        // Closing the dialog and turning the loop once more lets the close take effect before the
        // next iteration opens a fresh job.
        job.dialog->close();
        QCoreApplication::processEvents();
    }
    state.counters["longest_gui_stall_ms"] = longest_stall;
}
BENCHMARK(BM_WholeStatisticsReport)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

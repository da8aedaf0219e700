#include "latency.h"
#include "manuscript_generator.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace ombrine;

namespace {

const Project &novel()
{
    static const Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    return project;
}

std::unique_ptr<PagedEditor> open_editor()
{
    auto editor = std::make_unique<PagedEditor>();
    editor->resize(1400, 1000);
    editor->show();
    editor->setFocus();
    editor->set_project(novel());
    editor->repaginate();
    return editor;
}

using bench::keystroke_ms;
using bench::report_latencies;

void keystrokes_at(benchmark::State &state, double fraction)
{
    auto editor = open_editor();
    const int block_number = int(editor->document->blockCount() * fraction);
    QTextBlock block = editor->document->findBlockByNumber(std::min(block_number, editor->document->blockCount() - 1));
    editor->cursor.setPosition(block.position() + block.length() - 1);
    editor->cursor_updated();
    editor->repaginate();
    std::vector<double> samples;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            samples.push_back(keystroke_ms(*editor, text.at(i % text.size())));
    }
    report_latencies(state, samples);
}

void BM_KeystrokeMiddle(benchmark::State &state) { keystrokes_at(state, 0.5); }
void BM_KeystrokeEnd(benchmark::State &state) { keystrokes_at(state, 1.0); }
BENCHMARK(BM_KeystrokeMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MultiplePagesFrameAtHalfZoom(benchmark::State &state)
{
    auto editor = open_editor();
    editor->set_multiple_pages(true);
    editor->set_zoom(50);
    QCoreApplication::processEvents();
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum() / 2);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor->viewport()->repaint();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    report_latencies(state, samples);
}
BENCHMARK(BM_MultiplePagesFrameAtHalfZoom)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_OpenNovelToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        auto editor = std::make_unique<PagedEditor>();
        editor->resize(1400, 1000);
        editor->show();
        editor->set_project(novel());
        editor->repaginate();
        editor->viewport()->repaint();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNovelToFirstPaint)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

/*
 * Times how the editor responds to a user: keystrokes at chosen points of the novel with and
 * without a floating picture, a repaint in multiple-page view at half zoom, opening the novel up
 * to its first paint, and dragging the picture on page 40. The keystroke benchmarks share
 * open_editor and keystrokes_at, and every latency series goes to bench::report_latencies. The
 * pictured novel is generated once and reused by each benchmark that needs it.
 */
#include "latency.h"
#include "manuscript_generator.h"

#include "editor/floating_objects.h"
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

// Shows and focuses the widget so the synthetic key events reach it, then lays out the whole book
// before any measurement begins.
std::unique_ptr<PagedEditor> open_editor(const Project &project = bench::reference_novel())
{
    auto editor = std::make_unique<PagedEditor>();
    editor->resize(1400, 1000);
    editor->show();
    editor->setFocus();
    editor->set_project(project);
    editor->repaginate();
    return editor;
}

using bench::keystroke_ms;
using bench::report_latencies;

void keystrokes_at(benchmark::State &state, double fraction, const Project &project = bench::reference_novel())
{
    auto editor = open_editor(project);
    // fraction 0.0 selects block 0; fraction 1.0 gives blockCount, which the min pulls back to the
    // last block.
    const int block_number = int(editor->document->blockCount() * fraction);
    QTextBlock block = editor->document->findBlockByNumber(std::min(block_number, editor->document->blockCount() - 1));
    // block.length() counts the block separator, so subtracting one puts the cursor after the
    // block's last character.
    editor->cursor.setPosition(block.position() + block.length() - 1);
    editor->cursor_updated();
    editor->repaginate();
    std::vector<double> samples;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    for (auto _ : state) {
        // Two hundred keystrokes cycle through the sentence; with Iterations(1) that gives exactly
        // 200 samples.
        for (int i = 0; i < 200; ++i)
            samples.push_back(keystroke_ms(*editor, text.at(i % text.size())));
    }
    // The check runs only when a project other than the reference novel is passed, told apart by
    // its address, because only the pictured novel is expected to use the flow engine.
    if (&project != &bench::reference_novel() && editor->page_layout->engine() != BookLayout::Engine::Flow)
        state.SkipWithError("the flow is not active");
    report_latencies(state, samples);
}

void BM_KeystrokeMiddle(benchmark::State &state) { keystrokes_at(state, 0.5); }
void BM_KeystrokeEnd(benchmark::State &state) { keystrokes_at(state, 1.0); }
BENCHMARK(BM_KeystrokeMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MultiplePagesFrameAtHalfZoom(benchmark::State &state)
{
    auto editor = open_editor();
    // Events are processed after the mode and zoom change so the new layout is in place before the
    // scroll goes to the middle; each iteration then times a single repaint.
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

// Each iteration counts from constructing the widget to its first repaint; destroying the editor
// is left out of the timing.
void BM_OpenNovelToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        auto editor = std::make_unique<PagedEditor>();
        editor->resize(1400, 1000);
        editor->show();
        editor->set_project(bench::reference_novel());
        editor->repaginate();
        editor->viewport()->repaint();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNovelToFirstPaint)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the novel with a square picture on page 40 -------------------------

const Project &pictured_novel()
{
    // Generated once, with a single square picture added; the drag benchmark below takes
    // objects().front() as that picture.
    static const Project project = [] {
        Project made = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
        bench::add_square_pictures(made, 1);
        return made;
    }();
    return project;
}

// The same keystrokes with the text flowing around the picture.
void BM_FlowKeystrokeStart(benchmark::State &state) { keystrokes_at(state, 0.0, pictured_novel()); }
void BM_FlowKeystrokeMiddle(benchmark::State &state) { keystrokes_at(state, 0.5, pictured_novel()); }
void BM_FlowKeystrokeEnd(benchmark::State &state) { keystrokes_at(state, 1.0, pictured_novel()); }
BENCHMARK(BM_FlowKeystrokeStart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowKeystrokeMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowKeystrokeEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pointer moves of a picture drag, each followed by the re-flow and a paint.
void BM_DragPictureOnPage40(benchmark::State &state)
{
    auto editor = open_editor(pictured_novel());
    FloatingObjects &objects = editor->objects();
    const ObjectEntry picture = objects.objects().front();
    objects.select_image(picture.position);
    const QRectF page = editor->page_rect(40);
    // Moves the scroll bar by the page's top minus 20, leaving page 40 just below the top of the
    // viewport before the picture's on-screen rectangle is read.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->value() + int(page.top()) - 20);
    const QRectF rect = *objects.screen_rect(objects.objects().front());
    QWidget *viewport = editor->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rect.center().toPoint());
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // step % 30 repeats a diagonal stroke: step 0 is the centre, step 29 is 174 px right and
        // 261 px down, then the stroke starts over; the 60 iterations give two strokes.
        const QPoint to = (rect.center() + QPointF((step % 30) * 6, (step % 30) * 9)).toPoint();
        ++step;
        QTest::mouseMove(viewport, to);
        editor->repaginate();
        viewport->repaint();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center().toPoint());
    report_latencies(state, samples);
    double total = 0;
    for (double sample : samples)
        total += sample;
    // Moves per second of measured time: 60 samples totalling 1200 ms give 50.
    state.counters["updates_per_s"] = samples.size() / (total / 1000);
}
BENCHMARK(BM_DragPictureOnPage40)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

#include "latency.h"
#include "manuscript_generator.h"

#include "editor/margin_drag.h"
#include "editor/page_ruler.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

std::unique_ptr<PagedEditor> open_novel()
{
    auto editor = std::make_unique<PagedEditor>();
    editor->resize(1400, 1000);
    editor->show();
    editor->setFocus();
    editor->set_project(bench::reference_novel());
    editor->repaginate();
    return editor;
}

void send_move(QWidget &ruler, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, ruler.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ruler, &move);
}

// A hand dragging the left margin handle an inch inwards over a second, one
// pointer event per 16 ms frame. A frame is the move event plus repainting the
// ruler and the visible pages; the pages re-lay at most every 150 ms in between.
void BM_MarginDragFrames(benchmark::State &state)
{
    auto editor = open_novel();
    PageRuler &ruler = *editor->rulers().horizontal();
    std::vector<double> frames;
    double seconds = 0;
    int moves = 0;
    bool identical = true;
    for (auto _ : state) {
        editor->set_project(bench::reference_novel());
        editor->repaginate();
        QCoreApplication::processEvents();
        const PageRuler::Geometry at = ruler.span();
        const QPointF from(at.body_left, ruler::HANDLE_LINE);
        QTest::mousePress(&ruler, Qt::LeftButton, {}, from.toPoint());
        QElapsedTimer whole;
        whole.start();
        constexpr int FRAMES = 60;
        for (int i = 1; i <= FRAMES; ++i) {
            QElapsedTimer frame;
            frame.start();
            send_move(ruler, from + QPointF(96.0 * i / FRAMES, 0));
            ruler.repaint();
            editor->viewport()->repaint();
            frames.push_back(frame.nsecsElapsed() / 1e6);
            // The rest of the 16 ms frame goes to the event loop (the throttle's timer).
            const qint64 spent = frame.elapsed();
            if (spent < 16)
                QTest::qWait(int(16 - spent));
            else
                QCoreApplication::processEvents();
        }
        QTest::mouseRelease(&ruler, Qt::LeftButton, {}, (from + QPointF(96, 0)).toPoint());
        seconds += whole.nsecsElapsed() / 1e9;
        moves += FRAMES;

        // The same margin set at once must give the same pages.
        const QSizeF dragged_body = editor->document->pageSize();
        const int dragged_pages = editor->page_count();
        auto direct = open_novel();
        direct->project.settings = editor->project.settings;
        relayout_page_settings(*direct);
        direct->repaginate();
        identical = identical && direct->document->pageSize() == dragged_body && direct->page_count() == dragged_pages;
    }
    bench::report_latencies(state, frames);
    state.counters["frames_per_s"] = moves / seconds;
    state.counters["identical_to_direct"] = identical ? 1 : 0;
}
BENCHMARK(BM_MarginDragFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// One full re-layout of the novel after a margin change: what the throttle spaces out.
void BM_MarginRelayout(benchmark::State &state)
{
    auto editor = open_novel();
    std::vector<double> samples;
    int inside = 1440;
    for (auto _ : state) {
        inside = inside == 1440 ? 1530 : 1440;
        editor->project.settings["inside"] = inside;
        QElapsedTimer timer;
        timer.start();
        relayout_page_settings(*editor);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_MarginRelayout)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// The editor on the reference novel with a square picture on page 40: typing
// with the flow active, and dragging the picture, each to a repainted screen.
#include "manuscript_generator.h"

#include "common/ids.h"
#include "editor/floating_objects.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace ombrine;

namespace {

// Built once on first call and shared by all benchmarks in this file. A 400×300 PNG is stored
// under images/<id> and used as an image run on block 10, laid out square on page 40; the
// floatWidth 3600 and floatHeight 2700 keep the image's 4:3 ratio.
const Project &novel()
{
    static const Project project = [] {
        Project made = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const std::string id = uid();
        made.extra["images/" + id] = bytes;
        made.blocks[10]["runs"].push_back({ { "image",
            { { "id", id }, { "layout", "square" }, { "page", 40 }, { "x", 96 }, { "y", 300 }, { "floatWidth", 3600 },
                { "floatHeight", 2700 }, { "z", 0 } } } });
        return made;
    }();
    return project;
}

// Shown and focused so the synthetic key and mouse events reach the widget; the first repaginate
// keeps the initial layout out of every measurement.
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

// Sorts its own copy of the samples and needs at least one. The p99 index is min(n-1, n·99/100):
// 200 samples give index 198, while 60 samples give 59, which equals the maximum.
void report(benchmark::State &state, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
}

// One keystroke until the flow is rebuilt and the visible pages are painted.
void keystrokes_at(benchmark::State &state, double fraction)
{
    auto editor = open_editor();
    const int count = editor->document->blockCount();
    // The clamp keeps the block number between 1 and count-1: fraction 0.0 picks block 1, 1.0
    // picks the last block, and 0.5 over 5000 blocks picks block 2500.
    const QTextBlock block = editor->document->findBlockByNumber(std::clamp(int(count * fraction), 1, count - 1));
    // Places the cursor after the block's last character, just before the separator that
    // block.length() includes.
    editor->cursor.setPosition(block.position() + block.length() - 1);
    editor->cursor_updated();
    // Settles the layout after the cursor move so the first timed keystroke does not pay for it.
    editor->repaginate();
    std::vector<double> samples;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Cycles through the sentence; each sample spans the key event, a full repaginate and
            // a synchronous repaint of the viewport.
            QTest::keyClick(editor.get(), text.at(i % text.size()).toLatin1());
            editor->repaginate();
            editor->viewport()->repaint();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    // Checked after the run, so the samples are still reported while the result is marked as an
    // error whenever the flow engine was not active.
    if (editor->page_layout->engine() != BookLayout::Engine::Flow)
        state.SkipWithError("the flow is not active");
    report(state, samples);
}
void BM_FlowKeystrokeStart(benchmark::State &state) { keystrokes_at(state, 0.0); }
void BM_FlowKeystrokeMiddle(benchmark::State &state) { keystrokes_at(state, 0.5); }
void BM_FlowKeystrokeEnd(benchmark::State &state) { keystrokes_at(state, 1.0); }
BENCHMARK(BM_FlowKeystrokeStart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowKeystrokeMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowKeystrokeEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pointer moves of a picture drag, each followed by the re-flow and a paint.
void BM_DragPictureOnPage40(benchmark::State &state)
{
    auto editor = open_editor();
    FloatingObjects &objects = editor->objects();
    // Takes the picture added by novel(), the only one in the project.
    const ObjectEntry picture = objects.objects().front();
    objects.select_image(picture.position);
    const QRectF page = editor->page_rect(40);
    // Adds the page's top minus 20 to the scroll position, which brings page 40 close to the top
    // of the viewport.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->value() + int(page.top()) - 20);
    // Read after the scroll so the rectangle is in viewport coordinates, where the press and moves
    // are sent.
    const QRectF rect = *objects.screen_rect(objects.objects().front());
    QWidget *viewport = editor->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rect.center().toPoint());
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Offsets of (step % 30)·6 and ·9 px: step 29 lands 174 px right and 261 px down, and the
        // next step goes back to the centre.
        const QPoint to = (rect.center() + QPointF((step % 30) * 6, (step % 30) * 9)).toPoint();
        ++step;
        QTest::mouseMove(viewport, to);
        editor->repaginate();
        viewport->repaint();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center().toPoint());
    report(state, samples);
    double total = 0;
    for (double sample : samples)
        total += sample;
    // Moves per second of measured time; 60 samples totalling 1200 ms give 50.
    state.counters["updates_per_s"] = samples.size() / (total / 1000);
}
BENCHMARK(BM_DragPictureOnPage40)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

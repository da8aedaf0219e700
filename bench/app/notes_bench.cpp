// What the notes panel costs on the reference novel: a refresh after each
// scroll, the re-anchoring a snapshot adds, and a keystroke with the panel
// shown.
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/margin_notes.h"
#include "common/ids.h"
#include "editor/paged_editor.h"
#include "manuscript_generator.h"
#include "model/note_anchors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace ombrine;

// The novel with `count` notes spread evenly through it, every third one a
// passage over the first word of its paragraph.
Project annotated_novel(int count)
{
    Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    const size_t step = std::max<size_t>(1, project.blocks.size() / size_t(std::max(1, count)));
    for (int i = 0; i < count; ++i) {
        const std::string block = project.blocks[(size_t(i) * step) % project.blocks.size()]["id"];
        Json anchor = { { "blockId", block }, { "offset", 1 }, { "affinity", "after" } };
        if (i % 3 == 0)
            anchor = { { "blockId", block }, { "offset", 0 }, { "endBlockId", block }, { "endOffset", 4 },
                { "affinity", "selection" } };
        project.notes.push_back({ { "id", uid() }, { "text", "Check this passage against the timeline." },
            { "created", now() }, { "modified", now() }, { "anchor", anchor } });
    }
    return project;
}

class Fixture
{
public:
    explicit Fixture(int notes)
    {
        MainWindow::Options options;
        options.location = directory.path();
        window = std::make_unique<MainWindow>(options);
        window->resize(1600, 1000);
        window->show();
        window->install_project(annotated_novel(notes), std::nullopt);
        window->session->idle.stop();
        window->session->maximum.stop();
        window->session->poll.stop();
        window->editor()->repaginate();
        QCoreApplication::processEvents();
    }
    QTemporaryDir directory;
    std::unique_ptr<MainWindow> window;
};

void report(benchmark::State &state, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
}

// Scrolls through the book and times only the refresh that follows.
void BM_RefreshNotesAfterScroll(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    MainWindow &window = *fixture.window;
    QScrollBar *bar = window.editor()->verticalScrollBar();
    std::vector<double> samples;
    for (auto _ : state) {
        bar->setValue((bar->value() + 1700) % std::max(1, bar->maximum()));
        QElapsedTimer timer;
        timer.start();
        window.refresh_notes();
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    report(state, samples);
}
BENCHMARK(BM_RefreshNotesAfterScroll)->Arg(200)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A snapshot with and without note cursors to re-anchor.
void BM_SnapshotWithNotes(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    DocumentSession &session = *fixture.window->session;
    for (auto _ : state) {
        Project captured = session.snapshot();
        benchmark::DoNotOptimize(captured);
    }
    state.counters["notes"] = double(session.note_cursors.size());
}
BENCHMARK(BM_SnapshotWithNotes)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// Keystroke to repainted editor and panel, with margin cards shown.
void BM_KeystrokeWithNotesPanel(benchmark::State &state)
{
    Fixture fixture(200);
    MainWindow &window = *fixture.window;
    PagedEditor &editor = *window.editor();
    QTextBlock block = editor.document->findBlockByNumber(editor.document->blockCount() / 2);
    editor.cursor.setPosition(block.position() + block.length() - 1);
    editor.cursor_updated();
    editor.repaginate();
    editor.setFocus();
    QWidget *cards = window.notes->panel()->margin_notes;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(&editor, text.at(i % text.size()).toLatin1());
            editor.repaginate();
            editor.viewport()->repaint();
            cards->repaint();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["cards"] = double(window.notes->panel()->margin_notes->ordered_ids().size());
    report(state, samples);
}
BENCHMARK(BM_KeystrokeWithNotesPanel)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// What the notes panel costs on the reference novel: a refresh after each
// scroll, the re-anchoring a snapshot adds, and a keystroke with the panel
// shown.
#include "app/content_review.h"
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/margin_notes.h"
#include "common/ids.h"
#include "editor/paged_editor.h"
#include "latency.h"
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
#include <ctime>
#include <map>

namespace {

using namespace ombrine;

// The novel with `count` notes spread evenly through it, every third one a
// passage over the first word of its paragraph.
Project annotated_novel(int count, int words = bench::REFERENCE_NOVEL_WORDS)
{
    Project project = bench::generate_manuscript(words);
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
    explicit Fixture(int notes, int words = bench::REFERENCE_NOVEL_WORDS)
    {
        MainWindow::Options options;
        options.location = directory.path();
        window = std::make_unique<MainWindow>(options);
        window->resize(1600, 1000);
        window->show();
        window->install_project(annotated_novel(notes, words), std::nullopt);
        window->session->idle.stop();
        window->session->maximum.stop();
        window->session->poll.stop();
        window->editor()->repaginate();
        QCoreApplication::processEvents();
    }
    QTemporaryDir directory;
    std::unique_ptr<MainWindow> window;
};

// Thread CPU time: the machine the figures come from is shared, and wall
// time there mostly measures the neighbours.
double cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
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
        const double start = cpu_ms();
        window.refresh_notes();
        const double ms = cpu_ms() - start;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_RefreshNotesAfterScroll)->Arg(200)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// What re-anchoring 200 notes adds to a snapshot: snapshots with and without
// the live cursors, interleaved so that both see the same machine. On the
// novel the capture itself dwarfs the difference; the short story shows it.
void BM_SnapshotReanchoring(benchmark::State &state)
{
    Fixture fixture(200, int(state.range(0)));
    DocumentSession &session = *fixture.window->session;
    std::vector<double> with, without;
    for (auto _ : state) {
        double start = cpu_ms();
        benchmark::DoNotOptimize(session.snapshot());
        with.push_back(cpu_ms() - start);
        std::map<std::string, QTextCursor> cursors;
        std::swap(cursors, session.note_cursors);
        start = cpu_ms();
        benchmark::DoNotOptimize(session.snapshot());
        without.push_back(cpu_ms() - start);
        std::swap(cursors, session.note_cursors);
        state.SetIterationTime((with.back() - without.back()) / 1000);
    }
    std::sort(with.begin(), with.end());
    std::sort(without.begin(), without.end());
    state.counters["with_p50_ms"] = with[with.size() / 2];
    state.counters["without_p50_ms"] = without[without.size() / 2];
    state.counters["added_p50_ms"] = with[with.size() / 2] - without[without.size() / 2];
}
BENCHMARK(BM_SnapshotReanchoring)
    ->Arg(bench::REFERENCE_NOVEL_WORDS)
    ->Arg(5000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Keystroke to repainted editor and panel, with and without margin cards.
void BM_KeystrokeWithNotesPanel(benchmark::State &state)
{
    Fixture fixture(200);
    MainWindow &window = *fixture.window;
    window.toggle_notes(state.range(0) != 0);
    PagedEditor &editor = *window.editor();
    QTextBlock block = editor.document->findBlockByNumber(editor.document->blockCount() / 2);
    editor.cursor.setPosition(block.position() + block.length() - 1);
    editor.cursor_updated();
    editor.repaginate();
    editor.setFocus();
    QWidget *cards = window.notes->panel()->margin_notes;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    std::vector<double> samples, wall;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double start = cpu_ms();
            QTest::keyClick(&editor, text.at(i % text.size()).toLatin1());
            editor.repaginate();
            editor.viewport()->repaint();
            cards->repaint();
            samples.push_back(cpu_ms() - start);
            wall.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["cards"] = double(window.notes->panel()->margin_notes->ordered_ids().size());
    std::sort(wall.begin(), wall.end());
    state.counters["wall_p50_ms"] = wall[wall.size() / 2];
    bench::report_latencies(state, samples);
}
// 0: panel hidden (the baseline), 1: shown.
BENCHMARK(BM_KeystrokeWithNotesPanel)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Showing 500 content-check findings in the manuscript (rows, anchors,
// highlight layer), with the notes panel open.
void BM_ReplaceFindings(benchmark::State &state)
{
    Fixture fixture(0);
    MainWindow &window = *fixture.window;
    window.notes->toggle_notes(true);
    const QString text = window.editor()->document->toPlainText();
    Json findings = Json::array();
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        const int start = int((qint64(text.size()) - 20) * i / count);
        findings.push_back({ { "id", "publishing_check:" + std::to_string(i) }, { "category", "violence" },
            { "start", start }, { "end", start + 8 }, { "matchedText", text.mid(start, 8).toStdString() } });
    }
    for (auto _ : state) {
        const double start = cpu_ms();
        benchmark::DoNotOptimize(content_review::replace_findings(window, findings));
        state.SetIterationTime((cpu_ms() - start) / 1000);
    }
}
BENCHMARK(BM_ReplaceFindings)->Arg(500)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

} // namespace

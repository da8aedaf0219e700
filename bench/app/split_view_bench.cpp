// Split view, focus mode and the outline on the reference novel: the outline
// rebuild and the current-heading update, activating the other pane, the
// previous different draft among five, the novel opened beside another
// document until its first paint, and keystrokes in split view and focus mode.
#include "app/document_session.h"
#include "app/focus_mode.h"
#include "app/main_window.h"
#include "app/navigation_pane.h"
#include "app/split_view.h"
#include "editor/paged_editor.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "latency.h"
#include "manuscript_generator.h"
#include "window_fixture.h"
#include "model/package.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ombrine;

// Adds to the window fixture a way to open a second document in another pane.
class Fixture : public bench::WindowFixture
{
public:
    using WindowFixture::WindowFixture;
    DocumentSession *open_beside(const Project &project)
    {
        // Every call writes to the same file name in the fixture's directory, replacing any
        // earlier copy.
        const QString path = directory.filePath(QStringLiteral("beside.omd"));
        safe_save(path, project);
        DocumentSession *opened = window->split_view->open_document(path);
        quiet(*opened);
        // Pagination and pending events finish here, so a caller's timing starts after the opened
        // document has settled.
        opened->editor->repaginate();
        QCoreApplication::processEvents();
        return opened;
    }
};

void BM_OutlineRebuild(benchmark::State &state)
{
    Fixture fixture(bench::reference_novel());
    fixture.window->set_navigation_visible(true);
    NavigationPane &pane = *fixture.window->navigation_pane;
    for (auto _ : state)
        pane.rebuild();
    // Counts top-level entries only.
    state.counters["headings"] = pane.tree->topLevelItemCount();
}
BENCHMARK(BM_OutlineRebuild)->Unit(benchmark::kMillisecond);

void BM_CurrentHeadingUpdate(benchmark::State &state)
{
    Fixture fixture(bench::reference_novel());
    fixture.window->set_navigation_visible(true);
    NavigationPane &pane = *fixture.window->navigation_pane;
    pane.rebuild();
    const int characters = fixture.editor().document->characterCount();
    int step = 0;
    for (auto _ : state) {
        // Far apart, so every update changes the current entry.
        fixture.editor().cursor.setPosition((step++ * 7919 * 13) % (characters - 1));
        pane.sync_current_heading();
    }
}
BENCHMARK(BM_CurrentHeadingUpdate)->Unit(benchmark::kMicrosecond);

void BM_ActivateOtherPane(benchmark::State &state)
{
    Fixture fixture(bench::reference_novel());
    DocumentSession *right = fixture.open_beside(bench::generate_manuscript(20000, 2));
    // left is the front pane; right is the session just opened beside it.
    DocumentSession *left = fixture.window->split_view->panes.front().first;
    std::vector<double> samples;
    bool toggle = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.window->split_view->activate((toggle = !toggle) ? left : right);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_ActivateOtherPane)->Iterations(200)->Unit(benchmark::kMillisecond);

// Five stored versions that all equal the present but the oldest: the worst
// case reads and compares every one.
void BM_PreviousDraftOverFiveVersions(benchmark::State &state)
{
    const Project &novel = bench::reference_novel();
    Fixture fixture(novel);
    const Project present = fixture.window->session->snapshot();
    history::HistoryStore &store = *fixture.window->session->history->store();
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // The oldest version carries scattered edits and is dated 5,000 s back; it is the only one
    // that differs from the present.
    store.append(bench::with_scattered_edits(present), {}, {}, true, now - 5000);
    // Four copies equal to the present, labelled v4 to v1 and dated 4,000 to 1,000 s back, are
    // appended oldest first.
    for (int i = 4; i >= 1; --i)
        store.append(present, QStringLiteral("v%1").arg(i), {}, true, now - 1000 * i);
    for (auto _ : state) {
        fixture.window->split_view->open_version(true);
        // Untimed cleanup: the front pane is activated and the last pane, the opened draft, is
        // closed, so every iteration starts from the same panes.
        state.PauseTiming();
        DocumentSession *draft = fixture.window->split_view->panes.back().first;
        fixture.window->split_view->activate(fixture.window->split_view->panes.front().first);
        fixture.window->split_view->close_pane(draft);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviousDraftOverFiveVersions)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NovelOpenedBesideToFirstPaint(benchmark::State &state)
{
    // Runs once: the static directory keeps the saved novel for the whole program, and the save
    // stays out of every timed span.
    const QString saved = [] {
        static QTemporaryDir keep;
        const QString path = keep.filePath(QStringLiteral("novel.omd"));
        safe_save(path, bench::reference_novel());
        return path;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh window is built and destroyed for each iteration with timing paused; the timed
        // span is the open plus the synchronous repaint() of its viewport.
        Fixture fixture(bench::generate_manuscript(2000, 3));
        state.ResumeTiming();
        DocumentSession *opened = fixture.window->split_view->open_document(saved);
        opened->editor->viewport()->repaint();
        state.PauseTiming();
        fixture.window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NovelOpenedBesideToFirstPaint)->Iterations(3)->Unit(benchmark::kMillisecond);

// Argument 0: split view with the novel beside another; 1: the same in focus mode.
void BM_KeystrokeToRepaint(benchmark::State &state)
{
    // The novel is the document opened beside a 20,000-word manuscript, so typing goes to the
    // second pane.
    Fixture fixture(bench::generate_manuscript(20000, 4));
    DocumentSession *novel = fixture.open_beside(bench::reference_novel());
    if (state.range(0) == 1)
        fixture.window->focus_mode->enter();
    QCoreApplication::processEvents();
    PagedEditor &editor = *novel->editor;
    editor.setFocus();
    // The caret goes three units into the middle block, and cursor_updated and repaginate run
    // first so the first timed keystroke carries no setup.
    editor.cursor.setPosition(editor.document->findBlockByNumber(editor.document->blockCount() / 2).position() + 3);
    editor.cursor_updated();
    editor.repaginate();
    std::vector<double> samples;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    // One iteration of 200 keystrokes cycles through the 41-character text, typing it four times
    // and then its first 36 characters.
    for (auto _ : state)
        for (int i = 0; i < 200; ++i)
            samples.push_back(bench::keystroke_ms(editor, text.at(i % text.size())));
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_KeystrokeToRepaint)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

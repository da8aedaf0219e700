// The command toolbar on the reference novel: synchronisation after a caret
// move and over a long selection, Replace All, a wrapping Find Next, and a
// keystroke's way to the screen with synchronisation connected.
#include "app/command_toolbar.h"
#include "app/main_window.h"
#include "app/search.h"
#include "editor/paged_editor.h"
#include "latency.h"
#include "manuscript_generator.h"
#include "window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ombrine;

class Fixture : public bench::WindowFixture
{
public:
    using WindowFixture::WindowFixture;
    int middle_position()
    {
        return editor().document->findBlockByNumber(editor().document->blockCount() / 2).position() + 3;
    }
};

const Project &novel()
{
    static const Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    return project;
}

// Milliseconds one synchronisation takes.
double timed_sync(Fixture &fixture)
{
    QElapsedTimer timer;
    timer.start();
    fixture.window->sync_toolbar();
    return timer.nsecsElapsed() / 1e6;
}

// The caret moves one character (so the cached format state is recomputed),
// then the toolbar follows it.
void BM_SyncToolbarAfterCaretMove(benchmark::State &state)
{
    Fixture fixture(novel());
    const int middle = fixture.middle_position();
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        fixture.editor().cursor.setPosition(middle + (step++ % 40));
        samples.push_back(timed_sync(fixture));
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_SyncToolbarAfterCaretMove)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The toolbar's share of a keystroke: synchronisation after the document
// changed (the format state is rebuilt for the new revision).
void BM_SyncToolbarAfterKeystroke(benchmark::State &state)
{
    Fixture fixture(novel());
    fixture.editor().cursor.setPosition(fixture.middle_position());
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.editor().cursor.insertText(QStringLiteral("a"));
        state.ResumeTiming();
        samples.push_back(timed_sync(fixture));
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_SyncToolbarAfterKeystroke)->Iterations(500)->Unit(benchmark::kMicrosecond);

// A selection of about 5,000 words, alternating between two so that nothing
// comes from the cache.
void BM_SyncToolbarOverFiveThousandWords(benchmark::State &state)
{
    Fixture fixture(novel());
    QTextDocument *document = fixture.editor().document;
    const int start = fixture.middle_position();
    // About six characters a word in the generated prose.
    const int length = 5000 * 6;
    int words = 0;
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        const int from = start + (step++ % 2);
        fixture.editor().cursor.setPosition(from);
        fixture.editor().cursor.setPosition(
            std::min(from + length, document->characterCount() - 1), QTextCursor::KeepAnchor);
        samples.push_back(timed_sync(fixture));
        words = int(fixture.editor().cursor.selectedText().split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    }
    state.counters["selected_words"] = words;
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_SyncToolbarOverFiveThousandWords)->Iterations(100)->Unit(benchmark::kMillisecond);

// "ou" occurs about 10,000 times in the novel; the replacement and the one
// relayout that follows it.
void BM_ReplaceAllTenThousandHits(benchmark::State &state)
{
    int hits = 0;
    int changes = 0;
    bool one_undo_step = true;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture fixture(novel());
        const QString before = fixture.editor().document->toPlainText();
        int contents_changes = 0;
        QObject::connect(
            fixture.editor().document, &QTextDocument::contentsChange, [&contents_changes] { ++contents_changes; });
        state.ResumeTiming();

        hits = replace_all(fixture.editor(), QStringLiteral("ou"), QStringLiteral("OU"), true);
        fixture.editor().repaginate();

        state.PauseTiming();
        changes = contents_changes;
        fixture.editor().undo();
        one_undo_step = one_undo_step && fixture.editor().document->toPlainText() == before;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
    state.counters["document_changes"] = changes;
    state.counters["one_undo_step"] = one_undo_step ? 1 : 0;
}
BENCHMARK(BM_ReplaceAllTenThousandHits)->Iterations(3)->Unit(benchmark::kMillisecond);

// The only match is in the first paragraph and the caret just after it: the
// search runs to the end of the book, wraps and finds it.
void BM_FindNextWrappingOverTheBook(benchmark::State &state)
{
    Project project = novel();
    project.blocks.front()["runs"][0]["text"] = "Chapter Zanzibar";
    Fixture fixture(project);
    fixture.window->session->search_text = QStringLiteral("zanzibar");
    bool found = true;
    for (auto _ : state) {
        fixture.editor().cursor.setPosition(20);
        found = find_in_session(*fixture.window->session, false) && found;
    }
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_FindNextWrappingOverTheBook)->Unit(benchmark::kMillisecond);

// Keystroke in the window's editor, with the session and toolbar
// synchronisation it triggers, until the visible pages are repainted. The
// argument 0 detaches the toolbar's synchronisation, as the same window's
// baseline on the same (shared) machine.
void BM_KeystrokeToRepaintWithToolbar(benchmark::State &state)
{
    Fixture fixture(novel());
    CommandToolbar *connected = fixture.window->command_toolbar;
    if (state.range(0) == 0)
        fixture.window->command_toolbar = nullptr;
    fixture.editor().setFocus();
    fixture.editor().cursor.setPosition(fixture.middle_position());
    fixture.editor().cursor_updated();
    fixture.editor().repaginate();
    std::vector<double> samples;
    const QString text = QStringLiteral("and the harbour lamps were lit once more ");
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            samples.push_back(bench::keystroke_ms(fixture.editor(), text.at(i % text.size())));
    }
    fixture.window->command_toolbar = connected;
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_KeystrokeToRepaintWithToolbar)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

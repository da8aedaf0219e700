// What a keystroke costs the session and the window beyond the editor itself:
// the same for a short story and a 120,000-word novel.
#include "app/main_window.h"
#include "editor/paged_editor.h"
#include "manuscript_generator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace ombrine;

class Fixture
{
public:
    explicit Fixture(int words)
    {
        MainWindow::Options options;
        options.location = directory.path();
        window = std::make_unique<MainWindow>(options);
        window->install_project(bench::generate_manuscript(words), std::nullopt);
        window->session->idle.stop();
        window->session->maximum.stop();
        window->session->poll.stop();
    }
    QTemporaryDir directory;
    std::unique_ptr<MainWindow> window;
};

void BM_KeystrokeBookkeeping(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    DocumentSession &session = *fixture.window->session;
    for (auto _ : state) {
        session.on_change();
        session.count_timer.stop();
        session.idle.stop();
    }
    state.counters["words"] = double(session.word_count);
}
BENCHMARK(BM_KeystrokeBookkeeping)->Arg(1000)->Arg(bench::REFERENCE_NOVEL_WORDS)->Unit(benchmark::kMicrosecond);

// A typed letter as the window sees it, with every listener of the change
// (status bar, word count, notes) asking the pages while Qt is still laying it out.
void BM_KeystrokeThroughTheWindow(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    PagedEditor &editor = *fixture.window->editor();
    editor.cursor.movePosition(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    for (auto _ : state) {
        QApplication::sendEvent(&editor, &press);
        editor.repaginate();
    }
}
BENCHMARK(BM_KeystrokeThroughTheWindow)->Arg(bench::REFERENCE_NOVEL_WORDS)->Unit(benchmark::kMillisecond);

} // namespace

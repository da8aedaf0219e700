// The document dialogs' work on the reference novel: a paragraph change over
// the entire manuscript (before repagination) and a page setup change with
// the full repagination it starts.
#include "app/document_settings.h"
#include "app/main_window.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "latency.h"
#include "manuscript_generator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ombrine;

class Fixture
{
public:
    Fixture()
    {
        MainWindow::Options options;
        options.location = directory.path();
        window = std::make_unique<MainWindow>(options);
        window->resize(1400, 1000);
        window->show();
        window->install_project(bench::reference_novel(), std::nullopt);
        window->session->idle.stop();
        window->session->maximum.stop();
        window->session->poll.stop();
        window->editor()->repaginate();
        QCoreApplication::processEvents();
    }
    PagedEditor &editor() { return *window->editor(); }

    QTemporaryDir directory;
    std::unique_ptr<MainWindow> window;
};

// "Entire manuscript" with one changed value, alternating so every run changes
// every paragraph.
void BM_WholeManuscriptParagraphChange(benchmark::State &state)
{
    Fixture fixture;
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        QTextBlockFormat change;
        change.setLineHeight(step++ % 2 ? 150 : 120, QTextBlockFormat::ProportionalHeight);
        QElapsedTimer timer;
        timer.start();
        merge_paragraph_format(fixture.editor().cursor, change, true);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["blocks"] = fixture.editor().document->blockCount();
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_WholeManuscriptParagraphChange)->Iterations(10)->Unit(benchmark::kMillisecond);

// OK in page setup: validation, the new settings and the full repagination.
void BM_PageSetupWithRepagination(benchmark::State &state)
{
    Fixture fixture;
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        Json settings = fixture.editor().project.settings;
        settings["width"] = step % 2 ? 8640 : 7200;
        settings["height"] = step++ % 2 ? 12960 : 11520;
        QElapsedTimer timer;
        timer.start();
        commit_settings(*fixture.window, settings);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["pages"] = fixture.editor().page_count();
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_PageSetupWithRepagination)->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

// The history browser's GUI side on the reference novel: what the writer waits
// for once the worker has read and compared.
#include "app/comparison_view.h"
#include "app/document_bridge.h"
#include "app/history_dialog.h"
#include "app/main_window.h"
#include "history/comparison.h"
#include "history/history_store.h"
#include "manuscript_generator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace ombrine;

// Three views the size of the browser's, on screen.
struct Views
{
    // The three views sit side by side in a shown 1100 by 760 frame, so their layout and painting
    // happen at browser size. Adding them to the frame's layout makes the frame their parent.
    Views()
    {
        frame.resize(1100, 760);
        auto *layout = new QHBoxLayout(&frame);
        for (ComparisonView *&view : views) {
            view = new ComparisonView;
            layout->addWidget(view);
        }
        frame.show();
    }
    QWidget frame;
    ComparisonView *views[3] = {};
};

void BM_ShowNovelComparison(benchmark::State &state)
{
    // The comparison and its rendering to HTML happen once, outside the loop. Only building the
    // three documents and showing them is timed.
    const history::Comparison result
        = history::compare(bench::reference_novel(), bench::with_scattered_edits(bench::reference_novel(), 50));
    const history::RenderedComparison pages = history::render(result, Qt::blue, Qt::black, Qt::white);
    std::vector<std::unique_ptr<QTextDocument>> documents; // outlive the views that show them
    Views shown;
    const QFont font(QStringLiteral("EB Garamond"), 12);
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTextDocument>> next;
        for (const QString *html : { &pages.inline_page, &pages.earlier, &pages.later }) {
            auto document = std::make_unique<QTextDocument>();
            document->setDefaultFont(font);
            document->setHtml(*html);
            next.push_back(std::move(document));
        }
        for (int i = 0; i < 3; ++i) {
            shown.views[i]->setDocument(next[std::size_t(i)].get());
            // Each view scrolls to the change25 anchor before the event loop paints, so the first
            // paint starts at that change rather than at the top.
            shown.views[i]->scrollToAnchor(QStringLiteral("change25"));
        }
        QCoreApplication::processEvents(); // paint the first screen of each
        // The old documents are destroyed with timing paused, so their teardown is not counted.
        // They are released only after the views already show the new ones.
        state.PauseTiming();
        documents = std::move(next);
        state.ResumeTiming();
    }
    state.counters["changed"] = result.changed;
}
BENCHMARK(BM_ShowNovelComparison)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PreviewNovelVersion(benchmark::State &state)
{
    QTemporaryDir directory;
    history::HistoryStore store(directory.filePath(QStringLiteral("history")));
    // The version is appended once. Each iteration reads it back and fills a fresh document, and
    // the read is timed here although the browser does it on the worker.
    const std::string document = bench::reference_novel().manifest["projectId"].get<std::string>();
    const std::string version = *store.append(bench::reference_novel());
    std::unique_ptr<QTextDocument> previous; // outlives the view that shows it
    Views shown;
    for (auto _ : state) {
        const Project project = store.read(document, version); // on the worker
        auto preview = std::make_unique<QTextDocument>();
        fill_document(*preview, project);
        shown.views[0]->setDocument(preview.get());
        QCoreApplication::processEvents();
        state.PauseTiming();
        previous = std::move(preview);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewNovelVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TimelineTenThousandVersions(benchmark::State &state)
{
    QTemporaryDir directory;
    MainWindow::Options options;
    options.location = directory.path();
    MainWindow window(options);
    HistoryDialog dialog(*window.session, window.prompter(), &window);
    dialog.show();
    // Waits until busy() is false, so the first timed fill starts from an idle dialog.
    while (dialog.busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<history::VersionListing> versions(10000);
    // Versions are spaced 600 apart going back from a fixed now. Word counts vary by up to 96, and
    // every fiftieth version is named, which gives 200 named rows out of 10,000.
    const double now = 1.8e9;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        versions[i].id = "version-" + std::to_string(i);
        versions[i].created = now - double(i) * 600;
        versions[i].words = 120000 - std::int64_t(i % 97);
        if (i % 50 == 0)
            versions[i].name = QStringLiteral("Milestone %1").arg(i);
    }
    for (auto _ : state) {
        dialog.fill_timeline(versions);
        state.PauseTiming();
        // Waiting with timing paused keeps the preview's cost out of the fill's time and stops it
        // overlapping the next fill.
        while (dialog.busy()) // the preview it starts
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
    }
    state.counters["rows"] = dialog.timeline->count();
}
BENCHMARK(BM_TimelineTenThousandVersions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

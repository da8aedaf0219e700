#include "manuscript_generator.h"
#include "window_fixture.h"

#include "app/document_session.h"
#include "app/formatter_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace ombrine;

namespace {

struct Open
{
    bench::WindowFixture fixture { bench::reference_novel() };
    FormatterWindow *formatter = open_formatter(*fixture.window);
};

Open &opened()
{
    static Open open;
    return open;
}

// Clicks `button`, then turns the event loop until `done`: the time to the
// result, the longest single turn (the click counts as one) in `longest`.
template <typename Done> double click_until(QPushButton &button, Done done, double &longest)
{
    DocumentSession &session = *opened().fixture.window->session;
    QElapsedTimer total;
    total.start();
    button.click();
    longest = std::max(longest, total.nsecsElapsed() / 1e6);
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    const double elapsed = total.nsecsElapsed() / 1e6;
    // The formatter marks the session changed; its own word count and
    // checkpoint would otherwise land in the next measurement.
    session.count_timer.stop();
    session.idle.stop();
    return elapsed;
}

// From "Rerun Preflight" until the issue list shows the result.
void BM_FormatterPreflightShown(benchmark::State &state)
{
    FormatterWindow &formatter = *opened().formatter;
    double longest = 0;
    for (auto _ : state) {
        state.SetIterationTime(click_until(
                                   *formatter.rerun, [&] { return !formatter.preflight_running(); }, longest)
            / 1e3);
    }
    if (!formatter.book())
        state.SkipWithError("preflight gave no book");
    state.counters["issues"] = formatter.book() ? double(formatter.book()->issues.size()) : 0;
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_FormatterPreflightShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// "Update Edition / Preview Chapter One" until the first page is shown, in
// 12 ms slices of the 20 ms timer; the longest event-loop turn alongside.
void BM_FormatterChapterOnePreview(benchmark::State &state)
{
    FormatterWindow &formatter = *opened().formatter;
    double ignored = 0;
    if (!formatter.book())
        click_until(
            *formatter.rerun, [&] { return !formatter.preflight_running(); }, ignored);
    if (formatter.metadata()["editions"].empty())
        click_until(
            *formatter.create_button, [&] { return !formatter.building(); }, ignored);
    double longest = 0;
    for (auto _ : state) {
        state.SetIterationTime(click_until(
                                   *formatter.update_button, [&] { return !formatter.building(); }, longest)
            / 1e3);
    }
    if (!formatter.rendering())
        state.SkipWithError(formatter.status->text().toStdString().c_str());
    else
        state.counters["pages"] = double(formatter.rendering()->pages().size());
    state.counters["longest_turn_ms"] = longest;
}
// The plain snapshot preflight takes of the live document on the GUI thread.
void BM_FormatterSnapshot(benchmark::State &state)
{
    DocumentSession &session = *opened().fixture.window->session;
    for (auto _ : state)
        benchmark::DoNotOptimize(session.snapshot());
}
BENCHMARK(BM_FormatterSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

BENCHMARK(BM_FormatterChapterOnePreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

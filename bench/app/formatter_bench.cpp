#include "manuscript_generator.h"
#include "window_fixture.h"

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

// Turns the event loop until `done`; the longest single turn in `longest`.
template <typename Done> double run_until(Done done, double &longest)
{
    QElapsedTimer total;
    total.start();
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return total.nsecsElapsed() / 1e6;
}

// From "Rerun Preflight" until the issue list shows the result.
void BM_FormatterPreflightShown(benchmark::State &state)
{
    FormatterWindow &formatter = *opened().formatter;
    double longest = 0;
    for (auto _ : state) {
        formatter.rerun->click();
        state.SetIterationTime(run_until([&] { return !formatter.preflight_running(); }, longest) / 1e3);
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
    if (!formatter.book()) {
        formatter.rerun->click();
        double ignored = 0;
        run_until([&] { return !formatter.preflight_running(); }, ignored);
    }
    if (formatter.metadata()["editions"].empty()) {
        formatter.create_button->click();
        double ignored = 0;
        run_until([&] { return !formatter.building(); }, ignored);
    }
    double longest = 0;
    for (auto _ : state) {
        formatter.update_button->click();
        state.SetIterationTime(run_until([&] { return !formatter.building(); }, longest) / 1e3);
    }
    if (!formatter.rendering())
        state.SkipWithError(formatter.status->text().toStdString());
    else
        state.counters["pages"] = double(formatter.rendering()->pages().size());
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_FormatterChapterOnePreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

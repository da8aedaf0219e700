#pragma once

// Latency figures shared by the benchmarks that time single interactions.

#include "editor/paged_editor.h"

#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace ombrine::bench {

// One keystroke until the affected region is re-paginated and the visible
// pages are painted.
inline double keystroke_ms(PagedEditor &editor, QChar key)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&editor, key.toLatin1());
    editor.repaginate();
    editor.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Median, 99th percentile and worst of the samples, as counters.
inline void report_latencies(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
}

} // namespace ombrine::bench

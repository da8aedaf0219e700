/*
 * Benchmarks three workspace costs: importing a large generated JPEG through prepare_picture,
 * repainting the background chosen from a generated photograph, and switching a shown window's
 * appearance between night and day. Each records wall-clock milliseconds per iteration with
 * QElapsedTimer and hands them to report_latencies. Setup stays outside the timed spans, including
 * writing the image, waiting for the background to load and showing the window.
 */
#include "latency.h"

#include "app/main_window.h"
#include "app/page_appearance.h"
#include "app/workspace_background.h"
#include "app/workspace_picture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace ombrine;

namespace {

// A photograph-like 24-megapixel JPEG: smooth gradients with fine texture.
QString write_photograph(const QTemporaryDir &dir, int width = 6000, int height = 4000)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one 32-bit value per pixel, so a scan line can be written as QRgb.
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Red and green add a gradient to a small noisy term and wrap with & 0xff: at x = 5999 of
        // 6000 the gradient is 254, and noise of 2 wraps red to 0. Blue stays between 28 and 228.
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 255 / width + (x * y) % 17) & 0xff, (y * 255 / height + (x ^ y) % 23) & 0xff,
                int(128 + 100 * std::sin(x / 90.0) * std::cos(y / 70.0)));
    }
    const QString path = dir.filePath(QStringLiteral("photograph.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

// Worker time to import a 24-megapixel photograph: decode, reduce, store, pyramid.
void BM_PreparePhotograph(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = write_photograph(dir);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const PreparedPicture prepared = prepare_picture(path, dir.filePath(QStringLiteral("images")));
        samples.push_back(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(prepared.frames.size());
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_PreparePhotograph)->Iterations(3)->Unit(benchmark::kMillisecond);

// The background's part of a scroll repaint: the cached canvas drawn once.
void BM_BackgroundScrollRepaint(benchmark::State &state)
{
    QTemporaryDir dir;
    QWidget viewport;
    viewport.resize(1400, 1000);
    WritingWorkspaceBackground background(&viewport, dir.path());
    background.choose_image(write_photograph(dir, 2400, 1600));
    // qWait keeps processing events until loading() turns false, so the first paint below runs
    // after the load has finished.
    while (background.loading())
        QTest::qWait(10);
    background.set_options(QStringLiteral("goal"), QStringLiteral("blur"), 38);
    background.set_goal(QStringLiteral("novel"), 24000, 120000.0);
    QImage target(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    {
        QElapsedTimer first;
        first.start();
        QPainter painter(&target);
        background.paint(painter, target.rect());
        state.counters["first_render_ms"] = first.nsecsElapsed() / 1e6;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&target);
        background.paint(painter, target.rect());
        // Ending the painter before the timer is read keeps the finish of painting inside the
        // sample.
        painter.end();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_BackgroundScrollRepaint)->Iterations(200)->Unit(benchmark::kMillisecond);

// Switching the appearance of a whole window: palette, style sheets, icons, editor.
void BM_ApplyAppearance(benchmark::State &state)
{
    QTemporaryDir dir;
    MainWindow::Options options;
    options.location = dir.path();
    MainWindow window(options);
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> samples;
    bool night = false;
    for (auto _ : state) {
        // The requested mode alternates on each call.
        night = !night;
        QElapsedTimer timer;
        timer.start();
        window.appearance->toggle_night(night);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_ApplyAppearance)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

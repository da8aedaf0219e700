#pragma once

#include "app/main_window.h"
#include "common/atomic_file.h"
#include "common/ids.h"
#include "editor/paged_editor.h"
#include "scripted_prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ombrine::test {

// Processes events until `done` holds or the deadline passes.
inline bool wait_until(const std::function<bool()> &done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// A real window on a private data location, with short timers and scripted answers.
class WindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScriptedPrompter prompter;

    QString location() const { return dir.filePath(QStringLiteral("data")); }
    QString file(const QString &name) const { return dir.filePath(name); }
    QString recovery_dir() const { return location() + QStringLiteral("/recovery"); }

    // The options every test window starts from: this test's data location,
    // its prompter and short timers.
    MainWindow::Options window_options(const SessionIntervals &intervals = { 60, 600000, 10, 30 })
    {
        MainWindow::Options options;
        options.location = location();
        options.prompter = &prompter;
        options.intervals = intervals;
        return options;
    }

    static std::unique_ptr<MainWindow> make_window(const MainWindow::Options &options)
    {
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    std::unique_ptr<MainWindow> make_window(
        bool offer_recovery = false, const SessionIntervals &intervals = { 60, 600000, 10, 30 })
    {
        MainWindow::Options options = window_options(intervals);
        options.offer_recovery = offer_recovery;
        return make_window(options);
    }

    // A window with the author entries on or off, whatever the build's default.
    std::unique_ptr<MainWindow> make_author_window(bool author_tools = true)
    {
        MainWindow::Options options = window_options();
        options.author_tools = author_tools;
        return make_window(options);
    }

    static void type(MainWindow &window, const QString &text)
    {
        window.editor()->setFocus();
        QTest::keyClicks(window.editor(), text);
    }

    static bool checkpointed(MainWindow &window)
    {
        return window.session->checkpoint_generation == window.session->generation && !window.session->pending;
    }
};

} // namespace ombrine::test

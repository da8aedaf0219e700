#pragma once

// A shown window for the benchmarks that drive the application; only
// programs that link ombrine_app include it.

#include "app/document_session.h"
#include "app/main_window.h"
#include "editor/paged_editor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace ombrine::bench {

// The window on a private data location holding `project`, with the
// session's timers stopped so that only the measured work runs.
class WindowFixture
{
public:
    explicit WindowFixture(const Project &project)
    {
        MainWindow::Options options;
        options.location = directory.path();
        window = std::make_unique<MainWindow>(options);
        window->resize(1400, 1000);
        window->show();
        window->install_project(project, std::nullopt);
        quiet(*window->session);
        window->editor()->repaginate();
        QCoreApplication::processEvents();
    }

    static void quiet(DocumentSession &session)
    {
        session.idle.stop();
        session.maximum.stop();
        session.poll.stop();
    }

    PagedEditor &editor() { return *window->editor(); }

    QTemporaryDir directory;
    std::unique_ptr<MainWindow> window;
};

} // namespace ombrine::bench

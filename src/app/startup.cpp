/*
 * Starts the GUI application: sets its identity and style, loads bundled fonts and the lexicon
 * path, then runs the main window's event loop. After the window is destroyed it joins released
 * serial workers before returning the exit code. A std::exception anywhere in this sequence is
 * reported through the startup failure reporter and yields exit code 1.
 */
#include "app/startup.h"

#include "app/app_paths.h"
#include "app/error_reporter.h"
#include "app/main_window.h"
#include "common/errors.h"
#include "common/serial_worker.h"
#include "model/fonts.h"
#include "publishing/content_checker.h"

#include <QTimer>

#include <cstdio>
#include <memory>
#include <typeinfo>

namespace ombrine {

int run_application(int &argc, char **argv)
{
    // Installed before anything else so a terminate during construction is still handled.
    install_terminate_handler();
    std::unique_ptr<Application> app;
    try {
        app = std::make_unique<Application>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Narvex"));
        QApplication::setOrganizationName(QStringLiteral("Narvex"));
        QApplication::setApplicationDisplayName(QStringLiteral("Ombrine"));
        QApplication::setStyle(QStringLiteral("Fusion"));

        load_fonts(fonts_directory());
        publishing::set_installed_lexicon_path(installed_lexicon_path());

        const QStringList arguments = QCoreApplication::arguments().mid(1);
        // Exactly "--smoke-test" plus one argument exits with code 2; any other arguments go to
        // the window.
        if (arguments.size() == 2 && arguments.first() == QStringLiteral("--smoke-test")) {
            std::fputs("The self-checks are not part of this build.\n", stderr);
            return 2;
        }

        // The inner scope destroys the window before join_released, so workers released during its
        // teardown are joined too.
        int code = 0;
        {
            MainWindow window;
            window.show();
            window.open_arguments(arguments);
            const bool with_arguments = !arguments.isEmpty();
            // The welcome runs 100 ms after the event loop starts, after open_arguments, and is
            // tied to the window so it cannot fire after the window is gone.
            QTimer::singleShot(100, &window, [&window, with_arguments] { window.welcome(with_arguments); });
            code = app->exec();
        }
        SerialWorker::join_released();
        return code;
    } catch (const std::exception &error) {
        // A failure before the application object existed creates one before reporting.
        if (!app)
            app = std::make_unique<Application>(argc, argv);
        report_startup_failure(error_text(error), current_traceback());
        return 1;
    }
}

} // namespace ombrine

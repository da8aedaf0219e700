/*
 * Records unhandled errors and startup failures in a log file under the application's local data
 * folder, then tells the user with a message box when a QApplication is running.
 * Application::notify catches exceptions thrown from event handling and passes them to
 * report_exception, while the terminate handler logs what it can and aborts.
 */
#include "app/error_reporter.h"

#include "app/prompter.h"
#include "common/errors.h"
#include "common/ids.h"
#include "common/json.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <typeinfo>

namespace ombrine {

namespace {

bool g_reporting = false; // GUI thread only: a box is open

} // namespace

// Returns the log's path even when the file could not be opened and nothing was written.
QString append_error_log(const QString &file_name, const QString &message, const QString &details)
{
    QString directory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // With no writable application folder, the log goes to the temporary directory.
    if (directory.isEmpty())
        directory = QDir::tempPath();
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(file_name);
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        // The entry always ends with a newline, whether or not `details` already has one.
        const QString entry = qstr(now()) + QStringLiteral(" ERROR ") + message + QLatin1Char('\n') + details
            + (details.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n"));
        log.write(entry.toUtf8());
        log.flush();
    }
    return path;
}

QString current_traceback()
{
    void *frames[64];
    // At most 64 frames are captured.
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    QString text;
    // Starting at 1 leaves out current_traceback's own frame; a null symbol array gives empty
    // text.
    for (int i = 1; symbols && i < count; ++i)
        text += QStringLiteral("  ") + QString::fromLocal8Bit(symbols[i]) + QLatin1Char('\n');
    // backtrace_symbols returns one malloc'd block, so a single free releases it.
    std::free(symbols);
    return text;
}

void report_exception(const QString &kind, const QString &value, const QString &traceback, Prompter *prompter)
{
    append_error_log(QLatin1String(APPLICATION_ERROR_LOG), QStringLiteral("Unhandled application error"),
        kind + QStringLiteral(": ") + value + QLatin1Char('\n') + traceback);
    // With no QApplication, the error is only logged. While a box is open it runs a nested event
    // loop, so another exception reaching notify meanwhile is logged without a second box.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || g_reporting)
        return;
    g_reporting = true;
    Prompter &ask = prompter ? *prompter : default_prompter();
    ask.critical(nullptr, QStringLiteral("Ombrine encountered an error"),
        QStringLiteral("Your open writing remains in memory. Please save a copy.\n\n") + value);
    g_reporting = false;
}

void report_startup_failure(const QString &error, const QString &traceback, Prompter *prompter)
{
    const QString path = append_error_log(QLatin1String(STARTUP_ERROR_LOG), QStringLiteral("Ombrine could not start"),
        error + QLatin1Char('\n') + traceback);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    Prompter &ask = prompter ? *prompter : default_prompter();
    ask.critical(nullptr, QStringLiteral("Ombrine could not start"),
        QStringLiteral("Error details were saved to ") + QDir::toNativeSeparators(path));
}

void install_terminate_handler()
{
    // Rethrowing the current exception is the only way to read its message; a non-std exception,
    // or termination with no exception, is logged as "unknown error".
    std::set_terminate([] {
        QString value = QStringLiteral("unknown error");
        if (std::exception_ptr failure = std::current_exception()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                value = error_text(error);
            } catch (...) {
            }
        }
        append_error_log(QLatin1String(APPLICATION_ERROR_LOG), QStringLiteral("Unhandled application error"),
            QStringLiteral("terminate: ") + value + QLatin1Char('\n') + current_traceback());
        std::abort();
    });
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        report_exception(QString::fromLatin1(typeid(error).name()), error_text(error), current_traceback());
    } catch (...) {
        report_exception(QStringLiteral("unknown"), QStringLiteral("An unknown error occurred."), current_traceback());
    }
    // An event whose handler threw is reported as not handled.
    return false;
}

} // namespace ombrine

/*
 * Tests the error reporter's two entry points against a scripted prompter and against log files in
 * the app's writable local data directory. report_exception must log every error but show only one
 * message box at a time, even when showing that box raises another error. report_startup_failure
 * must show a box naming the startup log's path and write the details into that log. Logs are read
 * back whole, and a file that cannot be opened reads as empty.
 */
#include "app/error_reporter.h"
#include "scripted_prompter.h"

#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ombrine::test {
namespace {

// The path is AppLocalDataLocation, a slash and the file name. The tests assume the reporter
// writes its logs at this same place.
QString log_path(const char *name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1Char('/')
        + QLatin1String(name);
}

QByteArray read_log(const char *name)
{
    QFile file(log_path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A prompter whose box itself causes another failure, as a failing paint would.
class ReentrantPrompter : public ScriptedPrompter
{
public:
    // Records the box through the base prompter, then, while fewer than five titles are recorded,
    // reports another exception from inside the box. That way a second error arrives while the
    // first box is still showing. The size limit bounds the recursion if the reporter were to show
    // nested boxes.
    QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) override
    {
        const auto answer = ScriptedPrompter::ask(parent, icon, title, text, buttons, default_button);
        if (titles.size() < 5)
            report_exception(
                QStringLiteral("std::runtime_error"), QStringLiteral("paint failed again"), QString(), this);
        return answer;
    }
};

TEST(ErrorReporter, LogsEveryErrorButShowsOneBoxAtATime)
{
    // Removing any earlier log means the entry count checked below reflects only this test.
    QFile::remove(log_path(APPLICATION_ERROR_LOG));
    ReentrantPrompter prompter;
    report_exception(
        QStringLiteral("std::runtime_error"), QStringLiteral("paint failed"), current_traceback(), &prompter);
    EXPECT_EQ(prompter.titles, QStringList { QStringLiteral("Ombrine encountered an error") });
    EXPECT_EQ(prompter.texts.first(),
        QStringLiteral("Your open writing remains in memory. Please save a copy.\n\npaint failed"));
    const QByteArray log = read_log(APPLICATION_ERROR_LOG);
    // Two entries: the original error and the one raised from inside its box, even though only one
    // title was recorded.
    EXPECT_EQ(log.count("ERROR Unhandled application error\n"), 2);
    EXPECT_TRUE(log.contains("paint failed again"));

    // Once the box is closed, a new error may show again.
    report_exception(QStringLiteral("x"), QStringLiteral("later"), QString(), &prompter);
    // This second box again reports an error from inside itself. That nested error is suppressed
    // like the first one, which leaves exactly two titles.
    EXPECT_EQ(prompter.titles.size(), 2);
}

TEST(ErrorReporter, StartupFailureNamesTheLog)
{
    ScriptedPrompter prompter;
    report_startup_failure(QStringLiteral("Bundled fonts missing: Lora. Restore assets/fonts."), QString(), &prompter);
    ASSERT_EQ(prompter.titles, QStringList { QStringLiteral("Ombrine could not start") });
    EXPECT_EQ(prompter.texts.first(), QStringLiteral("Error details were saved to ") + log_path(STARTUP_ERROR_LOG));
    EXPECT_TRUE(read_log(STARTUP_ERROR_LOG).contains("ERROR Ombrine could not start\nBundled fonts missing: Lora."));
}

} // namespace
} // namespace ombrine::test

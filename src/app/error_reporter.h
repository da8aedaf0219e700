#pragma once

#include <QApplication>
#include <QString>

namespace ombrine {

class Prompter;

inline constexpr const char *APPLICATION_ERROR_LOG = "application-error.log";
inline constexpr const char *STARTUP_ERROR_LOG = "startup-error.log";

// Appends one entry (level and message on a line, then the details) to a log in
// the data location, creating it when missing. Returns the log's full path.
QString append_error_log(const QString &file_name, const QString &message, const QString &details);

// The frames of the calling thread, one per line.
QString current_traceback();

// Last resort for errors nothing else caught while the program runs: logs them
// and tells the writer their text is still in memory. While one box is open a
// failing paint or timer only adds to the log, so the writer never faces a flood
// of boxes.
void report_exception(
    const QString &kind, const QString &value, const QString &traceback, Prompter *prompter = nullptr);

// An error that ended start-up: logged, then shown once.
void report_startup_failure(const QString &error, const QString &traceback, Prompter *prompter = nullptr);

// Logs a fatal escape (std::terminate) before the process ends.
void install_terminate_handler();

// Catches what escapes an event handler so the program keeps running.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv)
        : QApplication(argc, argv)
    {
    }
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ombrine

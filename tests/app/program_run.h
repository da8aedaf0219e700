#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ombrine::test {

struct ProgramRun
{
    int code;
    QString out;
    QString err;
};

// Runs the built program headless and collects its exit code and output;
// `temporary_folder`, when given, is its TMPDIR.
inline ProgramRun run_program(
    const QStringList &arguments, const QString &temporary_folder = {}, int timeout_ms = 20000)
{
    QProcess process;
    // Without a display the window could not start: a usage error must never try.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!temporary_folder.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), temporary_folder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OMBRINE_PROGRAM), arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return { -1, {}, QStringLiteral("timed out (the window opened?)") };
    }
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace ombrine::test

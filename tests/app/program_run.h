#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ombrine::test {

struct ProgramRun
{
    int code;
    QString out;
    QString err;
};

// Runs the program headless; `environment` adds to (or overrides) the test's own.
inline ProgramRun run_program(
    const QStringList &arguments, const QProcessEnvironment &environment = {}, int timeout_ms = 20000)
{
    QProcess process;
    // Without a display the window could not start: a usage error must never try.
    QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
    merged.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    merged.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    merged.insert(environment);
    process.setProcessEnvironment(merged);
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

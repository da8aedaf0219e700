#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ombrine::test {

// Output of a poppler tool, or an empty array when it is not installed.
inline QByteArray run_tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The text of pages [first, last] (1-based) of a PDF file.
inline QString pdf_text(const QString &path, int first = 0, int last = 0)
{
    QStringList arguments;
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    arguments << path << QStringLiteral("-");
    return QString::fromUtf8(run_tool(QStringLiteral("pdftotext"), arguments));
}

} // namespace ombrine::test

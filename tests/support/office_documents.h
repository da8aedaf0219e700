#pragma once

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace ombrine::test {

// Word files written by an independent word processor from small HTML pages.
// They are kept in `directory` and made again only when a page changes, so the
// converter starts at most once per suite, also when each test runs in its own
// process. Returns false when no converter is installed.
inline bool make_office_documents(const QString &directory, const std::vector<std::pair<QString, QByteArray>> &pages)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QDir dir(directory);
    if (office.isEmpty() || !dir.mkpath(QStringLiteral(".")))
        return false;
    QLockFile lock(dir.filePath(QStringLiteral("convert.lock")));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return false;
    QStringList pending;
    for (const auto &[name, body] : pages) {
        const QString path = dir.filePath(name + QStringLiteral(".html"));
        const QByteArray html
            = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
        QFile page(path);
        const bool same = page.open(QIODevice::ReadOnly) && page.readAll() == html;
        page.close();
        const QString docx = dir.filePath(name + QStringLiteral(".docx"));
        if (same && QFile::exists(docx))
            continue;
        QFile::remove(docx);
        if (!page.open(QIODevice::WriteOnly))
            return false;
        page.write(html);
        page.close();
        pending << path;
    }
    if (pending.isEmpty())
        return true;
    QTemporaryDir profile;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(office,
        QStringList { QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + profile.path(),
            QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
            dir.path() }
            + pending);
    if (!process.waitForFinished(180000))
        process.kill();
    return true;
}

} // namespace ombrine::test

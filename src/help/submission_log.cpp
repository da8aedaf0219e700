/*
 * Appends one timestamped, levelled line per entry to a log file. The three level methods all pass
 * through write, which flattens the message, creates the folder, rotates the file into numbered
 * backups when the next line would pass ROTATE_BYTES, and then appends.
 */
#include "help/submission_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace ombrine {

SubmissionLog::SubmissionLog(QString path)
    : m_path(std::move(path))
{
}

QString submission_log_path(const QString &draft_path)
{
    // For a draft at /data/feedback/draft.json this gives /data/feedback/feedback-submission.log.
    return QFileInfo(draft_path).absoluteDir().filePath(QStringLiteral("feedback-submission.log"));
}

void SubmissionLog::info(const QString &message) const
{
    write("INFO", message);
}

void SubmissionLog::warning(const QString &message) const
{
    write("WARNING", message);
}

void SubmissionLog::error(const QString &message) const
{
    write("ERROR", message);
}

void SubmissionLog::write(const char *level, const QString &message) const
{
    QString flat = message;
    // Line breaks become spaces, so each entry stays on exactly one line.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
        + QLatin1String(level) + QLatin1Char(' ') + flat + QLatin1Char('\n'))
                                .toUtf8();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // With BACKUPS at 2, rotation deletes .2, renames .1 to .2, then renames the live file to .1.
    // A missing file reports size 0, and the exists check skips rotation for it.
    if (QFileInfo(m_path).size() + line.size() > ROTATE_BYTES && QFileInfo::exists(m_path)) {
        QFile::remove(m_path + QStringLiteral(".%1").arg(BACKUPS));
        for (int index = BACKUPS - 1; index >= 1; --index)
            QFile::rename(m_path + QStringLiteral(".%1").arg(index), m_path + QStringLiteral(".%1").arg(index + 1));
        QFile::rename(m_path, m_path + QStringLiteral(".1"));
    }
    QFile file(m_path);
    // A failed open or a short write sends the line to stderr instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size()) {
        std::fputs("Cannot open feedback log\n", stderr);
        std::fputs(line.constData(), stderr);
    }
}

} // namespace ombrine

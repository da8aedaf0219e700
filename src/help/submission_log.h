#pragma once

#include <QString>

namespace ombrine {

// The problem-report log, "feedback-submission.log" beside the draft: one line
// per entry (time, level, message), rotated at 256 KiB with two backups. Callers
// write facts only (references, statuses, endpoints without their query), never
// descriptions, tokens or addresses. When the file cannot be opened the entry
// goes to the standard error stream instead.
class SubmissionLog
{
public:
    static constexpr qint64 ROTATE_BYTES = 262144;
    static constexpr int BACKUPS = 2;

    explicit SubmissionLog(QString path);
    const QString &path() const { return m_path; }

    void info(const QString &message) const;
    void warning(const QString &message) const;
    void error(const QString &message) const;

private:
    void write(const char *level, const QString &message) const;

    QString m_path;
};

QString submission_log_path(const QString &draft_path);

} // namespace ombrine

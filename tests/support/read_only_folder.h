#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace ombrine::test {

// Makes a folder refuse new files while it lives. Root ignores permissions,
// so for root the folder is made immutable instead; active() is false where
// neither works (then the caller skips).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        if (geteuid() != 0) {
            m_active = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        m_immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
        m_active = m_immutable;
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), m_path });
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
};

} // namespace ombrine::test

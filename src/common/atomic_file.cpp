#include "common/atomic_file.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrine {
namespace {

QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &what, const QString &path)
{
    const QString reason = system_reason();
    throw UserError(QStringLiteral("Could not %1 \"%2\": %3.").arg(what, QFileInfo(path).fileName(), reason));
}

QString random_part()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 10; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]));
    return out;
}

void write_all(int fd, const QByteArray &data, const QString &path)
{
    const char *cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            fail(QStringLiteral("write"), path);
        }
        cursor += written;
        left -= written;
    }
}

// The replaced file's mode, which its replacement keeps. A new file keeps what
// open() gave it under the umask; setting 0666 here would widen it.
std::optional<mode_t> mode_for(const QString &target)
{
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0)
        return info.st_mode & 07777;
    return std::nullopt;
}

} // namespace

void write_new_file_synced(const QString &path, const QByteArray &data, bool owner_only)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0)
        fail(QStringLiteral("create"), path);
    write_all(fd, data, path);
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fail(QStringLiteral("flush"), path);
    }
    if (::close(fd) != 0)
        fail(QStringLiteral("close"), path);
}

QString write_temporary_beside(const QString &target, const QByteArray &data, const QString &suffix, bool owner_only)
{
    const QFileInfo info(target);
    const QString directory = info.absolutePath();
    const std::optional<mode_t> mode = owner_only ? std::optional<mode_t>(0600) : mode_for(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate =
            directory + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QLatin1Char('.') + random_part() + suffix;
        if (QFileInfo::exists(candidate))
            continue;
        write_new_file_synced(candidate, data, owner_only);
        if (mode)
            ::chmod(QFile::encodeName(candidate).constData(), *mode);
        return candidate;
    }
    throw UserError(QStringLiteral("Could not create a temporary file beside \"%1\".").arg(info.fileName()));
}

void rename_replacing(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("replace"), to);
}

void fsync_directory_of(const QString &path)
{
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("open the folder of"), path);
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename itself has happened.
    if (result != 0 && saved != EINVAL && saved != EROFS) {
        errno = saved;
        fail(QStringLiteral("flush the folder of"), path);
    }
}

QByteArray read_whole_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not read \"%1\": %2.").arg(QFileInfo(path).fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw UserError(QStringLiteral("Could not read \"%1\": %2.").arg(QFileInfo(path).fileName(), file.errorString()));
    return bytes;
}

void remove_quietly(const QString &path)
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

QString replacement_target(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
    }
    return info.absoluteFilePath();
}

void write_file_atomically(const QString &path, const QByteArray &data, bool owner_only)
{
    const QString target = replacement_target(path);
    QString temporary;
    try {
        temporary = write_temporary_beside(target, data, QStringLiteral(".tmp"), owner_only);
        rename_replacing(temporary, target);
        temporary.clear();
        fsync_directory_of(target);
    } catch (...) {
        remove_quietly(temporary);
        throw;
    }
}

} // namespace ombrine

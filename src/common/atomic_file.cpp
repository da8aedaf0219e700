/*
 * Writes files by replacing them whole: the data goes into a new, locked temporary beside the
 * target, is flushed, renamed over the target, and then the directory is flushed.
 * write_file_atomically runs that path. replacement_target resolves a link,
 * remove_stale_temporaries deletes leftovers that no live save locks, write_temporary_beside picks
 * a random name, and write_owned_file creates, locks, writes and fsyncs the file. rename_over and
 * fsync_directory_of then finish the save. OwnedTemporary owns the temporary's name and locked
 * descriptor; that flock is what concurrent savers and the cleaner go by, and the destructor
 * removes any temporary not renamed.
 */
#include "common/atomic_file.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ombrine {
namespace {

// Reads errno, so it must run right after the failing call, before anything else can change it.
QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &what, const QString &path)
{
    // The reason is taken before QFileInfo and the string work, which may set errno themselves.
    const QString reason = system_reason();
    throw UserError(QStringLiteral("Could not %1 \"%2\": %3.").arg(what, QFileInfo(path).fileName(), reason));
}

// Shared by random_part and the cleanup pattern, so every name made here matches what
// remove_stale_temporaries looks for.
constexpr int RANDOM_LENGTH = 10;

QString random_part()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < RANDOM_LENGTH; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]));
    return out;
}

void write_all(int fd, const QByteArray &data, const QString &path)
{
    const char *cursor = data.constData();
    qsizetype left = data.size();
    // write may take fewer bytes than asked; the loop goes on from where it stopped, and an
    // interrupted call is retried rather than reported.
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"), path);
        }
        cursor += written;
        left -= written;
    }
}

// The mode a new file gets: the replaced file's when there is one.
mode_t mode_for(const QString &target)
{
    // Only permission bits are kept, setuid, setgid and sticky included; a missing target gives
    // 0666, which the caller applies with chmod after creation.
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0)
        return info.st_mode & 07777;
    return 0666;
}

} // namespace

// The source is left with no path and fd -1, so its destructor neither removes nor closes
// anything.
OwnedTemporary::OwnedTemporary(OwnedTemporary &&other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

OwnedTemporary &OwnedTemporary::operator=(OwnedTemporary &&other) noexcept
{
    if (this != &other) {
        // The file this object held is removed and unlocked before the other's is taken over.
        release();
        m_path = std::exchange(other.m_path, QString());
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OwnedTemporary::~OwnedTemporary()
{
    release();
}

void OwnedTemporary::release()
{
    // Unlinked before the lock goes, so nobody can find it unowned.
    remove_quietly(m_path);
    m_path.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void OwnedTemporary::rename_over(const QString &target)
{
    // If the rename throws, the path stays set and the destructor removes the temporary; after
    // success the path is cleared so the renamed file stays, and closing drops the lock.
    rename_replacing(m_path, target);
    m_path.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

OwnedTemporary write_owned_file(const QString &path, const QByteArray &data)
{
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // O_EXCL makes the call fail when the name exists, so the file is always new; that failure
        // throws at once rather than retrying.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            fail(QStringLiteral("create"), path);
        // Between creating and locking, a cleaner may have taken the file for a
        // leftover and removed it: then the name no longer leads to this file.
        struct stat mine {}, named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || ::stat(native.constData(), &named) != 0
            || mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            ::close(fd);
            // Retries with the same name, four attempts in all, after which the save fails.
            continue;
        }
        // From here on a throw in write_all or fsync lets the destructor remove the half-written
        // file.
        OwnedTemporary owned;
        owned.m_path = path;
        owned.m_fd = fd;
        write_all(fd, data, path);
        if (::fsync(fd) != 0)
            fail(QStringLiteral("flush"), path);
        return owned;
    }
    throw UserError(QStringLiteral("Could not create \"%1\".").arg(QFileInfo(path).fileName()));
}

OwnedTemporary write_temporary_beside(const QString &target, const QByteArray &data, const QString &suffix)
{
    const QFileInfo info(target);
    const QString directory = info.absolutePath();
    // Read before the temporary exists, so the new file takes the target's current permissions.
    const mode_t mode = mode_for(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Example: target /docs/novel.json gives /docs/.novel.json.<ten random characters>.tmp,
        // hidden by its leading dot.
        const QString candidate =
            directory + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QLatin1Char('.') + random_part() + suffix;
        if (QFileInfo::exists(candidate))
            continue;
        OwnedTemporary owned = write_owned_file(candidate, data);
        ::chmod(QFile::encodeName(candidate).constData(), mode);
        return owned;
    }
    throw UserError(QStringLiteral("Could not create a temporary file beside \"%1\".").arg(info.fileName()));
}

int remove_stale_temporaries(const QString &target)
{
    const QFileInfo info(replacement_target(target));
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.[a-z0-9]{%2}\\.tmp(\\.bak)?$")
                                         .arg(QRegularExpression::escape(info.fileName()))
                                         .arg(RANDOM_LENGTH));
    const QDir directory = info.absoluteDir();
    int removed = 0;
    const QStringList names = directory.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(directory.filePath(name));
        // O_NOFOLLOW skips links and O_NONBLOCK keeps a FIFO from blocking the open.
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A file goes only if its lock is free now, it is a regular file and the name still leads
        // to the locked file (same inode and device), so a temporary held by a running save stays.
        struct stat held {}, named {};
        // A save that is still running holds its lock; a killed one held it no more.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && ::lstat(native.constData(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev && ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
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
    // errno is saved before close, which may overwrite it, and restored so fail reports the fsync
    // error.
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
    // readAll reports no failure itself, so the device error is checked after it.
    if (file.error() != QFileDevice::NoError)
        throw UserError(QStringLiteral("Could not read \"%1\": %2.").arg(QFileInfo(path).fileName(), file.errorString()));
    return bytes;
}

void remove_quietly(const QString &path)
{
    // An empty path means nothing is owned; unlink's result is ignored.
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

QString replacement_target(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link has an empty canonical path; then the link's own absolute path is used, and
    // the link itself gets replaced.
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
    }
    return info.absoluteFilePath();
}

void write_file_atomically(const QString &path, const QByteArray &data)
{
    const QString target = replacement_target(path);
    // Cleanup runs first, so leftovers of killed saves do not pile up beside the target.
    remove_stale_temporaries(target);
    // The temporary object lives to the end of this statement: if rename_over throws, its
    // destructor removes the temporary and the target keeps its old bytes.
    write_temporary_beside(target, data).rename_over(target);
    fsync_directory_of(target);
}

} // namespace ombrine

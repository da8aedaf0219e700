#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ombrine {

// The one way stored files reach the disk: a temporary file in the target's own
// directory, written, flushed to the device, renamed over the target, and the
// directory flushed. The target is never opened for writing, so it holds either
// its old bytes or the new ones.
void write_file_atomically(const QString &path, const QByteArray &data);

// Building blocks shared with the package save, which adds a read-back and a
// backup between writing and renaming. All throw UserError on failure.

// A temporary file a save is writing. It stays locked from its creation until
// it is renamed into place or removed, so that cleaning up after a crash can
// tell it from a dead save's leftover (two windows may save at once).
class OwnedTemporary
{
public:
    OwnedTemporary() = default;
    OwnedTemporary(OwnedTemporary &&other) noexcept;
    OwnedTemporary &operator=(OwnedTemporary &&other) noexcept;
    OwnedTemporary(const OwnedTemporary &) = delete;
    OwnedTemporary &operator=(const OwnedTemporary &) = delete;
    // Removes the file unless it was renamed away.
    ~OwnedTemporary();

    const QString &path() const { return m_path; }
    void rename_over(const QString &target);

private:
    friend OwnedTemporary write_owned_file(const QString &path, const QByteArray &data);
    void release();

    QString m_path;
    int m_fd = -1;
};

// Creates a new file named "." + target name + "." + random + suffix beside the
// target, writes `data` and fsyncs it.
OwnedTemporary write_temporary_beside(const QString &target, const QByteArray &data, const QString &suffix = ".tmp");
// The same at exactly `path`, which must not exist.
OwnedTemporary write_owned_file(const QString &path, const QByteArray &data);
// Removes the temporaries of the target's naming pattern (with the ".bak"
// of a backup step) that no running save holds: what killed saves left
// behind. Returns how many went; never throws.
int remove_stale_temporaries(const QString &target);
void rename_replacing(const QString &from, const QString &to);
void fsync_directory_of(const QString &path);
QByteArray read_whole_file(const QString &path);
// Removes a leftover file; never throws.
void remove_quietly(const QString &path);

// Resolves a symbolic link so that replacing the file keeps the link in place.
QString replacement_target(const QString &path);

} // namespace ombrine

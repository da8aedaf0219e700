#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ombrine {

// The one way stored files reach the disk: a temporary file in the target's own
// directory, written, flushed to the device, renamed over the target, and the
// directory flushed. The target is never opened for writing, so it holds either
// its old bytes or the new ones. Secrets pass `owner_only`: the file is created
// readable by its owner alone and never widened.
void write_file_atomically(const QString &path, const QByteArray &data, bool owner_only = false);

// Building blocks shared with the package save, which adds a read-back and a
// backup between writing and renaming. All throw UserError on failure.

// Creates a new file named "." + target name + "." + random + suffix beside the
// target, writes `data`, fsyncs and closes it. Returns its path.
QString write_temporary_beside(
    const QString &target, const QByteArray &data, const QString &suffix = ".tmp", bool owner_only = false);
// Writes `data` into a new file at exactly `path` (which must not exist), fsynced.
void write_new_file_synced(const QString &path, const QByteArray &data, bool owner_only = false);
void rename_replacing(const QString &from, const QString &to);
void fsync_directory_of(const QString &path);
QByteArray read_whole_file(const QString &path);
// Removes a leftover file; never throws.
void remove_quietly(const QString &path);

// Resolves a symbolic link so that replacing the file keeps the link in place.
QString replacement_target(const QString &path);

} // namespace ombrine

/*
 * Finds the directory that holds the program's assets by looking for an assets/fonts folder, and
 * builds asset paths from it. packaged_build reports whether no CMake cache sits near the binary.
 */
#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ombrine {

QString application_root()
{
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath());
#ifdef OMBRINE_DATA_FROM_BINARY
        // An installed program keeps its assets in the data directory.
        const QDir installed(dir.filePath(QStringLiteral(OMBRINE_DATA_FROM_BINARY)));
        if (QFileInfo(installed.filePath(QStringLiteral("assets/fonts"))).isDir())
            return installed.absolutePath();
#endif
        // Checks the binary's directory and up to five parents, stopping early at the filesystem
        // root.
        for (int depth = 0; depth < 6; ++depth) {
            if (QFileInfo(dir.filePath(QStringLiteral("assets/fonts"))).isDir())
                return dir.absolutePath();
            if (!dir.cdUp())
                break;
        }
    }
#ifdef OMBRINE_SOURCE_ROOT_DIR
    // Reached when no directory matched or no application instance exists yet.
    return QStringLiteral(OMBRINE_SOURCE_ROOT_DIR);
#else
    return QDir::currentPath();
#endif
}

bool packaged_build()
{
    if (!QCoreApplication::instance())
        return false;
    QDir dir(QCoreApplication::applicationDirPath());
    // A CMakeCache.txt within five levels marks a build tree. Without an application instance the
    // answer is false.
    for (int depth = 0; depth < 5; ++depth) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt"))))
            return false;
        if (!dir.cdUp())
            break;
    }
    return true;
}

QString fonts_directory()
{
    return application_root() + QStringLiteral("/assets/fonts");
}

QString installed_lexicon_path()
{
    return application_root() + QStringLiteral("/assets/publishing/resources/content_safety_lexicon.json");
}

} // namespace ombrine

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
        for (int depth = 0; depth < 6; ++depth) {
            if (QFileInfo(dir.filePath(QStringLiteral("assets/fonts"))).isDir())
                return dir.absolutePath();
            if (!dir.cdUp())
                break;
        }
    }
#ifdef OMBRINE_SOURCE_ROOT_DIR
    return QStringLiteral(OMBRINE_SOURCE_ROOT_DIR);
#else
    return QDir::currentPath();
#endif
}

QString fonts_directory()
{
    return application_root() + QStringLiteral("/assets/fonts");
}

} // namespace ombrine

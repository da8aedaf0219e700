/*
 * Picks a setting file: the OMBRINE_CONFIG_DIR copy when it is a regular file there, otherwise the
 * one under root's assets folder.
 */
#include "common/deployment.h"

#include <QDir>
#include <QFileInfo>

namespace ombrine {

QString deployment_file(const QString &root, const QString &name)
{
    const QString folder = qEnvironmentVariable("OMBRINE_CONFIG_DIR");
    if (!folder.isEmpty()) {
        const QString replaced = QDir(folder).filePath(name);
        if (QFileInfo(replaced).isFile())
            return replaced;
    }
    return QDir(root).filePath(QStringLiteral("assets/") + name);
}

} // namespace ombrine

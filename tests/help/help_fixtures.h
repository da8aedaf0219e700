/*
 * Helpers shared by the help tests that build article JSON and write it into a temporary help
 * folder.
 */
#pragma once

#include "common/json.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace ombrine::test {

// Builds a valid article. extra is merged last, so its keys add fields or override the defaults.
inline Json article(const std::string &id, const std::string &title, const std::string &category = "Writing",
    const std::string &summary = "A summary.", Json extra = Json::object())
{
    Json out { { "id", id }, { "title", title }, { "category", category }, { "summary", summary } };
    out.update(extra);
    return out;
}

// Writes raw bytes, so tests can also create malformed files. The name is relative to the folder.
inline void write_help_file(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

inline void write_help_file(const QTemporaryDir &dir, const QString &name, const Json &articles)
{
    write_help_file(dir, name, encoded(articles));
}

} // namespace ombrine::test

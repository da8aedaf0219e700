#pragma once

#include <QString>
#include <QStringList>

namespace ombrine {

struct Project;

// Writes a private reading edition (.omr) of `project` to `path`, atomically:
// the cover file, when given, else the draft's own cover, else a plain cover
// with the title and author; the draft's sections, when it belongs to this
// manuscript, else the manuscript's title and author under the Classic theme.
// Throws UserError; a failure leaves `path` as it was.
void write_reading_edition(
    const QString &path, const Project &project, const QString &cover_path = {}, const QString &draft_path = {});

// `ombrine-write --check FILE.omr`: prints the publication id and
// version as JSON, or the first problem found.
int run_check_publication(const QStringList &arguments);

} // namespace ombrine

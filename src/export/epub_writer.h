#pragma once

#include "common/zip_archive.h"
#include "model/project.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ombrine {

struct EpubOptions
{
    // Title for a manuscript whose manifest has none (the file name).
    QString fallback_title;
    // Embeds the bundled families the book uses, found under this folder
    // (one subfolder per family); empty: no fonts.
    QString fonts_directory;
};

// Writes the project as an EPUB 3 ebook. The target is replaced atomically
// once the whole archive is built; on failure it keeps its old bytes. Returns
// the warnings for things left out (for example an unreadable picture).
// Throws UserError. Works on the plain record, on any thread.
QStringList write_epub(const Project &project, const QString &path, const EpubOptions &options = {});

namespace epub {

// The archive entries in order: "mimetype" first and stored, then the
// container, package document, navigation, style sheet, chapters, pictures
// and fonts.
std::vector<ZipWriteEntry> epub_entries(const Project &project, const EpubOptions &options, QStringList *warnings);

} // namespace epub

} // namespace ombrine

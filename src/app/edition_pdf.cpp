/*
 * Chooses a publishing edition of a project by name and writes its complete print layout as a PDF.
 * chosen_edition resolves the name, the layout is built from the parsed project and run to the
 * end, and edition_pdf_bytes then draws every page at the edition's trim size.
 */
#include "app/edition_pdf.h"

#include "app/app_paths.h"

#include "common/errors.h"
#include "layout/pdf_export.h"
#include "model/fonts.h"
#include "model/project.h"
#include "publishing/content_revision.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"
#include "publishing/print_layout.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace ombrine {

Json chosen_edition(const Project &project, const QString &name)
{
    const Json stored = publishing::metadata(project);
    // This edition is built fresh from the stored setup and front matter, stamped with the
    // project's current source revision.
    if (name == QLatin1String("current"))
        return publishing::new_edition(stored["setup"], stored["frontMatter"], publishing::source_revision(project));
    const Json &editions = stored["editions"];
    bool numbered = false;
    const int position = name.toInt(&numbered);
    // A number in range is taken as a position before ids are checked, so with three editions the
    // name "2" returns editions[1] even if some edition's id is "2".
    if (numbered && position >= 1 && position <= int(editions.size()))
        return editions[std::size_t(position - 1)];
    for (const Json &edition : editions)
        if (value_or(edition, "id", Json()) == Json(name.toStdString()))
            return edition;
    throw UserError(QStringLiteral("This book has no publishing edition \u201c%1\u201d. Name a stored edition by its "
                                   "id or its position (1 for the first), or use current.")
                        .arg(name));
}

QByteArray edition_pdf_bytes(const publishing::PrintLayout &layout)
{
    const publishing::PageMeasures &m = layout.measures();
    // A missing or non-string title gives the PDF an empty title.
    const Json setup = value_or(layout.edition(), "setup", Json::object());
    const Json title = value_or(setup, "title", Json(""));
    return pdf_document(title.is_string() ? qstr(title.get<std::string>()) : QString(), [&](QPdfWriter &writer) {
        // Points, so that 5.5 x 8.5 in stays a trim size of its own and is
        // not snapped to a named paper.
        const QPageSize size(
            QSizeF(m.page_width * 0.75, m.page_height * 0.75), QPageSize::Point, QString(), QPageSize::ExactMatch);
        // Zero margins, so every page is drawn edge to edge at the trim size.
        writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int page = 0; page < int(layout.pages().size()); ++page) {
            // The writer already has its first page open, so a new page is started only before the
            // second and each later one.
            if (page > 0)
                writer.newPage();
            layout.draw_page(painter, page);
        }
    });
}

void write_edition_pdf(const Project &project, const QString &name, const QString &path)
{
    // The check ignores case, so "book.PDF" passes; it runs before anything is laid out.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        throw UserError(QStringLiteral("Cannot write \"%1\": an edition is written as a .pdf file.")
                            .arg(QFileInfo(path).fileName()));
    const Json edition = chosen_edition(project, name);
    // Fonts are loaded before the layout is built, so that they are used in its measurements.
    load_fonts(fonts_directory());
    publishing::PrintLayout layout(publishing::parse(project, {}, edition), edition, true);
    auto steps = layout.build();
    // build returns a step sequence; it is run to its end so that every page exists before
    // drawing.
    while (steps.next()) { }
    write_pdf_bytes(path, edition_pdf_bytes(layout));
}

} // namespace ombrine

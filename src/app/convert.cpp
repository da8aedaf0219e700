/*
 * Implements headless conversion. read_input loads an Ombrine Document or imports a Word file, and
 * run_convert can round-trip the project through a live document. The output is then chosen by
 * flags or suffix. Reading editions (.omr) and edition PDFs go to their own writers;
 * write_document handles .omd, .docx, .pdf and .epub, building a page layout first where pages
 * matter.
 */
#include "app/convert.h"

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/docx_page_anchors.h"
#include "app/edition_pdf.h"
#include "app/publish_command.h"

#include "common/errors.h"
#include "export/docx_writer.h"
#include "export/epub_writer.h"
#include "importers/docx_import.h"
#include "layout/book_layout.h"
#include "layout/pdf_export.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QFileInfo>
#include <QTextDocument>

#include <cstdio>

namespace ombrine {
namespace {

QString suffix_of(const QString &path) { return QFileInfo(path).suffix().toLower(); }

// Whether any picture or text box stands on a page of its own choosing.
bool places_objects_on_pages(const Project &project)
{
    // Returns true on the first text box without an anchor, or on the first image without an
    // anchor whose layout is set to anything but "inline". An image with no layout member counts
    // as inline.
    for (const Json &block : project.blocks) {
        const Json *runs = member_or_null(block, "runs");
        if (!runs || !runs->is_array())
            continue;
        for (const Json &run : *runs) {
            const Json *box = member_or_null(run, "textBox");
            const Json *image = member_or_null(run, "image");
            if (box && box->is_object() && !box->contains("anchor"))
                return true;
            if (image && image->is_object() && !image->contains("anchor") && image->contains("layout")
                && value_or(*image, "layout", "inline") != Json("inline"))
                return true;
        }
    }
    return false;
}

// Drawn by the same page renderer as the editor, print preview and printing.
void write_pdf_file(const QString &path, const Project &project)
{
    load_fonts(fonts_directory());
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    BookLayout layout(&document, project);
    write_pdf(layout, path);
}

// Populates a live document and captures it back, so the mapping can be
// checked end to end from the command line.
Project through_document(const Project &project)
{
    load_fonts(fonts_directory());
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    // capture gets the original project as its base and the same manuscript hooks used by
    // populate, so both directions map the same way.
    return capture(document, project, options);
}

} // namespace

void write_document(const QString &path, const Project &project, const QString &source, bool embed_fonts)
{
    const QString suffix = suffix_of(path);
    if (suffix == QLatin1String("omd")) {
        // Native documents go straight to safe_save, with no fonts or layout.
        safe_save(path, project);
        return;
    }
    if (suffix == QLatin1String("docx")) {
        if (!places_objects_on_pages(project)) {
            // Without page-placed objects, the DOCX is written directly from the project, skipping
            // fonts and layout.
            write_docx(project, path);
            return;
        }
        // Objects placed on a page need the layout to find their page's paragraph.
        load_fonts(fonts_directory());
        QTextDocument document;
        populate(document, project, manuscript_hooks());
        BookLayout layout(&document, project);
        write_docx(project, path, page_anchors(layout));
        return;
    }
    if (suffix == QLatin1String("pdf")) {
        write_pdf_file(path, project);
        return;
    }
    if (suffix == QLatin1String("epub")) {
        EpubOptions options;
        // For a source "drafts/My Book.docx", the fallback title is "My Book", since
        // completeBaseName keeps everything before the last dot.
        options.fallback_title = QFileInfo(source).completeBaseName();
        if (embed_fonts)
            options.fonts_directory = fonts_directory();
        // EPUB problems that do not stop the write come back as warnings and go to stderr; the
        // write itself still succeeds.
        for (const QString &warning : write_epub(project, path, options))
            std::fprintf(stderr, "%s\n", qPrintable(warning));
        return;
    }
    throw UserError(QStringLiteral("Cannot write \"%1\": choose an .omd, .docx, .pdf or .epub file.")
                        .arg(QFileInfo(path).fileName()));
}

Project read_input(const QString &path)
{
    const QString suffix = suffix_of(path);
    if (suffix == QLatin1String("omd") || suffix == QLatin1String("tomex"))
        return load(path);
    // Word files are recognised by is_docx rather than by the suffix test above, and only the
    // imported project is kept.
    if (is_docx(path))
        return import_docx(path).project;
    throw UserError(QStringLiteral("Cannot read \"%1\": only Ombrine Documents (.omd, .tomex) and Word documents "
                                   "(.docx) can be read.")
                        .arg(QFileInfo(path).fileName()));
}

int run_convert(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--convert"), arguments, 2, 2,
        { "--via-document", "--epub-embed-fonts" }, { "--edition", "--cover", "--draft" });
    if (!parsed)
        return 2;
    const QStringList &paths = parsed->positional;
    const bool via_document = parsed->has(QStringLiteral("--via-document"));
    try {
        // --via-document replaces the read project with its round trip through a live document
        // before any writing happens.
        Project project = read_input(paths[0]);
        if (via_document)
            project = through_document(project);
        // An output suffix of ".omr" selects the reading edition. Otherwise --edition, if given,
        // selects the edition PDF, and failing that the suffix decides in write_document. So
        // "--edition X out.omr" writes the reading edition and ignores --edition.
        const bool reading_edition = suffix_of(paths[1]) == QLatin1String("omr");
        // --cover or --draft with any other output throws before anything is written.
        if ((parsed->has(QStringLiteral("--cover")) || parsed->has(QStringLiteral("--draft"))) && !reading_edition)
            throw UserError("--cover and --draft apply only to a reading edition (.omr).");
        if (reading_edition)
            write_reading_edition(
                paths[1], project, parsed->value(QStringLiteral("--cover")), parsed->value(QStringLiteral("--draft")));
        else if (parsed->has(QStringLiteral("--edition")))
            write_edition_pdf(project, parsed->value(QStringLiteral("--edition")), paths[1]);
        else
            write_document(paths[1], project, paths[0], parsed->has(QStringLiteral("--epub-embed-fonts")));
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine

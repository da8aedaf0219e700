/*
 * Runs the headless comparison. It checks that the output is an HTML path and that both inputs are
 * Ombrine Documents, compares the older document with the newer one, and renders the result with
 * fixed light colours. It then writes the inline page atomically and prints the summary lines.
 * Usage errors from argument parsing return 2; any thrown failure prints its message and returns
 * 1.
 */
#include "app/compare_command.h"

#include "app/command_line.h"
#include "history/comparison.h"
#include "model/package.h"

#include "common/atomic_file.h"
#include "common/errors.h"

#include <QFileInfo>

#include <cstdio>

namespace ombrine {

namespace {

// The light page: the standard light palette's link, text and base colours.
const QColor LIGHT_ACCENT(0x00, 0x00, 0xff);
const QColor LIGHT_TEXT(0x00, 0x00, 0x00);
const QColor LIGHT_BASE(0xff, 0xff, 0xff);

Project read_document(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix test ignores case: "Book.OMD" passes, while "book.docx" throws before anything is
    // loaded.
    if (suffix != QLatin1String("omd") && suffix != QLatin1String("tomex"))
        throw UserError(QStringLiteral("Cannot compare \"%1\": only Ombrine Documents (.omd, .tomex) can be compared.")
                            .arg(QFileInfo(path).fileName()));
    return load(path);
}

} // namespace

int run_compare(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--compare"), arguments, 3, 3);
    if (!parsed)
        return 2;
    const QStringList &paths = parsed->positional;
    try {
        const QString suffix = QFileInfo(paths[2]).suffix().toLower();
        // A slip in the order of the arguments must never overwrite a document.
        if (suffix != QLatin1String("html") && suffix != QLatin1String("htm"))
            throw UserError(QStringLiteral("Cannot write \"%1\": choose an .html file for the comparison.")
                                .arg(QFileInfo(paths[2]).fileName()));
        // paths[0] is the older document and paths[1] the newer one. A throw from either load or
        // from compare happens before anything is written, because writing comes last.
        const history::Comparison result = history::compare(read_document(paths[0]), read_document(paths[1]));
        const history::RenderedComparison pages = history::render(result, LIGHT_ACCENT, LIGHT_TEXT, LIGHT_BASE);
        write_file_atomically(paths[2], pages.inline_page.toUtf8());
        for (const QString &line : history::summary(result))
            std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine

/*
 * Prints writing statistics for one input file to standard output. The input is read into a
 * Project, loaded into a QTextDocument and laid out with BookLayout only to learn the page count.
 * One paragraph record is then taken per block and turned into the summary and frequency lines.
 * Exit status is 2 when parse_arguments rejects the arguments, 1 when reading or layout throws
 * (the message goes to stderr), and 0 otherwise.
 */
#include "app/statistics_command.h"

#include "analysis/manuscript_statistics.h"
#include "app/author_reports.h"
#include "app/command_line.h"
#include "app/convert.h"
#include "editor/analysis_overlays.h"
#include "layout/book_layout.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/project.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>

namespace ombrine {

int run_statistics(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--statistics"), arguments, 1, 1, {});
    if (!parsed)
        return 2;
    QTextDocument document;
    int pages = 0;
    // Reading, populating and layout share one try, so any std::exception from them ends the
    // command with status 1 before anything is printed.
    try {
        const Project project = read_input(parsed->positional.first());
        populate(document, project, manuscript_hooks());
        BookLayout layout(&document, project);
        layout.refresh();
        // The page count is read before close() and kept in pages, which outlives the layout
        // object.
        pages = layout.pages();
        layout.close();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::vector<analysis::ParagraphRecord> records;
    // Every block becomes a record in document order, including empty paragraphs.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        records.push_back(paragraph_data(block));
    const analysis::Statistics statistics = analysis::statistics(records);
    QStringList lines = statistics_summary(statistics, pages);
    lines.append(QString());
    lines += frequency_lines(statistics);
    // The lines are joined with newlines plus one trailing newline and written as raw UTF-8 bytes,
    // so the dash in the frequency lines passes through unchanged.
    const QByteArray out = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace ombrine

/*
 * Exports generated books to PDF and checks the result with the poppler command-line tools. The
 * checks cover pagination (no lone split line, no heading at a page foot), that each word is drawn
 * on exactly one page and in order, that text extracts with real spaces from embedded fonts, the
 * in-place repair of ToUnicode maps, and that a failed write keeps an existing file. Books come
 * from seeded mt19937 engines, so page breaks repeat on every run. Each word carries a tag naming
 * its paragraph or table cell, so extracted text traces back to its source. export_book runs the
 * whole path, and tests skip when a tool gives no output.
 */
#include "layout_fixtures.h"
#include "pdf_tools.h"

#include "layout/book_layout.h"
#include "layout/pdf_export.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace ombrine;

namespace {

// A plain 12-point EB Garamond run with every style flag off, in the run shape used by the blocks
// below.
Json text_run(const std::string &text)
{
    return { { "text", text }, { "bold", false }, { "italic", false }, { "underline", false },
        { "font", "EB Garamond" }, { "size", 12 } };
}

// A book whose every word names its paragraph ("p12", "p12aa"…), so that the
// extracted text tells which paragraph each printed line belongs to.
Project tagged_book(bool widow_control, int paragraphs = 160)
{
    Project project = test::page_project(8640, 12960, true); // 6 × 9 in
    project.settings["widowOrphanControl"] = widow_control;
    project.settings["header"] = { "", "", "" };
    project.settings["footer"] = { "", "", "" };
    // The fixed seed 7 makes paragraph lengths, and so the page breaks, identical on every run.
    std::mt19937 random(7);
    for (int p = 0; p < paragraphs; ++p) {
        std::string text;
        // Paragraphs have 15 to 124 words, so some fit in a few lines and others span pages.
        const int words = 15 + int(random() % 110);
        for (int w = 0; w < words; ++w)
            text += (w ? " p" : "p") + std::to_string(p) + std::string(random() % 6, 'a');
        // Ids share a prefix and end with the index padded to twelve digits, so each is distinct.
        // firstLine 360 twips is a quarter-inch indent, and every fifth paragraph gets 120 twips
        // after it.
        project.blocks.push_back(
            { { "id", "00000000-0000-4000-8000-" + QString::number(p).rightJustified(12, '0').toStdString() },
                { "type", "paragraph" }, { "paragraph", { { "firstLine", 360 }, { "after", p % 5 == 0 ? 120 : 0 } } },
                { "runs", Json::array({ text_run(text) }) } });
    }
    return project;
}

// One extracted line: its top as pdftotext reports it, and the paragraph index read from its first
// word.
struct PrintedLine
{
    double y;
    int paragraph;
};

// Lines of every page as (y, paragraph) from pdftotext's word boxes.
std::vector<std::vector<PrintedLine>> printed_lines(const QString &pdf)
{
    const QString html = QString::fromUtf8(
        test::run_tool(QStringLiteral("pdftotext"), { QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-") }));
    std::vector<std::vector<PrintedLine>> pages;
    // Captures yMin of each <line> and the digits after "p" in its first <word>, so "p12aa" gives
    // 12; lines whose first word is not a p-tag do not match.
    static const QRegularExpression line_pattern(
        QStringLiteral(R"re(<line xMin="[^"]*" yMin="([^"]*)"[^>]*>\s*<word[^>]*>p(\d+))re"));
    // Splitting on "<page " leaves the text before the first page as the first piece, which mid(1)
    // drops. Empty tool output yields no pages.
    for (const QString &page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        std::vector<PrintedLine> lines;
        for (auto it = line_pattern.globalMatch(page); it.hasNext();) {
            const auto match = it.next();
            lines.push_back({ match.captured(1).toDouble(), match.captured(2).toInt() });
        }
        // Sorting by y makes back() the lowest line on the page and front() the highest, whatever
        // order pdftotext emits them in.
        std::sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.y < b.y; });
        pages.push_back(lines);
    }
    return pages;
}

// Page ends with one line of a paragraph that goes on, or begins with one
// line carried over from the page before.
int widows_and_orphans(const std::vector<std::vector<PrintedLine>> &pages)
{
    int found = 0;
    const auto count = [](const std::vector<PrintedLine> &lines, int paragraph) {
        return std::count_if(lines.begin(), lines.end(), [&](const auto &l) { return l.paragraph == paragraph; });
    };
    // For each adjacent pair of pages, the last paragraph on page p counts if it continues onto
    // p+1 with only one line on p. The first paragraph on p+1 counts if it began on p and has only
    // one line on p+1. A paragraph with one line on each side counts twice.
    for (size_t p = 0; p + 1 < pages.size(); ++p) {
        // Pages with no tagged line are skipped, since back() and front() need an element.
        if (pages[p].empty() || pages[p + 1].empty())
            continue;
        const int last = pages[p].back().paragraph;
        if (count(pages[p + 1], last) > 0 && count(pages[p], last) == 1)
            ++found;
        const int first = pages[p + 1].front().paragraph;
        if (count(pages[p], first) > 0 && count(pages[p + 1], first) == 1)
            ++found;
    }
    return found;
}

QString export_book(const QTemporaryDir &dir, const Project &project, const QString &name)
{
    // Registers the bundled fonts before the document is built from the project.
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    BookLayout layout(&document, project);
    const QString path = dir.filePath(name);
    write_pdf(layout, path);
    return path;
}

TEST(PdfExport, NoPageEndsOrBeginsWithALoneLineOfASplitParagraph)
{
    QTemporaryDir dir;
    // "on" has widow and orphan control set and "off" has it cleared. Both use seed 7, so the two
    // books hold the same text.
    const auto on = printed_lines(export_book(dir, tagged_book(true), QStringLiteral("on.pdf")));
    // An empty page list means pdftotext produced nothing, which is treated here as the tool being
    // absent.
    if (on.empty())
        GTEST_SKIP() << "pdftotext is not available";
    // More than 20 pages gives enough page breaks for a zero count to mean something.
    ASSERT_GT(on.size(), 20u);
    EXPECT_EQ(widows_and_orphans(on), 0);
    // The same check does find them when the protection is off.
    const auto off = printed_lines(export_book(dir, tagged_book(false), QStringLiteral("off.pdf")));
    // The unprotected book must show at least one case, so the zero above comes from the layout
    // and not from a detector that never fires.
    EXPECT_GT(widows_and_orphans(off), 0);
}

// Every word of a book where headings ("h12" paragraphs, one line each) come
// every few paragraphs, so that some fall near a page's foot.
Project book_with_headings()
{
    Project project = tagged_book(true, 120);
    // Blocks 3, 10, 17 and so on become headings. tagged_book makes one block per paragraph, so
    // the block index equals the tag number.
    for (size_t p = 3; p < project.blocks.size(); p += 7) {
        Json &block = project.blocks[p];
        block["paragraph"] = { { "style", "Heading 2" }, { "styleId", "heading2" }, { "before", 240 }, { "after", 120 } };
        const std::string tag = 'p' + std::to_string(p);
        // Two short words keep each heading to one line.
        block["runs"] = Json::array({ text_run(tag + ' ' + tag) });
    }
    return project;
}

TEST(PdfExport, NoHeadingIsTheLastLineOfAPage)
{
    QTemporaryDir dir;
    const Project project = book_with_headings();
    const auto pages = printed_lines(export_book(dir, project, QStringLiteral("headings.pdf")));
    if (pages.empty())
        GTEST_SKIP() << "pdftotext is not available";
    int stranded = 0;
    // The last page is not checked, since no page follows it.
    for (size_t page = 0; page + 1 < pages.size(); ++page) {
        ASSERT_FALSE(pages[page].empty());
        const int last = pages[page].back().paragraph;
        // Every tag that is 3 mod 7 belongs to a heading, so a page whose lowest line has such a
        // tag ends with a heading.
        if (last % 7 == 3)
            ++stranded;
    }
    EXPECT_EQ(stranded, 0);
}

// Unique words "p3w17" per paragraph and "t2r1c0" per table cell, in document order.
struct WordsBook
{
    Project project;
    QStringList words;
};

WordsBook book_with_tables_and_pictures()
{
    WordsBook book { test::page_project(8640, 12960, true), {} };
    // A 40 × 160 solid image, PNG-encoded in memory and stored in project.extra under the key its
    // image runs refer to by id.
    QImage picture(40, 160, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    book.project.extra["images/00000000-0000-4000-8000-00000000aaaa"] = png;
    std::mt19937 random(11);
    int serial = 0;
    // Each call advances serial, so every block gets a distinct id in order of creation.
    const auto id = [&] { return "00000000-0000-4000-8000-" + QString::number(++serial).rightJustified(12, '0').toStdString(); };
    for (int p = 0; p < 90; ++p) {
        std::string text;
        const int words = 10 + int(random() % 90);
        for (int w = 0; w < words; ++w) {
            // "p3w17" names the paragraph and word index. Every word is also appended to
            // book.words in the order it is written.
            const std::string word = QStringLiteral("p%1w%2").arg(p).arg(w).toStdString();
            text += (w ? " " : "") + word;
            book.words << QString::fromStdString(word);
        }
        Json runs = Json::array({ text_run(text) });
        if (p % 9 == 4) // a picture line, 1.7 inches tall
            runs.push_back({ { "image", { { "id", "00000000-0000-4000-8000-00000000aaaa" }, { "width", 360 }, { "height", 2448 } } } });
        book.project.blocks.push_back({ { "id", id() }, { "type", "paragraph" }, { "paragraph", { { "firstLine", 360 } } },
            { "runs", std::move(runs) } });
        // After paragraphs 5, 11, 17 and so on comes a two-column table of 2 to 6 rows, then an
        // empty paragraph.
        if (p % 6 == 5) {
            const std::string table = id();
            const int rows = 2 + int(random() % 5);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < 2; ++c) {
                    const std::string word = QStringLiteral("t%1r%2c%3").arg(p).arg(r).arg(c).toStdString();
                    book.words << QString::fromStdString(word);
                    // The first cell's id is the table's id, and only that cell carries tableSpec
                    // with the row and column counts; every cell names the table through tableId.
                    Json cell { { "id", r == 0 && c == 0 ? table : id() }, { "type", "paragraph" },
                        { "paragraph", Json::object() }, { "runs", Json::array({ text_run(word) }) },
                        { "tableCell", { { "tableId", table }, { "row", r }, { "column", c } } } };
                    if (r == 0 && c == 0)
                        cell["tableSpec"] = { { "rows", rows }, { "columns", 2 }, { "cells", Json::array() } };
                    book.project.blocks.push_back(std::move(cell));
                }
            }
            book.project.blocks.push_back({ { "id", id() }, { "type", "paragraph" }, { "paragraph", Json::object() },
                { "runs", Json::array() } });
        }
    }
    return book;
}

// Regression (issue 15): lines at a page edge were also drawn, clipped, on the
// neighbouring page, and copying text from the PDF repeated them.
TEST(PdfExport, EachPagesTextHoldsOnlyItsOwnLines)
{
    QTemporaryDir dir;
    const WordsBook book = book_with_tables_and_pictures();
    const QString path = export_book(dir, book.project, QStringLiteral("edges.pdf"));
    // pdfinfo reports the page count. When it prints no "Pages:" line, the tools are taken as
    // absent and the test skips.
    const QString info = QString::fromUtf8(test::run_tool(QStringLiteral("pdfinfo"), { path }));
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    if (!pages.hasMatch())
        GTEST_SKIP() << "poppler tools are not available";
    // More than 8 pages means tables, pictures and paragraphs fall across page edges.
    ASSERT_GT(pages.captured(1).toInt(), 8);
    QStringList printed;
    // Word boundaries keep p3w1 from matching inside p3w17.
    static const QRegularExpression word(QStringLiteral("\\b(p\\d+w\\d+|t\\d+r\\d+c\\d+)\\b"));
    // Each page is extracted alone, so a line drawn on two pages is counted twice.
    for (int page = 1; page <= pages.captured(1).toInt(); ++page) {
        const QString text = test::pdf_text(path, page, page);
        for (auto it = word.globalMatch(text); it.hasNext();)
            printed << it.next().captured(1);
    }
    // Equal totals rule out both lost and repeated words.
    EXPECT_EQ(printed.size(), book.words.size());
    std::map<QString, int> seen;
    for (const QString &w : printed)
        ++seen[w];
    for (const auto &[w, count] : seen)
        EXPECT_EQ(count, 1) << w.toStdString();
    // In order: the words of each line follow one another, page after page.
    QStringList deduplicated;
    // Dropping repeats first lets this check report ordering alone, apart from the count checks
    // above.
    for (const QString &w : printed)
        if (!deduplicated.contains(w))
            deduplicated << w;
    EXPECT_EQ(deduplicated, book.words);
}

TEST(PdfExport, TextExtractsAsWrittenWithRealSpacesAndEmbeddedFonts)
{
    QTemporaryDir dir;
    Project project = test::page_project();
    // The sentence holds ff, fi, ffi, ffl and fl, letter groups fonts commonly draw as single
    // ligature glyphs. It must still extract as written, spaces included.
    project.blocks.push_back(
        { { "id", "00000000-0000-4000-8000-000000000001" }, { "type", "paragraph" }, { "paragraph", Json::object() },
            { "runs", Json::array({ text_run("The office affluent flower fizzled.") }) } });
    const QString path = export_book(dir, project, QStringLiteral("words.pdf"));
    const QString text = test::pdf_text(path);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    EXPECT_TRUE(text.contains(QStringLiteral("The office affluent flower fizzled."))) << text.toStdString();

    const QByteArray pdf = read_whole_file(path);
    // Only the first bfrange section is inspected. It must map some glyph to U+0020 space and none
    // to U+0009 tab.
    const qsizetype map = pdf.indexOf("beginbfrange");
    ASSERT_GE(map, 0);
    const QByteArray ranges = pdf.mid(map, pdf.indexOf("endbfrange", map) - map);
    EXPECT_TRUE(ranges.contains("<0020>"));
    EXPECT_FALSE(ranges.contains("<0009>"));

    // pdffonts prints two header lines and then one row per font.
    const QStringList fonts = QString::fromUtf8(test::run_tool(QStringLiteral("pdffonts"), { path }))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &row : fonts) {
        const QStringList columns = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 6);
        // The embedded column is read fifth from the end because font names and types can contain
        // spaces, while the last two columns are the object number and generation.
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << row.toStdString();
    }
}

TEST(PdfExport, TextMapRepairTouchesOnlyTargetsAndKeepsTheLength)
{
    // A synthetic CMap stream with bfchar pairs and bfrange entries of three kinds (arrays, single
    // targets and a counting range), several of which target <0009>.
    QByteArray pdf = "15 0 obj\n<< /Length 300 >>\nstream\n/CIDInit /ProcSet findresource begin\n"
                     "2 beginbfchar\n<0009> <0009>\n<0004> <0041>\nendbfchar\n"
                     "4 beginbfrange\n<0003> <0006> [<0063> <0009> <0061> <0009>]\n<0007> <0007> <0009>\n"
                     "<0008> <0009> <0009>\n<0009> <000A> [<0075> <006E>]\nendbfrange\nendcmap\nendstream\n";
    const qsizetype size = pdf.size();
    // Each rewritten <0009> target becomes <0020>, the same four hex digits, so the byte count is
    // unchanged and the stream's /Length and the file's offsets stay valid.
    repair_text_maps(pdf);
    EXPECT_EQ(pdf.size(), size);
    // Only the target of the first pair changes; its source <0009> stays.
    EXPECT_TRUE(pdf.contains("<0009> <0020>\n<0004> <0041>"));
    EXPECT_TRUE(pdf.contains("[<0063> <0020> <0061> <0020>]"));
    EXPECT_TRUE(pdf.contains("<0007> <0007> <0020>"));
    EXPECT_TRUE(pdf.contains("<0008> <0009> <0009>")); // a counting range is left alone
    // Here <0009> is a source code, so it stays.
    EXPECT_TRUE(pdf.contains("<0009> <000A> [<0075> <006E>]"));
}

TEST(PdfExport, ExistingFileIsKeptWhenTheOutputFails)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.pdf"));
    write_file_atomically(target, "old bytes");
    // 624 × 864 px is the letter body, 816 × 1056 less 96 px margins on each side. The document is
    // left empty, since the test only needs a write that fails.
    auto document = test::body_document(624, 864);
    BookLayout layout(document.get(), test::page_project());
    // Writing into a directory that does not exist must raise UserError.
    EXPECT_THROW(write_pdf(layout, dir.filePath(QStringLiteral("missing/dir/out.pdf"))), UserError);
    EXPECT_EQ(read_whole_file(target), QByteArray("old bytes"));
    // Hidden files are listed too, and the directory must hold only kept.pdf, so nothing from the
    // failed write is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("kept.pdf") });
}

} // namespace

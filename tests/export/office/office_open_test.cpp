// Opens what the exporter writes in an independent word processor (LibreOffice,
// headless) and compares what it reads with what we meant: paragraph texts in
// order, headings, page size, page numbers and pictures. Each office run gets
// its own profile directory and a time limit; all documents of one format go
// through a single run because the office suite starts slowly.

#include "export/docx_fixtures.h"

#include "common/atomic_file.h"
#include "common/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Three minutes for each office conversion run, since one run converts both documents and the
// suite starts slowly.
constexpr int OFFICE_TIME_LIMIT_MS = 180000;

// Outcome of one external program. finished stays false when the program did not start within 10
// seconds or ran past its limit, exit_code stays -1 if it never started, and output holds stdout
// and stderr merged.
struct ToolResult
{
    bool finished = false;
    int exit_code = -1;
    QByteArray output;
};

// Starts the program and waits up to time_limit_ms. A run that overruns is killed and given 5 more
// seconds to exit, so no stray process outlives the test. Output is read even after a kill, so a
// failure message still shows what the program printed before it stopped.
ToolResult run_tool(const QString &program, const QStringList &arguments, int time_limit_ms = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(time_limit_ms);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.output = process.readAll();
    result.exit_code = process.exitCode();
    return result;
}

// Every process converts once; the checks share one test so that ctest, which
// runs each test in its own process, starts the office suite only three times.
class OfficeReader : public ::testing::Test
{
public:
    // Shared by every test of the fixture: the directory holding the written documents, the office
    // profile and every converted file. It is released in TearDownTestSuite.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    // First setup error. While it is not empty, every test fails with it in SetUp instead of
    // reading files that were never made.
    static inline QString s_failure;

    static QString path(const QString &name) { return s_dir->filePath(name); }

    // Writes the book and a one-paragraph landscape document. It then runs the office suite three
    // times, once per output format (UTF-8 text, odt, pdf), and each run converts both documents
    // into s_dir. The first failing run stops the setup and leaves its output in s_failure.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) {
            s_failure = QStringLiteral("soffice is missing; run tools/install-deps.sh --tests");
            return;
        }
        Project landscape = new_project("document");
        landscape.settings["orientation"] = "landscape";
        landscape.blocks.push_back(text_block("Wide page."));
        write_docx(book_project(), path("book.docx"));
        write_docx(landscape, path("landscape.docx"));

        // The profile is passed as a file URL inside the temporary directory, so each suite run
        // gets a profile of its own.
        const QString profile = QUrl::fromLocalFile(s_dir->filePath("office-profile")).toString();
        // Each output file takes its input's base name, so book.txt, book.odt and book.pdf appear
        // beside the landscape ones in s_dir.
        for (const QString &format :
            { QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("odt"), QStringLiteral("pdf") }) {
            const ToolResult result = run_tool(office,
                { "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", format, "--outdir",
                    s_dir->path(), path("book.docx"), path("landscape.docx") },
                OFFICE_TIME_LIMIT_MS);
            if (!result.finished || result.exit_code != 0) {
                s_failure = "soffice --convert-to " + format + " failed: " + QString::fromUtf8(result.output);
                return;
            }
        }
    }

    static void TearDownTestSuite() { s_dir.reset(); }

    // Runs before each test body, so a failed setup is reported in every test rather than passing
    // unnoticed.
    void SetUp() override
    {
        if (!s_failure.isEmpty())
            FAIL() << s_failure.toStdString();
    }

    // Reads one member of a zip-based document written by the office suite, such as content.xml of
    // an odt. It returns an empty array when no entry has that name.
    static QByteArray odt_entry(const QString &name, const std::string &entry)
    {
        const ZipReader reader = ZipReader::from_file(path(name), "office document");
        for (const ZipEntryInfo &info : reader.entries()) {
            if (info.name == entry)
                return reader.read(info);
        }
        return {};
    }

    // Extracts the text of one page of book.pdf with pdftotext. -layout keeps the footer number
    // alone on its line, and "-" sends the text to stdout, which run_tool captures.
    static QString pdf_text(int page)
    {
        return QString::fromUtf8(run_tool(
            "pdftotext", { "-f", QString::number(page), "-l", QString::number(page), "-layout", path("book.pdf"), "-" })
                                     .output);
    }
};

// Reads the text export and drops the byte order mark and blank lines. It trims each line, then
// compares the result with the exact sequence the book fixture should give, including list
// numbering, table contents and the scene break.
void paragraph_texts_come_back_in_order()
{
    QString text = QString::fromUtf8(read_whole_file(OfficeReader::path("book.txt")));
    // 0xFEFF is the byte order mark a UTF-8 text export may start with; left in, the first line
    // would differ from "Chapter One".
    text.remove(QChar(0xFEFF));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    const QStringList expected {
        "Chapter One",
        "It was the first night of the storm. The lamp turned slowly above the harbour, and the keeper counted the "
        "seconds between each sweep of light across the water, as his father had taught him long before the war.",
        "Before the picture  after the picture.",
        "The keeper climbed the stairs every evening.",
        "Lists",
        "1. Oil for the lamp",
        "a. Wicks",
        "i. Spare wicks",
        "2. Matches",
        "A box stands beside this paragraph.",
        "The Log",
        "Night and weather",
        "Oil",
        "Monday",
        "Storm",
        "Two pints",
        "After the table the night went on.",
        "* * *",
        "Morning came grey.",
        "Chapter Two",
        "The supply boat was late.",
    };
    EXPECT_EQ(lines, expected);
}

// Parses content.xml from the odt and collects each text:h element's outline level and text. It
// then checks four things: the drop capital spans three lines, the text box keeps its note, there
// is exactly one table, and one cell spans two columns.
void headings_and_drop_capital_survive()
{
    pugi::xml_document content;
    const QByteArray bytes = OfficeReader::odt_entry("book.odt", "content.xml");
    ASSERT_TRUE(content.load_buffer(bytes.constData(), std::size_t(bytes.size())));
    std::vector<std::pair<std::string, std::string>> headings;
    for (const auto &found : content.select_nodes("//text:h")) {
        std::string text;
        // A heading's text may be split across spans, so all its descendant text nodes are joined.
        for (const auto &piece : found.node().select_nodes(".//text()"))
            text += piece.node().value();
        headings.push_back({ found.node().attribute("text:outline-level").value(), text });
    }
    EXPECT_EQ(headings,
        (std::vector<std::pair<std::string, std::string>> {
            { "1", "Chapter One" }, { "2", "Lists" }, { "2", "The Log" }, { "1", "Chapter Two" } }));
    EXPECT_EQ(std::string(content.select_node("//style:drop-cap/@style:lines").attribute().value()), "3");
    EXPECT_TRUE(content.select_node("//draw:text-box//text()[contains(., 'Boxed note')]"));
    EXPECT_EQ(content.select_nodes("//table:table").size(), 1u);
    EXPECT_EQ(
        std::string(content.select_node("//table:table-cell/@table:number-columns-spanned").attribute().value()), "2");
}

// Follows the Standard master page to its page layout in styles.xml and reads width and height:
// 8.5in x 11in upright, the reverse for landscape. The PDF check confirms 792 x 612 points, which
// is 11 by 8.5 inches at 72 points per inch.
void page_size_and_orientation()
{
    const auto page_size = [](const QString &name) {
        pugi::xml_document styles;
        const QByteArray bytes = OfficeReader::odt_entry(name, "styles.xml");
        styles.load_buffer(bytes.constData(), std::size_t(bytes.size()));
        const std::string layout_name
            = styles.select_node("//style:master-page[@style:name='Standard']/@style:page-layout-name")
                  .attribute()
                  .value();
        const pugi::xml_node layout
            = styles
                  .select_node(
                      ("//style:page-layout[@style:name='" + layout_name + "']/style:page-layout-properties").c_str())
                  .node();
        return std::string(layout.attribute("fo:page-width").value()) + " x "
            + layout.attribute("fo:page-height").value();
    };
    EXPECT_EQ(page_size("book.odt"), "8.5in x 11in");
    EXPECT_EQ(page_size("landscape.odt"), "11in x 8.5in");
    EXPECT_TRUE(run_tool("pdfinfo", { OfficeReader::path("landscape.pdf") }).output.contains("792 x 612 pts"));
}

// The book PDF must have exactly two Letter pages (612 x 792 pts). Each page must show the book
// title and the author name and carry a single number alone on a line. The pictures are counted
// separately on page 1.
void pages_carry_running_heads_numbers_and_pictures()
{
    const QString info = QString::fromUtf8(run_tool("pdfinfo", { OfficeReader::path("book.pdf") }).output);
    // The trailing \n stops a count such as 20 from matching "Pages: 2".
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("612 x 792 pts")) << info.toStdString();
    const QRegularExpression alone_on_line(QStringLiteral("^\\s*(\\d+)\\s*$"), QRegularExpression::MultilineOption);
    for (int page = 1; page <= 2; ++page) {
        const QString text = OfficeReader::pdf_text(page);
        EXPECT_TRUE(text.contains(QString::fromUtf8(BOOK_TITLE))) << "page " << page;
        EXPECT_TRUE(text.contains("Mara Quill")) << "page " << page;
        QStringList numbers;
        // Collects every line made only of digits; exactly one is expected per page, so page 1
        // must yield just "3" and page 2 just "4".
        for (auto match = alone_on_line.globalMatch(text); match.hasNext();)
            numbers << match.next().captured(1);
        // The footer numbers pages from pageStart (3).
        EXPECT_EQ(numbers, QStringList { QString::number(page + 2) }) << text.toStdString();
    }
    EXPECT_TRUE(OfficeReader::pdf_text(1).contains("Boxed note"));
    const QString images = QString::fromUtf8(run_tool("pdfimages", { "-list", OfficeReader::path("book.pdf") }).output);
    // pdfimages -list prints one row per image, starting with its page and number and then its
    // type. The pattern counts rows on page 1 whose type is image, so exactly two pictures must be
    // on the first page.
    EXPECT_EQ(images.count(QRegularExpression("^\\s+1\\s+\\d+\\s+image", QRegularExpression::MultilineOption)), 2)
        << images.toStdString();
}

// The four checks run as sections of one test so the single suite setup serves them all;
// SCOPED_TRACE labels each failure with its section.
TEST_F(OfficeReader, BookOpensWithItsTextStructurePagesAndPictures)
{
    {
        SCOPED_TRACE("ParagraphTextsComeBackInOrder");
        paragraph_texts_come_back_in_order();
    }
    {
        SCOPED_TRACE("HeadingsAndDropCapitalSurvive");
        headings_and_drop_capital_survive();
    }
    {
        SCOPED_TRACE("PageSizeAndOrientation");
        page_size_and_orientation();
    }
    {
        SCOPED_TRACE("PagesCarryRunningHeadsNumbersAndPictures");
        pages_carry_running_heads_numbers_and_pictures();
    }
}

// Writes each non-media part of the book's docx to its own numbered file and runs xmllint --noout
// on it. A parse error fails with the part name and xmllint's output, and the final count pins the
// number of XML parts at 9.
TEST(XmlParts, EveryPartIsWellFormedForAnIndependentParser)
{
    const QString lint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(lint.isEmpty()) << "xmllint is missing; run tools/install-deps.sh --tests";
    QTemporaryDir dir;
    int checked = 0;
    for (const ZipWriteEntry &entry : docx::docx_parts(book_project())) {
        // Media entries hold picture bytes, not XML, so they are skipped and not counted.
        if (entry.name.find("media/") != std::string::npos)
            continue;
        const QString file = dir.filePath(QString::number(checked++) + ".xml");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(entry.data);
        out.close();
        const ToolResult result = run_tool(lint, { "--noout", file });
        EXPECT_TRUE(result.finished && result.exit_code == 0) << entry.name << ": " << result.output.toStdString();
    }
    EXPECT_EQ(checked, 9);
}

} // namespace

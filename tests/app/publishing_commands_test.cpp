// --preflight and --convert --edition, run as the writer runs them.

#include "../layout/pdf_tools.h"
#include "../publishing/manuscripts.h"
#include "program_run.h"

#include "common/atomic_file.h"
#include "model/package.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace ombrine {
namespace {

using test::run_program;

// Serializes `project` with package_bytes and writes it as `name` inside `dir`, returning the full
// path for use as a command-line argument. Saving twice under the same name replaces the earlier
// book, which lets a test change the project and save again.
QString saved(const QTemporaryDir &dir, const Project &project, const char *name = "book.omd")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    write_file_atomically(path, package_bytes(project));
    return path;
}

// Builds a manuscript whose order the tests depend on: a dedication, a prologue, two chapters of
// 40 long identical paragraphs each, and an about-the-author section. From this the preflight test
// expects the sections Dedication, Prologue, Chapter, Chapter, AboutTheAuthor. The convert test
// expects the prologue alone on page 1 and Chapter 1 opening page 2.
Project novel()
{
    std::vector<std::string> lines { "Dedication", "For the keepers.", "# Prologue", "It began with the light." };
    for (const char *chapter : { "# Chapter 1", "# Chapter 2" }) {
        lines.push_back(chapter);
        for (int i = 0; i < 40; ++i)
            lines.push_back("The lamps along the harbour wall came on one by one, as if someone were walking ahead "
                            "of her with a taper, and she followed them home.");
        // Closes each chapter with a "*" scene break padded by two blank lines on each side, then
        // a short paragraph after it; the six lines are appended in the order given.
        lines.insert(lines.end(), { "", "", "*", "", "", "After the break." });
    }
    lines.insert(lines.end(), { "# About the Author", "She lives by the sea." });
    return test::manuscript(lines);
}

// "396 x 612" from pdfinfo.
QString page_size(const QString &pdf)
{
    // Takes the first "Page size:" value in points from pdfinfo's output, e.g. "Page size:
    // 396 x 612 pts" yields "396 x 612". If no such line is printed, captured(1) is empty and the
    // caller's comparison fails.
    const QString info = QString::fromUtf8(test::run_tool(QStringLiteral("pdfinfo"), { pdf }));
    const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts")).match(info);
    return match.captured(1);
}

// Marks the first issue the in-process parse reports as intentional, saves, and runs --preflight
// on the file. The printed JSON must agree with that parse on source revision and section kinds.
// The marked issue must come back with intentional true, while the trailing summary issue stays
// false.
TEST(PreflightCommand, PrintsTheBookAsJsonAndMarksAcceptedIssues)
{
    QTemporaryDir dir;
    Project project = novel();
    // The in-process parse supplies the issue id and source revision that the command-line run is
    // expected to reproduce for the same saved project.
    const publishing::Book book = publishing::parse(project);
    const publishing::Issue &spacing = book.issues.front();
    ASSERT_EQ(spacing.code, "chapter-space");
    // Version-1 publishing metadata whose "intentional" list holds the id of the spacing issue;
    // the test relies on the command computing the same id from the saved blocks.
    project.settings["publishing"] = { { "version", 1 }, { "intentional", { spacing.id } } };

    const auto run = run_program({ QStringLiteral("--preflight"), saved(dir, project) });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Success here means exit code 0 and an empty stderr, so stdout carries only the JSON that the
    // next line parses.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const Json json = Json::parse(run.out.toStdString());
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["blocked"], false);
    EXPECT_EQ(json["sourceRevision"], book.source_revision);
    std::vector<std::string> kinds;
    for (const Json &section : json["sections"])
        kinds.push_back(section["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string> { "Dedication", "Prologue", "Chapter", "Chapter", "AboutTheAuthor" }));
    // Section 2 is Chapter 1, after Dedication and Prologue. Its first element points at block 5,
    // the first paragraph: block 0 is "Dedication", 1 its text, 2 "# Prologue", 3 its text, 4 "#
    // Chapter 1". Its beforeId is block 4, the chapter heading.
    const Json &element = json["sections"][2]["elements"][0];
    EXPECT_EQ(element["kind"], "ChapterOpeningParagraph");
    EXPECT_EQ(element["source"]["blockId"], project.blocks[5]["id"]);
    EXPECT_EQ(element["source"]["beforeId"], project.blocks[4]["id"]);
    EXPECT_EQ(json["issues"][0]["id"], spacing.id);
    EXPECT_EQ(json["issues"][0]["intentional"], true);
    EXPECT_EQ(json["issues"].back()["code"], "summary");
    EXPECT_EQ(json["issues"].back()["intentional"], false);
}

// A chapter heading followed directly by another heading leaves Chapter 1 empty. Preflight still
// prints its whole JSON review but exits with 3, apart from load failures (1) and usage errors
// (2). The first issue reported is the "empty" one.
TEST(PreflightCommand, ABlockedBookStillPrintsItsReviewAndExitsThree)
{
    QTemporaryDir dir;
    const auto run = run_program(
        { QStringLiteral("--preflight"), saved(dir, test::manuscript({ "# Chapter 1", "# Chapter 2", "a" })) });
    EXPECT_EQ(run.code, 3) << run.err.toStdString();
    const Json json = Json::parse(run.out.toStdString());
    EXPECT_EQ(json["blocked"], true);
    EXPECT_EQ(json["issues"][0]["code"], "empty");
    EXPECT_EQ(json["issues"][0]["title"], "Chapter has no body text");
}

TEST(PreflightCommand, AnUnreadableBookGivesTheLoadersMessageAndNoJson)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.omd"));
    write_file_atomically(broken, "not a package");
    // Three paths that cannot be loaded: a file holding bytes that are not a package, a missing
    // .omd path, and a missing path with a .txt name. Each must give exit code 1, an empty stdout
    // and some message on stderr.
    for (const QString &path :
        { broken, dir.filePath(QStringLiteral("missing.omd")), dir.filePath(QStringLiteral("notes.txt")) }) {
        const auto run = run_program({ QStringLiteral("--preflight"), path });
        EXPECT_EQ(run.code, 1) << path.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty()) << path.toStdString();
    }
    // A failed preflight must leave the unreadable file exactly as it was written.
    EXPECT_EQ(read_whole_file(broken), QByteArray("not a package"));
}

// `name` becomes the suffix of the generated test name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, so each case needs a distinct name made of identifier characters.
struct UsageCase
{
    const char *name;
    QStringList arguments;
};

class PublishingUsage : public testing::TestWithParam<UsageCase>
{
};

// Every case must exit 2 with "Usage:" on stderr, print nothing and create no proof.pdf. This
// shows the arguments are checked before any conversion writes output. The book is saved first so
// that no case fails merely because book.omd is missing.
TEST_P(PublishingUsage, IsRefusedWithUsageBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    saved(dir, novel());
    QStringList arguments;
    // Only arguments ending in .omd or .pdf are rewritten into the temporary directory; options
    // such as "--edition" and values such as "current" or "1" are passed as given.
    for (const QString &argument : GetParam().arguments)
        arguments << (argument.endsWith(QLatin1String(".omd")) || argument.endsWith(QLatin1String(".pdf"))
                ? dir.filePath(argument)
                : argument);
    const auto run = run_program(arguments);
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("proof.pdf"))));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, PublishingUsage,
    testing::Values(UsageCase { "PreflightWithoutABook", { "--preflight" } },
        UsageCase { "PreflightWithTwoBooks", { "--preflight", "book.omd", "book.omd" } },
        UsageCase { "PreflightWithAnUnknownOption", { "--preflight", "--strict", "book.omd" } },
        // Issue 32: a misspelt edition must not give an ordinary PDF reported as success.
        UsageCase { "MisspeltEdition", { "--convert", "--editon", "current", "book.omd", "proof.pdf" } },
        UsageCase { "EditionWithoutAName", { "--convert", "book.omd", "proof.pdf", "--edition" } },
        UsageCase { "EditionTwice", { "--convert", "--edition", "1", "--edition", "2", "book.omd", "proof.pdf" } }),
    [](const auto &info) { return std::string(info.param.name); });

// Converts with the current edition and expects a 396 x 612 point page, 5.5 x 8.5 inches at 72
// points per inch. It then checks the opening pages, the running heads and folios, and that front
// and back matter are left out.
TEST(EditionConvert, CurrentEditionPrintsTheBodyAtTheTrimSize)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("proof.pdf"));
    // --edition may follow the two paths; the book comes first, then the output PDF.
    const auto run = run_program({ QStringLiteral("--convert"), saved(dir, novel()), pdf, QStringLiteral("--edition"),
        QStringLiteral("current") });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(page_size(pdf), QStringLiteral("396 x 612"));
    // The prologue's opening page: title and text, no running head, no folio.
    const QString opening = test::pdf_text(pdf, 1, 1);
    EXPECT_TRUE(opening.contains(QStringLiteral("Prologue"))) << opening.toStdString();
    EXPECT_FALSE(opening.contains(QStringLiteral("Ada Writer")));
    // MultilineOption lets ^ and $ match at each line, so only a line holding nothing but "1"
    // counts as a folio; a "1" inside running text does not match.
    EXPECT_FALSE(
        opening.contains(QRegularExpression(QStringLiteral("^\\s*1\\s*$"), QRegularExpression::MultilineOption)));
    // Chapter 1 opens page 2; its next pages carry author, then title, and folios.
    EXPECT_TRUE(test::pdf_text(pdf, 2, 2).contains(QStringLiteral("Chapter 1")));
    // Page 3 is checked for the book title and page 4 for the author name, with "4" alone on a
    // line as its folio.
    const QString third = test::pdf_text(pdf, 3, 3);
    const QString fourth = test::pdf_text(pdf, 4, 4);
    EXPECT_TRUE(third.contains(QStringLiteral("The Harbour Lamps"))) << third.toStdString();
    EXPECT_TRUE(fourth.contains(QStringLiteral("Ada Writer"))) << fourth.toStdString();
    EXPECT_TRUE(
        fourth.contains(QRegularExpression(QStringLiteral("^\\s*4\\s*$"), QRegularExpression::MultilineOption)));
    // Front and back matter are not part of the body.
    const QString all = test::pdf_text(pdf);
    EXPECT_FALSE(all.contains(QStringLiteral("For the keepers.")));
    EXPECT_FALSE(all.contains(QStringLiteral("She lives by the sea.")));
}

// Stores two editions: the first from the default setup, the second with trim "6x9" and swapped
// running heads. Position "2" and the second edition's id must both select it, giving 432 x 648
// points (6 x 9 inches) with the author on page 3. Position "1" must still give 396 x 612.
TEST(EditionConvert, StoredEditionsAreFoundByPositionOrIdWithTheirOwnSettings)
{
    QTemporaryDir dir;
    Project project = novel();
    Json setup = publishing::default_setup(project.manifest);
    // `plain` is made before the trim is changed, and the later run of edition "1" at 396 x 612
    // shows it keeps the default trim. Both editions carry the name "old", so lookup by id has to
    // tell them apart.
    Json plain = publishing::new_edition(setup, Json::array(), "old");
    setup["trim"] = "6x9";
    Json swapped = publishing::new_edition(setup, Json::array(), "old");
    publishing::set_override(swapped, "swapRunningHeads", true);
    Json stored = publishing::metadata(project);
    stored["editions"] = Json::array({ plain, swapped });
    project.settings["publishing"] = stored;
    const QString book = saved(dir, project);
    const QByteArray book_bytes = read_whole_file(book);

    // "2" is a one-based position; the second name is the stored edition's own id, converted with
    // qstr.
    for (const QString &name : { QStringLiteral("2"), qstr(swapped["id"].get<std::string>()) }) {
        // Both runs write the same output path, so the second check reads a PDF the second run
        // rewrote.
        const QString pdf = dir.filePath(QStringLiteral("six.pdf"));
        const auto run = run_program({ QStringLiteral("--convert"), book, pdf, QStringLiteral("--edition"), name });
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(page_size(pdf), QStringLiteral("432 x 648")) << name.toStdString();
        // Swapped running heads put the author on page 3, where the current-edition test finds the
        // book title.
        EXPECT_TRUE(test::pdf_text(pdf, 3, 3).contains(QStringLiteral("Ada Writer"))) << name.toStdString();
    }
    const QString pdf = dir.filePath(QStringLiteral("first.pdf"));
    ASSERT_EQ(
        run_program({ QStringLiteral("--convert"), book, pdf, QStringLiteral("--edition"), QStringLiteral("1") }).code,
        0);
    EXPECT_EQ(page_size(pdf), QStringLiteral("396 x 612"));
    // Nothing is written back into the book.
    EXPECT_EQ(read_whole_file(book), book_bytes);
}

// `change` edits the novel before it is saved, and `edition` is the value given to --edition.
// `message` must equal the trimmed stderr exactly. `output` defaults to proof.pdf and is
// overridden only where the case is about the output name.
struct RefusalCase
{
    const char *name;
    std::function<void(Project &)> change;
    const char *edition;
    std::string message;
    const char *output = "proof.pdf";
};

class EditionRefusal : public testing::TestWithParam<RefusalCase>
{
};

// The output file is pre-filled with "previous bytes" and the book's bytes are recorded. A refusal
// must then exit 1, print the exact message, write nothing to stdout, and leave both files
// byte-for-byte unchanged.
TEST_P(EditionRefusal, SaysWhyAndTouchesNeitherFile)
{
    const RefusalCase &c = GetParam();
    QTemporaryDir dir;
    Project project = novel();
    c.change(project);
    const QString book = saved(dir, project);
    const QByteArray book_bytes = read_whole_file(book);
    const QString out = dir.filePath(QString::fromLatin1(c.output));
    write_file_atomically(out, "previous bytes");

    const auto run = run_program(
        { QStringLiteral("--convert"), book, out, QStringLiteral("--edition"), QString::fromLatin1(c.edition) });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(), QString::fromStdString(c.message));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(read_whole_file(out), QByteArray("previous bytes"));
    EXPECT_EQ(read_whole_file(book), book_bytes);
}

// "The Night" plus 20 copies of a 27-character phrase gives a 549-character heading; the expected
// refusal quotes only its first 70 characters.
std::string tall_title()
{
    std::string title = "The Night";
    for (int i = 0; i < 20; ++i)
        title += " the harbour lamps went out";
    return title;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, EditionRefusal,
    testing::Values(RefusalCase { "BlockedBook", [](Project &p) { p.blocks.push_back(test::block_for("# Chapter 3")); },
                        "current", "Resolve blocking preflight issues before generating pages." },
        RefusalCase { "UnsupportedMetadata",
            [](Project &p) {
                // Version 2 metadata is refused as unsupported, and the message says the metadata
                // has been preserved.
                p.settings["publishing"] = { { "version", 2 }, { "setup", { { "size", 99 } } } };
            },
            "current", "This formatter metadata version is not supported. It has been preserved." },
        RefusalCase { "InvalidMetadata",
            [](Project &p) {
                // "editions" holds the number 3 instead of an array, so version-1 metadata fails
                // validation even though "1" names a position.
                p.settings["publishing"] = { { "version", 1 }, { "editions", 3 } };
            },
            "1", "Invalid formatter metadata. It has been preserved." },
        RefusalCase { "InvalidStoredSetup",
            [](Project &p) {
                Json stored = publishing::metadata(p);
                // The stored metadata is otherwise valid; only the body size is changed, to 14,
                // which the conversion refuses.
                stored["setup"]["size"] = 14;
                p.settings["publishing"] = stored;
            },
            "current", "Unsupported body size or chapter design." },
        RefusalCase { "NoAuthor", [](Project &p) { p.manifest["author"] = ""; }, "current",
            "Enter the book title and author name." },
        RefusalCase { "UnknownPosition", [](Project &) {}, "3",
            "This book has no publishing edition \u201c3\u201d. Name a stored edition by its id or its position (1 for "
            "the first), or use current." },
        RefusalCase { "UnknownId", [](Project &) {}, "2f0c",
            "This book has no publishing edition \u201c2f0c\u201d. Name a stored edition by its id or its position "
            "(1 for the first), or use current." },
        RefusalCase { "TitleTooTall",
            [](Project &p) { p.blocks[2] = test::block_for(test::heading_line(tall_title())); }, "current",
            "Chapter title \u201c" + tall_title().substr(0, 70)
                + "\u201d exceeds the opening design. Shorten or split the manuscript heading before previewing." },
        RefusalCase { "NotAPdf", [](Project &) {}, "current",
            "Cannot write \"proof.docx\": an edition is written as a .pdf file.", "proof.docx" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrine

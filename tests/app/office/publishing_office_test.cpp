// Preflight and edition proofs of a book written by an independent word
// processor: headings by style and by blank lines, a typed scene break,
// front and back matter.

#include "../../layout/pdf_tools.h"
#include "../program_run.h"
#include "support/office_documents.h"

#include "common/atomic_file.h"
#include "model/package.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::run_program;

// Builds the HTML body that make_office_documents turns into the "book" fixture, which SetUp
// expects as book.docx: the title as a plain paragraph, an h1 Prologue, an unstyled "Chapter One",
// thirty copies of a long paragraph, a typed "*" marker, then h1 chapters and back matter.
QByteArray book_page()
{
    const QByteArray gap = "<p><br></p>";
    const QByteArray paragraph = "<p>She walked along the <i>harbour</i> wall while the lamps came on one by one, "
                                 "and the boats waited for the tide to turn.</p>";
    QByteArray body = "<p>The Harbour Lamps</p><h1>Prologue</h1><p>It began with the light.</p>";
    // Nothing styles "Chapter One" as a heading; only the three empty paragraphs on each side set
    // it apart, and the test expects provenance "recognized_name" for it.
    body += gap + gap + gap + "<p>Chapter One</p>" + gap + gap + gap;
    for (int i = 0; i < 30; ++i)
        body += paragraph;
    // Two empty paragraphs on each side of the lone "*" make the scene break that the summary
    // counts.
    body += gap + gap + "<p>*</p>" + gap + gap + "<p>Morning came.</p>";
    body += "<h1>Chapter Two</h1><p>Rain again.</p><p>Chapter after chapter went by.</p>";
    body += "<h1>About the Author</h1><p>She lives by the sea.</p>";
    return body;
}

class OfficeBook : public testing::Test
{
protected:
    // Runs once before any test of the suite, so the fixture documents exist before SetUp looks
    // for book.docx.
    static void SetUpTestSuite()
    {
        test::make_office_documents(
            QStringLiteral(OMBRINE_OFFICE_FIXTURES), { { QStringLiteral("book"), book_page() } });
    }

    void SetUp() override
    {
        // Without soffice on the PATH every test of the suite is skipped rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "no office converter installed";
        ASSERT_TRUE(QFile::exists(docx));
    }

    const QString docx = QStringLiteral(OMBRINE_OFFICE_FIXTURES "/book.docx");
};

TEST_F(OfficeBook, PreflightFindsTheStructure)
{
    // Allows 60000 ms, three times the run_program default of 20000 ms.
    const auto run = run_program({ QStringLiteral("--preflight"), docx }, {}, 60000);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const Json book = Json::parse(run.out.toStdString());
    std::vector<std::string> sections;
    for (const Json &section : book["sections"])
        sections.push_back(section["kind"].get<std::string>() + ":" + section["heading"]["text"].get<std::string>());
    // The untitled title paragraph ends up as front matter with a generated heading, so five
    // sections are expected in reading order.
    EXPECT_EQ(sections,
        (std::vector<std::string> { "FrontMatterSection:Unclassified opening material", "Prologue:Prologue",
            "Chapter:Chapter One", "Chapter:Chapter Two", "AboutTheAuthor:About the Author" }));
    // Index 2 is "Chapter One", the chapter found by its name rather than by style.
    const Json &one = book["sections"][2];
    EXPECT_EQ(one["number"], 1);
    EXPECT_EQ(one["provenance"], "recognized_name");
    EXPECT_EQ(book["sections"][3]["provenance"], "heading_style");
    // The typed marker with two blank lines each side is a silent scene break.
    std::vector<std::string> codes;
    for (const Json &issue : book["issues"])
        codes.push_back(issue["code"]);
    // Only two issues are expected: one for the unclassified front matter and one summary.
    EXPECT_EQ(codes, (std::vector<std::string> { "unclassified", "summary" }));
    EXPECT_EQ(book["issues"][1]["message"],
        "2 chapters; 1 scene breaks; 1 prologues; 0 epilogues; 1 front-matter "
        "sections; 1 back-matter sections.");
    // Starts with the word "Chapter" yet stays a body paragraph, the second element of Chapter
    // Two.
    EXPECT_EQ(book["sections"][3]["elements"][1]["kind"], "BodyParagraph"); // "Chapter after chapter…"
}

TEST_F(OfficeBook, AProofNeedsTheAuthorAndThenPrintsTheBody)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("proof.pdf"));
    // A Word file carries no author the edition could use.
    const auto refused = run_program(
        { QStringLiteral("--convert"), docx, pdf, QStringLiteral("--edition"), QStringLiteral("current") }, {}, 60000);
    // Refused with exit code 1 and no PDF, because the .docx carries no author.
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err.trimmed(), QStringLiteral("Enter the book title and author name."));
    EXPECT_FALSE(QFile::exists(pdf));

    // Converting to .omd first gives a project whose manifest can take an author before the PDF
    // edition is made.
    const QString omd = dir.filePath(QStringLiteral("book.omd"));
    ASSERT_EQ(run_program({ QStringLiteral("--convert"), docx, omd }, {}, 60000).code, 0);
    Project project = load(omd);
    project.manifest["author"] = "Ada Writer";
    safe_save(omd, project);
    const auto run = run_program(
        { QStringLiteral("--convert"), omd, pdf, QStringLiteral("--edition"), QStringLiteral("current") }, {}, 60000);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QString text = test::pdf_text(pdf);
    for (const char *expected : { "Prologue", "Chapter One", "Morning came.", "Chapter Two", "Ada Writer" })
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    // The About the Author body is expected to be absent from the proof.
    EXPECT_FALSE(text.contains(QStringLiteral("She lives by the sea.")));
}

} // namespace
} // namespace ombrine

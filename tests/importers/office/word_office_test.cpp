// Word files written by an independent word processor from small HTML pages,
// converted once per run with its own throwaway profile.

#include "docx_builder.h"

#include "model/mapping.h"
#include "model/package.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::has_warning;
using test::text_of;

// A 4 x 4 red PNG.
const char *const RED_SQUARE
    = "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";

// Each entry pairs a fixture name with an HTML body; SetUpTestSuite writes <name>.html and
// converts it to <name>.docx, and each test opens the docx by that same name, so renaming an entry
// means renaming the matching imported() call.
const std::pair<const char *, std::string> PAGES[] = {
    { "structure",
        std::string("<h1>Chapter One</h1><p>First paragraph of text.</p><h2>A Section</h2>"
                    "<ul><li>Apple<ul><li>Inner one</li><li>Inner two</li></ul></li><li>Banana</li></ul>"
                    "<table border=\"1\"><tr><td rowspan=\"2\">Merged</td><td>B1</td></tr><tr><td>B2</td></tr>"
                    "<tr><td>C1</td><td>C2</td></tr></table>"
                    "<p><img src=\"data:image/png;base64,")
            + RED_SQUARE
            + "\" width=\"40\" height=\"40\" alt=\"red square\"></p>"
              "<p style=\"page-break-before: always\">After the page break.</p>" },
    { "sections", "<p>Intro paragraph.</p><div style=\"column-count: 2\"><p>In two columns.</p></div><p>Outro.</p>" },
    { "linked", "<p>Picture kept outside:</p><p><img src=\"outside.png\" width=\"40\" height=\"40\"></p>" },
    { "fidelity",
        std::string("<div title=\"footer\"><p align=\"center\">Page <sdfield type=PAGE subtype=RANDOM "
                    "format=PAGE>1</sdfield> of <sdfield type=DOCSTAT subtype=PAGE format=PAGE>1</sdfield></p></div>"
                    "<h1>Chapter One</h1><p>Opening words.</p><h2>The Plan</h2>"
                    "<ol><li>Gather<ol type=\"a\"><li>Paper</li><li>Ink</li></ol></li><li>Write</li>"
                    "<li>Revise<ol type=\"a\"><li>Read</li><li>Cut</li></ol></li></ol>"
                    "<p>Ending the first part.<br style=\"page-break-after: always\"></p>"
                    "<p>After the break.</p>") },
};

class OfficeWord : public testing::Test
{
protected:
    // Converted files are kept in the build tree and made again only when a
    // page changes, so that the converter starts at most once for the suite,
    // also when each test runs in its own process.
    static void SetUpTestSuite()
    {
        // Without the converter the suite returns before touching the fixture directory, and SetUp
        // skips each test on the same lookup.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QDir dir(QStringLiteral(OMBRINE_OFFICE_FIXTURES));
        if (office.isEmpty() || !dir.mkpath(QStringLiteral(".")))
            return;
        // A stale time of zero means the lock file is never treated as abandoned, so lock() waits
        // for any other test process that is converting; once that process is done, the waiting
        // one finds every page unchanged and converts nothing.
        QLockFile lock(dir.filePath(QStringLiteral("convert.lock")));
        lock.setStaleLockTime(0);
        if (!lock.lock())
            return;
        // The "linked" page refers to outside.png by a relative name, and the converter runs in
        // this directory; a failed open only skips the write.
        QFile outside(dir.filePath(QStringLiteral("outside.png")));
        if (outside.open(QIODevice::WriteOnly))
            outside.write(QByteArray::fromBase64(RED_SQUARE));
        outside.close();
        QStringList pending;
        for (const auto &[name, body] : PAGES) {
            const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".html"));
            // A page is rebuilt only when its stored HTML differs byte for byte from this wrapping
            // of PAGES, or when its docx is missing; the old docx is removed first, so a failed
            // conversion cannot leave a file made from an earlier page.
            const QByteArray html = QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>")
                + QByteArray::fromStdString(body) + "</body></html>";
            QFile page(path);
            const bool same = page.open(QIODevice::ReadOnly) && page.readAll() == html;
            page.close();
            const QString docx = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".docx"));
            if (same && QFile::exists(docx))
                continue;
            QFile::remove(docx);
            if (!page.open(QIODevice::WriteOnly))
                return;
            page.write(html);
            page.close();
            pending << path;
        }
        if (pending.isEmpty())
            return;
        // The converter gets a fresh profile in a temporary directory, deleted when the function
        // returns, and receives every pending page in one invocation so it starts once.
        QTemporaryDir profile;
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(office,
            QStringList { QStringLiteral("--headless"),
                QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--convert-to"),
                QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"), dir.path() }
                + pending);
        // Waits at most 180000 ms, three minutes, and kills a converter still running after that;
        // the tests then see whatever docx files were written.
        if (!process.waitForFinished(180000))
            process.kill();
    }

    static ImportResult imported(const char *name)
    {
        return import_docx(QDir(QStringLiteral(OMBRINE_OFFICE_FIXTURES))
                               .filePath(QString::fromLatin1(name) + QStringLiteral(".docx")));
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "no office converter installed";
    }
};

// Keeps blocks with non-empty text or any runs, so empty paragraphs do not shift the indexes the
// tests use; a picture-only block survives through its image run.
std::vector<Json> with_text(const ImportResult &result)
{
    std::vector<Json> out;
    for (const Json &block : result.project.blocks) {
        if (!text_of(block).empty() || !block["runs"].empty())
            out.push_back(block);
    }
    return out;
}

TEST_F(OfficeWord, HeadingsListsTablePictureAndPageBreak)
{
    const ImportResult result = imported("structure");
    const auto blocks = with_text(result);
    ASSERT_GE(blocks.size(), 12u);
    // Blocks 0 to 6 are the heading, the paragraph, the subheading and the four list items in page
    // order.
    EXPECT_EQ(text_of(blocks[0]), "Chapter One");
    EXPECT_EQ(blocks[0]["paragraph"]["style"], "Heading 1");
    EXPECT_EQ(blocks[2]["paragraph"]["style"], "Heading 2");

    // Two list levels in one list.
    EXPECT_EQ(text_of(blocks[3]), "Apple");
    // List levels count from 1: the outer ul gives 1 and the nested one 2.
    EXPECT_EQ(blocks[3]["list"]["level"], 1);
    EXPECT_EQ(blocks[4]["list"]["level"], 2);
    EXPECT_EQ(blocks[3]["list"]["style"], "bullet");
    // Block 6 is Banana, back at the outer level after the nested list; sharing Apple's id shows
    // both levels form one list.
    EXPECT_EQ(blocks[3]["list"]["id"], blocks[6]["list"]["id"]);

    // The vertical merge comes back as a row span.
    const auto table_start
        = std::find_if(blocks.begin(), blocks.end(), [](const Json &b) { return b.contains("tableSpec"); });
    ASSERT_NE(table_start, blocks.end());
    const Json &table_spec = (*table_start)["tableSpec"];
    EXPECT_EQ(table_spec["rows"], 3);
    EXPECT_EQ(table_spec["columns"], 2);
    // The rowspan=2 cell spans two rows of the 3 x 2 table, and the table's first block carries
    // the whole table spec together with that cell's text.
    EXPECT_EQ(table_spec["cells"][0]["rowSpan"], 2);
    EXPECT_EQ(text_of(*table_start), "Merged");

    // The picture's bytes are carried over.
    bool picture = false;
    for (const Json &block : blocks) {
        for (const Json &run : block["runs"]) {
            if (run.contains("image")) {
                picture = true;
                // Image runs point by id into project.extra under "images/<id>"; the stored bytes
                // must equal the PNG decoded from the page's data URL.
                EXPECT_EQ(result.project.extra.at("images/" + run["image"]["id"].get<std::string>()),
                    QByteArray::fromBase64(RED_SQUARE));
                EXPECT_GT(run["image"]["width"].get<int>(), 0);
            }
        }
    }
    EXPECT_TRUE(picture);
    EXPECT_EQ(text_of(blocks.back()), "After the page break.");
    EXPECT_EQ(blocks.back()["paragraph"]["pageBreakBefore"], true);
    EXPECT_EQ(result.project.manifest["schemaVersion"], 2);
    EXPECT_NO_THROW(load_bytes(package_bytes(result.project)));
}

// Regression (issue 15): headings, sub-lists, page breaks and the footer of a
// file written by an independent office suite.
TEST_F(OfficeWord, HeadingsSubListsBreaksAndPageOfPagesFooter)
{
    const ImportResult result = imported("fidelity");
    const auto blocks = with_text(result);
    std::vector<std::string> texts;
    for (const Json &block : blocks)
        texts.push_back(text_of(block));
    ASSERT_EQ(texts,
        (std::vector<std::string> { "Chapter One", "Opening words.", "The Plan", "Gather", "Paper", "Ink", "Write",
            "Revise", "Read", "Cut", "Ending the first part.", "After the break." }));
    EXPECT_EQ(result.project.blocks.size(), blocks.size()); // no empty paragraph left by the break
    EXPECT_FALSE(blocks[0].contains("list"));
    EXPECT_FALSE(blocks[2].contains("list"));
    EXPECT_EQ(blocks[0]["paragraph"]["style"], "Heading 1");
    EXPECT_EQ(blocks[0]["paragraph"]["keepNext"], true);
    EXPECT_EQ(blocks.back()["paragraph"]["pageBreakBefore"], true);
    // Block 10 ends with the break, yet the page break lands on the following block and not on
    // this one.
    EXPECT_FALSE(blocks[10]["paragraph"].value("pageBreakBefore", false));

    QTextDocument document;
    populate(document, result.project);
    QStringList labels;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.textList())
            labels << block.textList()->itemText(block);
    // Rendering through populate and QTextList gives each item's label; the nested type=a lists
    // restart at a. under each outer item while the outer numbering carries on to 2. and 3.
    EXPECT_EQ(labels.join(' '), "1. a. b. 2. 3. a. b.");

    // The two sdfield elements in the footer div become the {page} and {pages} placeholders in the
    // middle of the three footer slots.
    EXPECT_EQ(result.project.settings["footer"], Json::array({ "", "Page {page} of {pages}", "" }));
    EXPECT_FALSE(has_warning(result, "headers and footers")) << testing::PrintToString(result.warnings);
}

TEST_F(OfficeWord, ContinuousSectionWithColumnsIsNamedNotPaginated)
{
    const ImportResult result = imported("sections");
    for (const Json &block : result.project.blocks)
        EXPECT_FALSE(block["paragraph"].value("pageBreakBefore", false)) << text_of(block);
    // The two-column div yields a continuous section with columns; both are warned about and
    // neither starts a page.
    EXPECT_TRUE(has_warning(result, "columns"));
    EXPECT_TRUE(has_warning(result, "continuous section layout"));
    EXPECT_EQ(result.project.settings["width"], 11906);
}

TEST_F(OfficeWord, LinkedPictureOutsideTheFileIsNotRead)
{
    const ImportResult result = imported("linked");
    // outside.png exists beside the fixture, so an empty extra shows the linked picture's target
    // was not followed.
    EXPECT_TRUE(result.project.extra.empty());
    EXPECT_TRUE(has_warning(result, "images"));
}

} // namespace
} // namespace ombrine

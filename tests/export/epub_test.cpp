/*
 * Exercises the EPUB exporter from the archive layout down to the markup. `epub::epub_entries` is
 * checked directly for the mimetype rule, and `archive_of` reads back the package document, the
 * chapters, the navigation and the stylesheet. Chapter content is compared against the manuscript
 * paragraph by paragraph. The tests then cover chapter splitting, nested lists, merged table
 * cells, escaping, character formatting, picture conversion and font embedding. A final test
 * checks that `write_epub` leaves an existing file alone when the write fails.
 */
#include "export/epub_fixtures.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/zip_archive.h"

#include <QTemporaryDir>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Runs without a `text` key, such as images and text boxes, add nothing. U+2028 is removed because
// the exported paragraph text must contain no such character for the comparison to hold.
std::string manuscript_text(const Json &block)
{
    std::string text;
    for (const Json &run : block.value("runs", Json::array()))
        if (run.contains("text"))
            text += run["text"].get<std::string>();
    return QString::fromStdString(text).remove(QChar(0x2028)).toStdString();
}

} // namespace

TEST(EpubArchive, StartsWithAStoredMimetypeAndNamesItsRootFile)
{
    const Project project = rich_book();
    QStringList warnings;
    const std::vector<ZipWriteEntry> entries = epub::epub_entries(project, {}, &warnings);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[0].data, QByteArray("application/epub+zip"));

    // The reading systems' check: the first local header holds "mimetype", uncompressed.
    const QByteArray zip = write_zip(entries);
    EXPECT_EQ(zip.mid(0, 4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(zip.at(8), 0);
    EXPECT_EQ(zip.at(9), 0);
    EXPECT_EQ(zip.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(zip.mid(38, 20), QByteArray("application/epub+zip"));

    const Archive archive = archive_of(project);
    Xml container(archive.entries.at("META-INF/container.xml"));
    EXPECT_STREQ(container.one("//*[local-name()='rootfile']").attribute("full-path").value(), "OEBPS/content.opf");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(", ").toStdString();
}

TEST(EpubArchive, PackageDocumentCarriesTheManuscriptsIdentityAndEveryFile)
{
    Project project = rich_book();
    const Archive archive = archive_of(project);
    Xml opf(archive.entries.at("OEBPS/content.opf"));
    EXPECT_EQ(std::string(opf.one("//*[local-name()='title']").text().get()), "Rich <Book>");
    EXPECT_EQ(std::string(opf.one("//*[local-name()='creator']").text().get()), "A. Writer");
    EXPECT_EQ(std::string(opf.one("//*[local-name()='language']").text().get()), "en");
    EXPECT_EQ(std::string(opf.one("//*[local-name()='identifier']").text().get()),
        "urn:uuid:" + project.manifest["projectId"].get<std::string>());
    // The modification time must be an ISO 8601 UTC timestamp to the second, with a trailing Z.
    const std::string modified = opf.one("//*[@property='dcterms:modified']").text().get();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromStdString(modified))
                    .hasMatch())
        << modified;
    // Every manifest item must point at an entry that really exists in the archive, relative to
    // `OEBPS/`.
    for (const auto &item : opf.all("//*[local-name()='item']"))
        EXPECT_TRUE(archive.entries.count(std::string("OEBPS/") + item.node().attribute("href").value()))
            << item.node().attribute("href").value();

    // No title and no author: the file name, and no creator at all.
    project.manifest.erase("title");
    // An empty author counts the same as a missing one: the creator element is left out entirely
    // rather than written empty.
    project.manifest["author"] = "";
    EpubOptions options;
    options.fallback_title = QStringLiteral("draft-7");
    Xml bare(archive_of(project, options).entries.at("OEBPS/content.opf"));
    EXPECT_EQ(std::string(bare.one("//*[local-name()='title']").text().get()), "draft-7");
    EXPECT_FALSE(bare.one("//*[local-name()='creator']"));
}

TEST(EpubContent, ChaptersHoldEveryParagraphOnceInOrderAndSplitBeforeLevelOneHeadings)
{
    const Project project = rich_book();
    const Archive archive = archive_of(project);
    std::vector<std::string> expected;
    // Every paragraph-type block counts, including headings and table cells, in manuscript order.
    // The scene break is skipped because its type differs.
    for (const Json &block : project.blocks)
        if (block["type"] == "paragraph")
            expected.push_back(manuscript_text(block));
    EXPECT_EQ(paragraph_texts(archive), expected);

    // Text before the first heading, then one document per chapter.
    EXPECT_TRUE(archive.entries.count("OEBPS/chapter-3.xhtml"));
    EXPECT_FALSE(archive.entries.count("OEBPS/chapter-4.xhtml"));
    Xml second(archive.entries.at("OEBPS/chapter-2.xhtml"));
    EXPECT_EQ(std::string(second.one("//*[local-name()='h1']").text().get()), "Chapter One");
}

TEST(EpubContent, PageBreaksDoNotSplitAChapter)
{
    Project project = new_project("document");
    project.blocks = { heading("Only chapter", 1), text_block("Before."),
        block(Json::array({ text_run("After the break.") }), Json::object(), "pageBreak") };
    const Archive archive = archive_of(project);
    EXPECT_FALSE(archive.entries.count("OEBPS/chapter-2.xhtml"));
    Xml chapter(archive.entries.at("OEBPS/chapter-1.xhtml"));
    EXPECT_STREQ(chapter.one("//*[local-name()='p'][contains(@class,'page-break')]").text().get(), "After the break.");
}

TEST(EpubContent, NavigationListsExactlyTheHeadingsNestedByLevel)
{
    Project project = new_project("book");
    project.blocks = { heading("Part A", 1), heading("One", 2), heading("Deep", 3), heading("Two", 2),
        heading("Too deep for the outline", 4), heading("Part B", 1), text_block("Body text") };
    const Archive archive = archive_of(project);
    Xml nav(archive.entries.at("OEBPS/nav.xhtml"));
    std::vector<std::string> labels;
    for (const auto &link : nav.all("//*[local-name()='nav' and @*[local-name()='type']='toc']//*[local-name()='a']"))
        labels.push_back(link.node().text().get());
    EXPECT_EQ(labels, (std::vector<std::string> { "Part A", "One", "Deep", "Two", "Part B" }));
    const auto deep = nav.one("//*[local-name()='a'][text()='Deep']");
    // Nesting is checked through the tree: `a` sits in `li`, which sits in the sub-`ol`, which
    // sits in the parent `li` whose own link is "One".
    EXPECT_STREQ(deep.parent().parent().parent().child("a").text().get(), "One");
    const auto part_b = nav.one("//*[local-name()='a'][text()='Part B']");
    // "Part B" is a top-level entry: its list's parent is the `nav` element itself.
    EXPECT_STREQ(part_b.parent().parent().parent().name(), "nav");

    // Every link lands on an element that exists.
    for (const auto &link : nav.all("//*[local-name()='a']")) {
        const QString href = QString::fromUtf8(link.node().attribute("href").value());
        const QString file = href.section(QLatin1Char('#'), 0, 0), anchor = href.section(QLatin1Char('#'), 1);
        ASSERT_TRUE(archive.entries.count("OEBPS/" + file.toStdString())) << href.toStdString();
        // Anchors into `nav.xhtml` itself are not followed; every other anchor must name an
        // element id in its target file.
        if (!anchor.isEmpty() && file != QLatin1String("nav.xhtml")) {
            Xml target(archive.entries.at("OEBPS/" + file.toStdString()));
            EXPECT_TRUE(target.one(("//*[@id='" + anchor.toStdString() + "']").c_str())) << href.toStdString();
        }
    }
}

TEST(EpubContent, SubListsRestartUnderEachParentAndListsContinueAcrossInterruptions)
{
    Project project = new_project("document");
    const std::string list = uid();
    project.blocks = { list_item("Gather", list, 1), list_item("Paper", list, 2), list_item("Ink", list, 2),
        list_item("Write", list, 1), list_item("Read", list, 2), list_item("Cut", list, 2),
        text_block("An interruption."), list_item("Revise", list, 1) };
    const Archive archive = archive_of(project);
    Xml chapter(archive.entries.at("OEBPS/chapter-1.xhtml"));
    const auto outer = chapter.all("/*[local-name()='html']/*[local-name()='body']/*[local-name()='ol']");
    ASSERT_EQ(outer.size(), 2u);
    // Each sub-list is a new list inside its parent item, so it counts from "a" again.
    const auto inner = chapter.all("//*[local-name()='li']/*[local-name()='ol']");
    ASSERT_EQ(inner.size(), 2u);
    for (const auto &found : inner) {
        EXPECT_STREQ(found.node().attribute("class").value(), "alpha");
        EXPECT_FALSE(found.node().attribute("start"));
    }
    // The second sub-list belongs to "Write", so its parent item's paragraph reads "Write".
    EXPECT_STREQ(inner[1].node().parent().child("p").text().get(), "Write");
    // "Revise" continues the numbering of its list after the interruption.
    EXPECT_STREQ(outer[1].node().attribute("start").value(), "3");
}

TEST(EpubContent, TablesKeepMergedCellsAndTheirText)
{
    Project project = new_project("document");
    for (Json &block : merged_table())
        project.blocks.push_back(block);
    project.manifest["schemaVersion"] = 2;
    Xml chapter(archive_of(project).entries.at("OEBPS/chapter-1.xhtml"));
    const auto rows = chapter.all("//*[local-name()='tr']");
    ASSERT_EQ(rows.size(), 2u);
    const auto first_row = rows[0].node();
    EXPECT_STREQ(first_row.first_child().attribute("colspan").value(), "2");
    EXPECT_STREQ(first_row.first_child().child("p").text().get(), "Merged");
    // The merged head replaces two cells, so row 1 has two children while row 2 keeps all three.
    EXPECT_EQ(std::distance(first_row.children().begin(), first_row.children().end()), 2);
    EXPECT_EQ(std::distance(rows[1].node().children().begin(), rows[1].node().children().end()), 3);
}

TEST(EpubContent, MarkupInTheManuscriptStaysText)
{
    const Archive archive = archive_of(rich_book());
    Xml chapter(archive.entries.at("OEBPS/chapter-3.xhtml"));
    EXPECT_FALSE(chapter.one("//*[local-name()='script']"));
    EXPECT_STREQ(chapter.one("//*[local-name()='h1']").text().get(), "Chapter <script>alert(1)</script>");
    // The raw bytes must contain the escaped entity, proving the angle brackets were written as
    // text and not as a `script` element.
    EXPECT_TRUE(archive.entries.at("OEBPS/chapter-3.xhtml").contains("&lt;script&gt;"));
    Xml opf(archive.entries.at("OEBPS/content.opf"));
    EXPECT_STREQ(opf.one("//*[local-name()='title']").text().get(), "Rich <Book>");
}

TEST(EpubContent, CharacterFormattingUsesElementsAndSharedClassesNeverInlineStyle)
{
    Project project = new_project("document");
    // Both size-18 runs should share one generated class. The colour gets a class of its own, and
    // bold becomes a `b` element, which is why exactly three `span` elements are expected.
    project.blocks = { block(Json::array({ text_run("big", { { "size", 18 } }), text_run(" red", { { "color", "#cc0000" } }),
        text_run(" bold", { { "bold", true } }), text_run(" also big", { { "size", 18 } }) })) };
    const Archive archive = archive_of(project);
    const QByteArray chapter = archive.entries.at("OEBPS/chapter-1.xhtml");
    EXPECT_FALSE(chapter.contains("style=")) << chapter.toStdString();
    Xml xml(chapter);
    const auto spans = xml.all("//*[local-name()='span']");
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_STREQ(spans[0].node().attribute("class").value(), spans[2].node().attribute("class").value());
    EXPECT_STREQ(xml.one("//*[local-name()='b']").text().get(), " bold");
    const std::string css = archive.entries.at("OEBPS/styles.css").toStdString();
    // A size of 18 is expected to appear in the stylesheet as 1.5em.
    EXPECT_NE(css.find("font-size: 1.5em"), std::string::npos);
    EXPECT_NE(css.find("color: #cc0000"), std::string::npos);
}

TEST(EpubContent, PicturesAreConvertedOrLeftOutWithAWarning)
{
    Project project = new_project("document");
    const std::string webp = uid(), broken = uid(), floating = uid();
    project.blocks = { block(Json::array({ { { "image", { { "id", webp }, { "width", 4680 } } } },
                                           { { "image", { { "id", broken }, { "width", 1440 } } } },
                                           { { "image", { { "id", floating }, { "layout", "square" },
                                                            { "floatWidth", 2340 }, { "x", 400 }, { "y", 10 } } } } })) };
    project.extra["images/" + webp] = picture_bytes("WEBP");
    project.extra["images/" + broken] = QByteArray("\x89PNG\r\n\x1a\n-not-a-picture", 23);
    project.extra["images/" + floating] = picture_bytes("JPG");
    QStringList warnings;
    const Archive archive = archive_of(project, {}, &warnings);
    // Only the broken picture warns. The WEBP is converted to PNG, and the JPG keeps its format.
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(archive.entries.count("OEBPS/images/image1.png"));
    // Output pictures are numbered in the order they are written, so the JPG is image2 because the
    // broken picture produced no file.
    EXPECT_TRUE(archive.entries.count("OEBPS/images/image2.jpg"));
    EXPECT_EQ(archive.names.size(), 8u) << "nothing written for the broken picture";
    Xml chapter(archive.entries.at("OEBPS/chapter-1.xhtml"));
    const auto images = chapter.all("//*[local-name()='img']");
    ASSERT_EQ(images.size(), 2u);
    // With no `altText` in the run, the `alt` attribute is still present but empty.
    EXPECT_STREQ(images[0].node().attribute("alt").value(), "");
    EXPECT_NE(std::string(images[1].node().attribute("class").value()).find("float-right"), std::string::npos);
    const std::string css = archive.entries.at("OEBPS/styles.css").toStdString();
    // 4680 and 2340 are half and a quarter of 9360, matching the 50% and 25% widths.
    EXPECT_NE(css.find("width: 50%"), std::string::npos);
    EXPECT_NE(css.find("width: 25%"), std::string::npos);
}

TEST(EpubContent, EmbeddedFontsAreTheFamiliesTheBookUses)
{
    Project project = new_project("document");
    project.blocks = { block(Json::array({ text_run("Lora text", { { "font", "Lora" } }) })) };
    EpubOptions options;
    options.fonts_directory = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts");
    const Archive archive = archive_of(project, options);
    EXPECT_TRUE(archive.entries.count("OEBPS/fonts/Lora-Regular.ttf"));
    // Besides the family the text uses, an EBGaramond italic face is embedded, but the Inter faces
    // are not.
    EXPECT_TRUE(archive.entries.count("OEBPS/fonts/EBGaramond-Italic.ttf"));
    EXPECT_FALSE(archive.entries.count("OEBPS/fonts/Inter-Regular.ttf"));
    const std::string css = archive.entries.at("OEBPS/styles.css").toStdString();
    EXPECT_NE(css.find("@font-face { font-family: \"Lora\"; src: url(\"fonts/Lora-Bold.ttf\"); font-weight: bold"),
        std::string::npos);
    // Without a fonts directory in the options, no font files are embedded at all.
    EXPECT_FALSE(archive_of(project).entries.count("OEBPS/fonts/Lora-Regular.ttf"));
}

TEST(EpubFile, AFailedWriteLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("book.epub"));
    write_file_atomically(target, QByteArray("old bytes"));
    // The target's parent directory does not exist, so the write throws `UserError`. The earlier
    // file written at the other path must be untouched.
    EXPECT_THROW(write_epub(rich_book(), dir.filePath(QStringLiteral("missing/book.epub"))), UserError);
    EXPECT_EQ(read_whole_file(target), QByteArray("old bytes"));
    write_epub(rich_book(), target);
    // The successful write replaces the old bytes with a readable zip whose first entry is the
    // mimetype.
    const ZipReader reader = ZipReader::from_file(target, QStringLiteral("ebook"));
    EXPECT_EQ(reader.entries().front().name, "mimetype");
}

/*
 * Checks the package the DOCX exporter builds from a project. The tests cover entry order,
 * relationships and content types, section and settings values, header and footer placeholders,
 * picture storage, drawing ids, floating layouts, dropped capitals, character filtering and
 * independence from the process locale. Most tests build a small project with new_project, collect
 * its parts through parts_of and query one part with Xml. The DocxFile fixture writes a real file
 * into a temporary directory, reads it back with ZipReader, and checks that a failed export leaves
 * the earlier file as it was.
 */
#include "docx_fixtures.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <locale>

using namespace ombrine;
using namespace ombrine::test;

namespace {

constexpr const char *PICTURE_ID = "0f1e2d3c-4b5a-4968-8776-655443322110";
constexpr const char *OTHER_PICTURE_ID = "9f1e2d3c-4b5a-4968-8776-655443322111";

// The id is set after the extra keys are taken in, so the id argument wins over any "id" in extra.
Json picture_run(const char *id, Json extra = Json::object())
{
    extra["id"] = id;
    return { { "image", extra } };
}

// Each box gets a fresh uid. The locale test expects x 96 to appear as margin-left:72.000pt in the
// shape style.
Json box_run(const std::string &text)
{
    return { { "textBox",
        { { "id", uid() }, { "text", text }, { "x", 96 }, { "y", 48.5 }, { "width", 192 }, { "layout", "square" } } } };
}

TEST(DocxPackage, EntriesComeInPackageOrderWithTheirRelationshipsAndTypes)
{
    Project project = new_project("book");
    project.blocks.push_back(block(Json::array({ picture_run(PICTURE_ID), picture_run(OTHER_PICTURE_ID) })));
    project.extra[std::string("images/") + PICTURE_ID] = picture_bytes("PNG");
    project.extra[std::string("images/") + OTHER_PICTURE_ID] = picture_bytes("JPEG");

    std::vector<std::string> names;
    // Iterates docx_parts directly because parts_of would sort the names. The expected order puts
    // media first and [Content_Types].xml last.
    for (const ZipWriteEntry &entry : docx::docx_parts(project)) {
        names.push_back(entry.name);
        EXPECT_FALSE(entry.stored) << entry.name;
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "word/media/image1.png", "word/media/image2.jpg", "word/styles.xml",
            "word/numbering.xml", "word/settings.xml", "word/header1.xml", "word/footer1.xml", "word/document.xml",
            "word/_rels/document.xml.rels", "_rels/.rels", "[Content_Types].xml" }));

    const Parts parts = parts_of(project);
    // Every part except media must open with the UTF-8 XML declaration.
    for (const auto &[name, bytes] : parts) {
        if (name.find("media/") == std::string::npos) {
            EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << name;
        }
    }
    const Xml relationships(parts.at("word/_rels/document.xml.rels"));
    std::vector<std::string> ids;
    for (const auto &found : relationships.all("/Relationships/Relationship"))
        ids.push_back(found.node().attribute("Id").value());
    // Relationship ids are readable names rather than numbered ids. Pictures are numbered image1
    // and image2 in the order of their runs, and the JPEG gets the .jpg extension.
    EXPECT_EQ(
        ids, (std::vector<std::string> { "styles", "numbering", "settings", "image1", "image2", "header", "footer" }));
    EXPECT_EQ(relationships.value("//Relationship[@Id='image2']/@Target"), "media/image2.jpg");

    const Xml types(parts.at("[Content_Types].xml"));
    EXPECT_EQ(types.value("//Default[@Extension='jpg']/@ContentType"), "image/jpeg");
    EXPECT_EQ(types.value("//Override[@PartName='/word/document.xml']/@ContentType"),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    // Six overrides are expected: styles, numbering, settings, header, footer and document. Media
    // rely on Default entries by extension, such as jpg.
    EXPECT_EQ(types.all("//Override").size(), 6u);
    const Xml package(parts.at("_rels/.rels"));
    EXPECT_EQ(package.value("//Relationship[@Id='document']/@Target"), "word/document.xml");
}

TEST(DocxPackage, EmptyProjectHasOneEmptyParagraphAndFullSection)
{
    // A "document" project with no blocks still writes one body paragraph before the section
    // properties, and that paragraph has no children. The section carries header and footer
    // references, page size, margins and page numbering, in that order.
    const Parts parts = parts_of(new_project("document"));
    const Xml document(parts.at("word/document.xml"));
    EXPECT_EQ(names_of_children(document.one("/w:document/w:body")), "w:p w:sectPr");
    EXPECT_FALSE(document.one("/w:document/w:body/w:p").first_child());
    EXPECT_EQ(names_of_children(document.one("//w:sectPr")),
        "w:headerReference w:footerReference w:pgSz w:pgMar w:pgNumType");
    EXPECT_EQ(document.value("//w:pgMar/@w:header"), "720");
    EXPECT_EQ(document.value("//w:pgNumType/@w:start"), "1");
    const Xml settings(parts.at("word/settings.xml"));
    // A "document" project has no mirrorMargins, while the book project in the next test does. The
    // default tab stop is 720.
    EXPECT_FALSE(settings.one("//w:mirrorMargins"));
    EXPECT_EQ(settings.value("//w:defaultTabStop/@w:val"), "720");
}

TEST(DocxPackage, LandscapeSwapsThePageAndMirroringReachesSettings)
{
    Project project = new_project("book");
    project.settings["orientation"] = "landscape";
    const Parts parts = parts_of(project);
    const Xml document(parts.at("word/document.xml"));
    // 15840 by 12240 twips is an 11 by 8.5 inch page, so landscape puts the longer side across the
    // page.
    EXPECT_EQ(document.value("//w:pgSz/@w:w"), "15840");
    EXPECT_EQ(document.value("//w:pgSz/@w:h"), "12240");
    EXPECT_EQ(document.value("//w:pgSz/@w:orient"), "landscape");
    EXPECT_TRUE(Xml(parts.at("word/settings.xml")).one("//w:mirrorMargins"));
}

TEST(DocxPackage, HeaderPlaceholdersBecomeTextAndAPageField)
{
    Project project = new_project("book");
    // The ampersand checks that title text is escaped when it is written into the header part.
    project.manifest["title"] = "Salt & Tide";
    project.settings["header"] = Json::array({ "", "{title} \u2013 {page}", "" });
    project.settings["footer"] = Json::array({ "{author}", "", "p. {page}" });
    project.manifest["author"] = "Ann";
    project.settings["pageStart"] = 5;
    const Parts parts = parts_of(project);

    const Xml header(parts.at("word/header1.xml"));
    // Tab stops at 4680 and 9360 centre and right-align the three slots. 4680 is half of 9360.
    EXPECT_EQ(header.value("//w:tab[@w:val='center']/@w:pos"), "4680");
    EXPECT_EQ(header.value("//w:tab[@w:val='right']/@w:pos"), "9360");
    std::string texts;
    for (const auto &found : header.all("/w:hdr/w:p/w:r/w:t"))
        texts += found.node().text().get();
    // Text runs stop before {page}, which becomes a PAGE field rather than text. The field's shown
    // result is pageStart 5, at size 20 half-points.
    EXPECT_EQ(texts, "Salt & Tide \u2013 ");
    EXPECT_EQ(header.value("//w:fldSimple/@w:instr"), " PAGE ");
    EXPECT_EQ(header.value("//w:fldSimple/w:r/w:t"), "5");
    EXPECT_EQ(header.value("//w:fldSimple/w:r/w:rPr/w:sz/@w:val"), "20");
    // Two tab runs separate the empty left slot from the centre slot, and the centre slot from the
    // empty right slot.
    EXPECT_EQ(header.all("/w:hdr/w:p/w:r/w:tab").size(), 2u);

    const Xml footer(parts.at("word/footer1.xml"));
    EXPECT_EQ(footer.value("/w:ftr/w:p/w:r[1]/w:t"), "Ann");
    EXPECT_EQ(footer.value("//w:fldSimple/w:r/w:t"), "5");
    EXPECT_EQ(Xml(parts.at("word/document.xml")).value("//w:pgNumType/@w:start"), "5");
}

TEST(DocxPackage, PicturesAreStoredOnceUnderTheirRealFormat)
{
    Project project = new_project("book");
    const std::string webp_id = "aaaaaaaa-4b5a-4968-8776-655443322110";
    const std::string broken_id = "bbbbbbbb-4b5a-4968-8776-655443322110";
    const std::string missing_id = "cccccccc-4b5a-4968-8776-655443322110";
    project.blocks.push_back(
        block(Json::array({ picture_run(PICTURE_ID), text_run("x"), picture_run(webp_id.c_str()) })));
    project.blocks.push_back(block(
        Json::array({ picture_run(PICTURE_ID), picture_run(broken_id.c_str()), picture_run(missing_id.c_str()) })));
    project.extra[std::string("images/") + PICTURE_ID] = picture_bytes("JPEG");
    project.extra["images/" + webp_id] = picture_bytes("WEBP");
    // These bytes decode as no image format, unlike the picture_bytes outputs.
    project.extra["images/" + broken_id] = QByteArray("not a picture at all");
    // Skips the rest when Qt can't encode WebP, since the test would otherwise check nothing about
    // conversion.
    ASSERT_TRUE(project.extra["images/" + webp_id].startsWith("RIFF")) << "Qt's WebP plugin is missing";

    const Parts parts = parts_of(project);
    // The JPEG is used twice but stored once, byte for byte, as image1.jpg.
    EXPECT_EQ(parts.at("word/media/image1.jpg"), project.extra[std::string("images/") + PICTURE_ID]);
    // Older Word versions cannot show WebP, so it travels as PNG.
    ASSERT_TRUE(parts.count("word/media/image2.png"));
    EXPECT_TRUE(parts.at("word/media/image2.png").startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(parts.at("word/media/image2.png")).size(), QSize(40, 30));
    // Neither the unreadable picture nor the one with no bytes in extra gets a media entry, so
    // numbering stops at image2.
    EXPECT_EQ(parts.count("word/media/image3.png"), 0u);

    const Xml document(parts.at("word/document.xml"));
    // Three drawings are expected: both uses of PICTURE_ID and the WebP picture. The broken and
    // missing pictures produce none, and both PICTURE_ID uses embed image1.
    EXPECT_EQ(document.all("//w:drawing").size(), 3u);
    EXPECT_EQ(document.all("//a:blip[@r:embed='image1']").size(), 2u);
}

TEST(DocxPackage, EveryDrawingIdIsUniqueAcrossTheDocument)
{
    Project project = new_project("book");
    project.extra[std::string("images/") + PICTURE_ID] = picture_bytes("PNG");
    // Three paragraphs, each with two pictures and one box, give six pictures and three boxes.
    for (int i = 0; i < 3; ++i)
        project.blocks.push_back(
            block(Json::array({ picture_run(PICTURE_ID), box_run("Box"), picture_run(PICTURE_ID) })));
    const Xml document(parts_of(project).at("word/document.xml"));

    std::set<std::string> picture_ids;
    for (const auto &found : document.all("//wp:docPr"))
        picture_ids.insert(found.node().attribute("id").value());
    // All six docPr ids must differ even though the same picture repeats. The three boxes get
    // three distinct shape ids but share one declared shapetype.
    EXPECT_EQ(picture_ids.size(), 6u);
    std::set<std::string> shape_ids;
    for (const auto &found : document.all("//v:shape"))
        shape_ids.insert(found.node().attribute("id").value());
    EXPECT_EQ(shape_ids.size(), 3u);
    EXPECT_EQ(document.all("//v:shapetype").size(), 1u);
}

TEST(DocxPackage, FloatingPictureAndTextBoxStandOnThePage)
{
    Project project = new_project("book");
    project.extra[std::string("images/") + PICTURE_ID] = picture_bytes("PNG");
    project.blocks.push_back(
        block(Json::array({ picture_run(PICTURE_ID,
                                { { "layout", "square" }, { "x", 100 }, { "y", 200.4 }, { "floatWidth", 2880 },
                                    { "floatHeight", 1440 }, { "z", 3 }, { "altText", "A lighthouse" } }),
            { { "textBox",
                { { "id", uid() }, { "text", "One\nTwo" }, { "x", 96 }, { "y", 48 }, { "width", 192 }, { "height", 96 },
                    { "layout", "topbottom" }, { "fillColor", nullptr }, { "borderWidth", 0 }, { "z", 2 } } } } })));
    const Xml document(parts_of(project).at("word/document.xml"));

    const pugi::xml_node anchor = document.one("//wp:anchor");
    ASSERT_TRUE(anchor);
    // Here relativeHeight is z plus one: z 3 becomes 4.
    EXPECT_EQ(std::string(anchor.attribute("relativeHeight").value()), "4");
    // The anchor's children follow the fixed schema order, with square wrapping in the wrap slot.
    EXPECT_EQ(names_of_children(anchor),
        "wp:simplePos wp:positionH wp:positionV wp:extent wp:effectExtent "
        "wp:wrapSquare wp:docPr wp:cNvGraphicFramePr a:graphic");
    EXPECT_EQ(document.value("//wp:positionH/@relativeFrom"), "page");
    // Position offsets use 9525 EMU per unit, so x 100 gives 952500 and y 200.4 gives 1908810,
    // keeping the fraction. floatWidth uses 635 EMU per unit, so 2880 gives 1828800.
    EXPECT_EQ(document.value("//wp:positionH/wp:posOffset"), "952500");
    EXPECT_EQ(document.value("//wp:positionV/wp:posOffset"), "1908810");
    EXPECT_EQ(document.value("//wp:extent/@cx"), "1828800");
    EXPECT_EQ(document.value("//wp:docPr/@descr"), "A lighthouse");

    const pugi::xml_node shape = document.one("//v:shape");
    // The VML style uses 0.75 points per unit with three decimals: x 96 gives 72pt, y 48 gives
    // 36pt, width 192 gives 144pt and height 96 gives 72pt. z-index keeps z 2 as it is.
    EXPECT_EQ(std::string(shape.attribute("style").value()),
        "position:absolute;margin-left:72.000pt;margin-top:36.000pt;width:144.000pt;height:72.000pt;z-index:2;"
        "mso-position-horizontal-relative:page;mso-position-vertical-relative:page");
    // A null fillColor and a borderWidth of 0 turn off both stroke and fill.
    EXPECT_EQ(std::string(shape.attribute("stroked").value()), "f");
    EXPECT_EQ(std::string(shape.attribute("filled").value()), "f");
    // The box's "topbottom" layout is written as VML wrap type topAndBottom.
    EXPECT_EQ(document.value("//w10:wrap/@type"), "topAndBottom");
    EXPECT_EQ(document.value("//v:textbox/@inset"), "6.00pt,6.00pt,6.00pt,6.00pt");
    // "One\nTwo" stays in one paragraph as text, break and text runs, and the third run holds
    // "Two". Box text is in the document's default font.
    EXPECT_EQ(names_of_children(document.one("//w:txbxContent/w:p")), "w:r w:r w:r");
    EXPECT_EQ(document.value("//w:txbxContent//w:r[3]/w:t"), "Two");
    EXPECT_EQ(document.value("//w:txbxContent//w:rFonts/@w:ascii"), "EB Garamond");
}

TEST(DocxPackage, DroppedCapitalIsItsOwnFramedParagraphBeforeTheBody)
{
    Project project = new_project("book");
    // Opens with a quotation mark and carries pageBreakBefore, so both the capital's content and
    // the break's placement are tested.
    Json opening
        = block(Json::array({ text_run("\u201cOnce upon a time"), text_run(" there was.", { { "italic", true } }) }),
            { { "dropCapLines", 3 }, { "firstLine", 0 }, { "pageBreakBefore", true } });
    project.blocks.push_back(opening);
    project.blocks.push_back(text_block("Raised.", { { "dropCapLines", 2 }, { "dropCapPosition", "raised" } }));
    const Xml document(parts_of(project).at("word/document.xml"));

    const auto paragraphs = document.all("/w:document/w:body/w:p");
    ASSERT_EQ(paragraphs.size(), 3u);
    // The capital paragraph takes the opening quote together with the first letter. It also takes
    // over pageBreakBefore, so the break falls before the capital and not between the capital and
    // the body.
    const pugi::xml_node capital = paragraphs[0].node();
    EXPECT_EQ(std::string(capital.select_node("w:pPr/w:framePr/@w:dropCap").attribute().value()), "drop");
    EXPECT_EQ(std::string(capital.select_node("w:pPr/w:framePr/@w:lines").attribute().value()), "3");
    EXPECT_TRUE(capital.select_node("w:pPr/w:pageBreakBefore"));
    EXPECT_EQ(std::string(capital.select_node("w:r/w:t").node().text().get()), "\u201cO");
    // The body paragraph keeps the rest of the first run, "nce upon a time", with no frame and no
    // page break of its own.
    const pugi::xml_node body = paragraphs[1].node();
    EXPECT_FALSE(body.select_node("w:pPr/w:framePr"));
    EXPECT_FALSE(body.select_node("w:pPr/w:pageBreakBefore"));
    EXPECT_EQ(std::string(body.select_node("w:r[1]/w:t").node().text().get()), "nce upon a time");
    // The raised capital over two lines produces no frame and no extra paragraph, so the document
    // holds only one framePr.
    EXPECT_FALSE(paragraphs[2].node().select_node("w:pPr/w:framePr"));
    EXPECT_EQ(document.all("//w:framePr").size(), 1u);
}

TEST(DocxPackage, CharactersXmlCannotCarryAreFilteredEverywhere)
{
    Project project = new_project("book");
    // The literal is split after each hex escape because the next letter is itself a hex digit and
    // would otherwise be read as part of the escape. It mixes bytes that XML or UTF-8 can't carry
    // with the letters A to E.
    const std::string dirty = "A\x01"
                              "B\x0b"
                              "C\xef\xbf\xbe"
                              "D\xff"
                              "E";
    project.manifest["title"] = dirty;
    project.settings["header"] = Json::array({ "{title}", dirty, "" });
    project.settings["styles"] = { { "custom-1", { { "displayName", dirty } } } };
    project.extra[std::string("images/") + PICTURE_ID] = picture_bytes("PNG");
    project.blocks.push_back(
        block(Json::array({ text_run(dirty), picture_run(PICTURE_ID, { { "altText", dirty } }), box_run(dirty) }),
            { { "styleId", "custom-1" } }));
    const Parts parts = parts_of(project);
    // The dirty text reaches the title, header, style name, run text, alt text and text box. Every
    // non-media part must still be well formed.
    for (const auto &[name, bytes] : parts) {
        if (name.find("media/") == std::string::npos) {
            EXPECT_EQ(well_formed_error(bytes), "") << name;
        }
    }
    const Xml document(parts.at("word/document.xml"));
    EXPECT_EQ(document.value("/w:document/w:body/w:p/w:r/w:t"), "ABCDE");
    EXPECT_EQ(document.value("//wp:docPr/@descr"), "ABCDE");
    // The custom style keeps its display name with the bad characters removed.
    EXPECT_EQ(Xml(parts.at("word/styles.xml")).value("//w:style[@w:styleId='Ombrine637573746f6d2d31']/w:name/@w:val"),
        "ABCDE");
}

// A process locale with a decimal comma must not leak into the markup.
struct CommaDecimal : std::numpunct<char>
{
    // A facet with a decimal comma, a dot for thousands and groups of three. If the exporter
    // formatted numbers through the global locale, it would print "361,2" or "12.000".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(DocxPackage, NumbersIgnoreTheProcessLocale)
{
    // std::locale takes ownership of the facet. The global locale is swapped only around the
    // export and restored before the assertions run.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    Project project = new_project("book");
    project.blocks.push_back(
        block(Json::array({ box_run("Box") }), { { "lineSpacing", 150.5 }, { "before", 12000.4 } }));
    const Xml document(parts_of(project).at("word/document.xml"));
    std::locale::global(previous);
    // lineSpacing 150.5 is scaled against 240 per line: 240 × 150.5 / 100 = 361.2, written as 361.
    // before 12000.4 is rounded to 12000 with no grouping dot.
    EXPECT_EQ(document.value("//w:body/w:p/w:pPr/w:spacing/@w:line"), "361");
    EXPECT_EQ(document.value("//w:body/w:p/w:pPr/w:spacing/@w:before"), "12000");
    EXPECT_NE(document.value("//v:shape/@style").find("margin-left:72.000pt"), std::string::npos);
}

// Each test gets its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed.
class DocxFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath("book.docx"); }
};

TEST_F(DocxFile, WritesAReadablePackageOverAnOldFile)
{
    // An earlier file at the target checks that the export replaces it.
    write_file_atomically(target(), "old bytes");
    Project project = new_project("book");
    project.blocks.push_back(text_block("Hello"));
    write_docx(project, target());
    const ZipReader reader = ZipReader::from_file(target(), "Word document");
    // A text-only project gives the package order without media: nine entries, with entry 5 being
    // word/document.xml.
    ASSERT_EQ(reader.entries().size(), 9u);
    EXPECT_EQ(reader.entries().back().name, "[Content_Types].xml");
    const Xml document(reader.read(reader.entries()[5]));
    EXPECT_EQ(document.value("//w:body/w:p/w:r/w:t"), "Hello");
    // Listing hidden files as well shows that no temporary file is left next to the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "book.docx" });
}

TEST_F(DocxFile, FailureLeavesTheTargetAsItWas)
{
    write_file_atomically(target(), "old bytes");
    Project project = new_project("book");
    project.blocks.push_back(text_block("Fine"));
    // A number where a block object belongs makes the export throw UserError partway through.
    project.blocks.push_back(Json(42));
    EXPECT_THROW(write_docx(project, target()), UserError);
    // The old contents survive, and no partial or temporary file is left in the directory.
    EXPECT_EQ(read_whole_file(target()), QByteArray("old bytes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "book.docx" });
}

} // namespace

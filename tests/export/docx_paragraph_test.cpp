/*
 * Checks how the DOCX exporter writes runs, paragraph properties, lists and styles. Most cases go
 * through single, which puts one block into a book project with optional settings changes and
 * returns its word/document.xml. RunRule runs one test over a table of RunCase rows. Each row
 * compares the serialized children of the run's w:rPr with expected markup, showing that a run
 * writes only what differs from its paragraph's style. RunText calls docx::run_text directly on a
 * bare pugixml node, with no project involved.
 */
#include "docx_fixtures.h"

#include "export/docx_runs.h"

using namespace ombrine;
using namespace ombrine::test;

namespace {

// A run look matching the Normal style in a fresh book project, so a plain run writes an empty
// w:rPr.
const Json PLAIN
    = { { "font", "EB Garamond" }, { "size", 12 }, { "bold", false }, { "italic", false }, { "underline", false } };

// Overlays changes key by key with update onto the copy it received, leaving the caller's base as
// it was.
Json with(Json base, const Json &changes)
{
    base.update(changes);
    return base;
}

// The document part of a project with one paragraph.
Xml single(const Json &paragraph_block, const Json &settings_changes = Json::object())
{
    Project project = new_project("book");
    // Settings changes are merged before export, so cases can restyle Normal or change the
    // document font size.
    project.settings.update(settings_changes);
    project.blocks.push_back(paragraph_block);
    return Xml(parts_of(project).at("word/document.xml"));
}

struct RunCase
{
    const char *name;
    Json run;
    Json paragraph;
    Json settings;
    const char *properties; // serialized children of w:rPr
};

// format_raw with an empty indent prints the children with no whitespace between them, matching
// the compact expected strings.
std::string serialized_children(pugi::xml_node parent)
{
    std::ostringstream out;
    for (pugi::xml_node child : parent.children())
        child.print(out, "", pugi::format_raw);
    return out.str();
}

class RunRule : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(RunRule, WritesOnlyWhatDiffersFromTheParagraphStyle)
{
    const RunCase &c = GetParam();
    const Xml document = single(block(Json::array({ c.run }), c.paragraph), c.settings);
    const pugi::xml_node properties = document.one("/w:document/w:body/w:p/w:r/w:rPr");
    ASSERT_TRUE(properties);
    EXPECT_EQ(serialized_children(properties), c.properties);
}

// A Normal style with its own colour, highlight and superscript. A run that sets none of these
// must write values that undo them.
const Json RED_NORMAL = { { "styles",
    { { "normal", { { "color", "#aa0000" }, { "highlight", "#ffff00" }, { "vertical", "superscript" } } } } } };

// In a heading1 paragraph, a plain run turns the style's bold off and writes size 24 half-points
// for 12pt. The "yellow" highlight becomes a ffff00 shading fill. Under RED_NORMAL, a run without
// its own colour writes auto, a clear auto fill and baseline. Size 11 with a document fontSize of
// 11 writes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, RunRule,
    ::testing::Values(
        RunCase { "PlainRunInNormal", with(PLAIN, { { "text", "a" } }), Json::object(), Json::object(), "" },
        RunCase { "BoldRunInNormal", with(PLAIN, { { "text", "a" }, { "bold", true } }), Json::object(), Json::object(),
            "<w:b w:val=\"1\"/>" },
        RunCase { "PlainRunInHeadingTurnsBoldOffAndSizeDown", with(PLAIN, { { "text", "a" } }),
            { { "styleId", "heading1" } }, Json::object(), "<w:b w:val=\"0\"/><w:sz w:val=\"24\"/>" },
        RunCase { "OtherFontAndUnderline", with(PLAIN, { { "text", "a" }, { "font", "Lora" }, { "underline", true } }),
            Json::object(), Json::object(),
            "<w:rFonts w:ascii=\"Lora\" w:hAnsi=\"Lora\" w:cs=\"Lora\" w:eastAsia=\"Lora\"/><w:u w:val=\"single\"/>" },
        RunCase { "OwnColourHighlightAndSubscript",
            with(PLAIN,
                { { "text", "a" }, { "color", "#112233" }, { "highlight", "yellow" }, { "vertical", "subscript" } }),
            Json::object(), Json::object(),
            "<w:color w:val=\"112233\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"ffff00\"/>"
            "<w:vertAlign w:val=\"subscript\"/>" },
        RunCase { "NothingOfItsOwnInAColouredStyle", with(PLAIN, { { "text", "a" } }), Json::object(), RED_NORMAL,
            "<w:color w:val=\"auto\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"auto\"/>"
            "<w:vertAlign w:val=\"baseline\"/>" },
        RunCase { "DocumentSizeFollowsTheNormalStyle", with(PLAIN, { { "text", "a" }, { "size", 11 } }), Json::object(),
            { { "fontSize", 11 } }, "" }),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(RunText, TabsBreaksAndSoftHyphensBecomeElementsAndControlsVanish)
{
    pugi::xml_document document;
    pugi::xml_node run_node = document.append_child("w:r");
    // The literal is split after \x1f so that "f" is not read as part of the hex escape.
    docx::run_text(run_node,
        "a\tb\nc\u2028d\u00ade\x01\x1f"
        "f");
    // A tab becomes w:tab, both a newline and U+2028 become w:br, and U+00AD becomes w:softHyphen.
    // The controls 0x01 and 0x1f are dropped, so "e" and "f" join in the last w:t.
    EXPECT_EQ(names_of_children(run_node), "w:t w:tab w:t w:br w:t w:br w:t w:softHyphen w:t");
    EXPECT_EQ(std::string(run_node.last_child().text().get()), "ef");
    // Text elements keep their spaces through xml:space="preserve".
    EXPECT_EQ(std::string(run_node.first_child().attribute("xml:space").value()), "preserve");
}

TEST(ParagraphProperties, BodyParagraphWritesWhatTheEditorShows)
{
    // The editor indents a paragraph that leaves out its first-line indent.
    const Xml document = single(text_block("Body"));
    const pugi::xml_node properties = document.one("//w:body/w:p/w:pPr");
    // Widow control is on unless the settings turn it off, and it is written explicitly as val 1.
    EXPECT_EQ(names_of_children(properties), "w:pStyle w:widowControl w:ind");
    EXPECT_EQ(document.value("//w:pStyle/@w:val"), "Normal");
    EXPECT_EQ(document.value("//w:ind/@w:firstLine"), "360");
    EXPECT_EQ(document.value("//w:widowControl/@w:val"), "1");
}

TEST(ParagraphProperties, EveryKeyInSchemaOrder)
{
    const Xml document = single(text_block("Body",
                                    { { "styleId", "heading2" }, { "keepTogether", true }, { "pageBreakBefore", true },
                                        { "lineSpacingExact", 300 }, { "before", 100 }, { "firstLine", -200 },
                                        { "left", 400 }, { "alignment", 8 } }),
        { { "widowOrphanControl", false } });
    EXPECT_EQ(names_of_children(document.one("//w:body/w:p/w:pPr")),
        "w:pStyle w:keepNext w:keepLines w:pageBreakBefore w:widowControl w:spacing w:ind w:jc w:outlineLvl");
    EXPECT_EQ(document.value("//w:pStyle/@w:val"), "Heading2");
    EXPECT_EQ(document.value("//w:widowControl/@w:val"), "0");
    EXPECT_EQ(document.value("//w:spacing/@w:line"), "300");
    EXPECT_EQ(document.value("//w:spacing/@w:lineRule"), "exact");
    EXPECT_EQ(document.value("//w:spacing/@w:after"), "0");
    EXPECT_EQ(document.value("//w:ind/@w:hanging"), "200");
    EXPECT_EQ(document.value("//w:jc/@w:val"), "both");
    EXPECT_EQ(document.value("//w:outlineLvl/@w:val"), "1");
}

TEST(ParagraphProperties, ScenesAndPageBreaks)
{
    Project project = new_project("book");
    project.settings["font"] = "Lora";
    project.settings["fontSize"] = 13;
    project.blocks.push_back({ { "id", uid() }, { "type", "sceneBreak" }, { "runs", Json::array() } });
    project.blocks.push_back(
        { { "id", uid() }, { "type", "pageBreak" }, { "paragraph", Json::object() }, { "runs", Json::array() } });
    const Xml document(parts_of(project).at("word/document.xml"));
    // A scene break is written as centred "* * *" text.
    EXPECT_EQ(document.value("//w:body/w:p[1]/w:r/w:t"), "* * *");
    EXPECT_EQ(document.value("//w:body/w:p[1]/w:pPr/w:jc/@w:val"), "center");
    // Unindented, in the document's font and size: all of it the Normal style's.
    EXPECT_FALSE(document.one("//w:body/w:p[1]/w:pPr/w:ind"));
    EXPECT_FALSE(document.one("//w:body/w:p[1]/w:r/w:rPr").first_child());
    // The page break block becomes a paragraph with pageBreakBefore.
    EXPECT_TRUE(document.one("//w:body/w:p[2]/w:pPr/w:pageBreakBefore"));
}

TEST(ParagraphProperties, ListLevelsShareOneNumberingAndIndentBy600)
{
    Project project = new_project("book");
    const std::string list = uid();
    // Three numbered items at levels 1 to 3 share one list id. The bullet item that follows has an
    // id of its own.
    for (int level = 1; level <= 3; ++level) {
        Json item = block(Json::array({ text_run("Item", { { "font", "Lora" }, { "size", 11 } }) }));
        item["list"] = { { "id", list }, { "level", level }, { "style", "number" } };
        project.blocks.push_back(item);
    }
    Json bullet = text_block("Bullet");
    bullet["list"] = { { "id", uid() }, { "level", 1 }, { "style", "bullet" } };
    project.blocks.push_back(bullet);
    const Parts parts = parts_of(project);
    const Xml document(parts.at("word/document.xml"));

    // Level 3 is written as ilvl 2, so project levels count from 1 and markup levels from 0. Its
    // indent is 600 × 3 = 1800 with a 300 hanging.
    EXPECT_EQ(document.value("//w:body/w:p[3]/w:pPr/w:numPr/w:ilvl/@w:val"), "2");
    EXPECT_EQ(document.value("//w:body/w:p[3]/w:pPr/w:numPr/w:numId/@w:val"), "1");
    EXPECT_EQ(document.value("//w:body/w:p[3]/w:pPr/w:ind/@w:left"), "1800");
    EXPECT_EQ(document.value("//w:body/w:p[3]/w:pPr/w:ind/@w:hanging"), "300");
    // The paragraph mark's properties carry the run's font, so the list label matches the item's
    // text.
    EXPECT_EQ(document.value("//w:body/w:p[3]/w:pPr/w:rPr/w:rFonts/@w:ascii"), "Lora");
    EXPECT_EQ(document.value("//w:body/w:p[4]/w:pPr/w:numPr/w:numId/@w:val"), "2");

    const Xml numbering(parts.at("word/numbering.xml"));
    // Each list id gets its own abstract numbering, and the first defines eight levels.
    EXPECT_EQ(numbering.all("//w:abstractNum").size(), 2u);
    EXPECT_EQ(numbering.all("//w:abstractNum[1]/w:lvl").size(), 8u);
    EXPECT_EQ(numbering.value("//w:abstractNum[1]/w:lvl[@w:ilvl='1']/w:numFmt/@w:val"), "lowerLetter");
    EXPECT_EQ(numbering.value("//w:abstractNum[1]/w:lvl[@w:ilvl='1']/w:lvlText/@w:val"), "%2.");
    EXPECT_EQ(numbering.value("//w:abstractNum[2]/w:lvl[@w:ilvl='4']/w:lvlText/@w:val"), "\u25e6");
    // The numbering part's level indents agree with the document's: ilvl 2 is again 1800.
    EXPECT_EQ(numbering.value("//w:abstractNum[2]/w:lvl[@w:ilvl='2']/w:pPr/w:ind/@w:left"), "1800");
    EXPECT_EQ(numbering.value("//w:num[@w:numId='2']/w:abstractNumId/@w:val"), "2");
}

TEST(StylesPart, BuiltinsThenCustomStylesByNameWrittenInFull)
{
    Project project = new_project("book");
    project.settings["styles"] = {
        { "custom-b", { { "displayName", "zebra Quote" }, { "italic", true }, { "paragraph", { { "left", 720 } } } } },
        { "custom-a", { { "displayName", "Aside Note" }, { "color", "#336699" } } }, { "normal", { { "size", 11 } } }
    };
    // The paragraph names its style as "ZEBRA quote", which differs in letter case from the
    // display name.
    project.blocks.push_back(text_block("Quoted", { { "style", "ZEBRA quote" } }));
    const Parts parts = parts_of(project);
    const Xml styles(parts.at("word/styles.xml"));

    std::vector<std::string> ids;
    for (const auto &found : styles.all("//w:style"))
        ids.push_back(found.node().attribute("w:styleId").value());
    // Built-in styles come in a fixed order, followed by the custom ones, with "Aside Note" before
    // "zebra Quote".
    EXPECT_EQ(ids,
        (std::vector<std::string> { "Normal", "NoSpacing", "Heading1", "Heading2", "Heading3",
            "Ombrine637573746f6d2d61", "Ombrine637573746f6d2d62" }));
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Normal']/@w:default"), "1");
    // Normal size 11 is written as 22 half-points. Normal has no basedOn, being the root the other
    // styles are based on.
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Normal']/w:rPr/w:sz/@w:val"), "22");
    EXPECT_FALSE(styles.one("//w:style[@w:styleId='Normal']/w:basedOn"));
    EXPECT_EQ(names_of_children(styles.one("//w:style[@w:styleId='Heading1']")),
        "w:name w:basedOn w:next w:qFormat w:pPr w:rPr");
    EXPECT_EQ(names_of_children(styles.one("//w:style[@w:styleId='Heading1']/w:pPr")),
        "w:keepNext w:widowControl w:spacing w:ind w:jc w:outlineLvl");
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Heading1']/w:pPr/w:spacing/@w:before"), "240");
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Heading1']/w:rPr/w:sz/@w:val"), "40");
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Ombrine637573746f6d2d62']/w:name/@w:val"), "zebra Quote");
    EXPECT_EQ(styles.value("//w:style[@w:styleId='Ombrine637573746f6d2d61']/w:rPr/w:color/@w:val"), "336699");

    // The paragraph finds its custom style by name in any letter case.
    const Xml document(parts.at("word/document.xml"));
    EXPECT_EQ(document.value("//w:body/w:p/w:pPr/w:pStyle/@w:val"), "Ombrine637573746f6d2d62");
    // The run sets no italic of its own, so it writes i val 0 against the custom style's italic.
    EXPECT_EQ(document.value("//w:body/w:p/w:r/w:rPr/w:i/@w:val"), "0");
}

} // namespace

/*
 * Exercises the Word importer on small packages built in memory: bodies and optional styles, theme
 * and numbering parts go through DocxParts, import_parts or import_body, and each test checks the
 * resulting blocks, page settings, image bytes in extra and warning labels. import_styled attaches
 * the shared style, theme and numbering fixtures, while paragraph, listed, drawing and
 * image_relationship assemble WordprocessingML fragments. Parameterised suites list their cases in
 * tables for on/off values, outline numbering, page break positions, run marks and warning labels,
 * and each case's first field names the generated test.
 */
#include "docx_builder.h"

#include "common/errors.h"
#include "importers/word_package.h"
#include "importers/word_reader.h"
#include "model/package.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::DocxParts;
using test::has_warning;
using test::import_body;
using test::import_parts;
using test::paragraph;
using test::text_of;

// docDefaults set sz 22 and the minor theme font; Heading2 bears a built-in heading name while
// Quote and Loud have no native counterpart; LoopA and LoopB base on each other; Emph is a
// character style; Listed and OutlineList carry numbering through their paragraph properties.
const char *const WORD_STYLES = R"(
<w:docDefaults>
  <w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/><w:sz w:val="22"/></w:rPr></w:rPrDefault>
  <w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>
</w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>
  <w:pPr><w:keepNext/><w:spacing w:before="40" w:after="0"/></w:pPr>
  <w:rPr><w:rFonts w:ascii="Lora"/><w:color w:val="2F5496"/><w:sz w:val="26"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/>
  <w:pPr><w:jc w:val="center"/><w:ind w:left="864" w:right="864"/></w:pPr><w:rPr><w:i/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Loud"><w:name w:val="Loud"/><w:rPr><w:b/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="LoopA"><w:name w:val="Loop A"/><w:basedOn w:val="LoopB"/></w:style>
<w:style w:type="paragraph" w:styleId="LoopB"><w:name w:val="Loop B"/><w:basedOn w:val="LoopA"/></w:style>
<w:style w:type="character" w:styleId="Emph"><w:name w:val="Emph"/><w:rPr><w:i/><w:u w:val="single"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Listed"><w:name w:val="Listed"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>
<w:style w:type="numbering" w:styleId="OutlineList"><w:name w:val="Outline List"/>
  <w:pPr><w:numPr><w:numId w:val="5"/></w:numPr></w:pPr></w:style>
)";

// Only the minor Latin typeface matters here: the asciiTheme minorHAnsi in docDefaults resolves to
// it.
const char *const THEME = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>
<a:fontScheme name="x"><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont>
<a:minorFont><a:latin typeface="Merriweather"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";

// numId 1 and 2 reach their definitions directly; 3 reaches abstract 2, which only links to the
// OutlineList numbering style, whose numId 5 leads on to abstract 3; 4 names abstract 99, which
// does not exist.
const char *const NUMBERING = R"(
<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/></w:lvl>
  <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>
  <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="upperRoman"/></w:lvl></w:abstractNum>
<w:abstractNum w:abstractNumId="2"><w:numStyleLink w:val="OutlineList"/></w:abstractNum>
<w:abstractNum w:abstractNumId="3"><w:styleLink w:val="OutlineList"/>
  <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
<w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>
<w:num w:numId="4"><w:abstractNumId w:val="99"/></w:num>
<w:num w:numId="5"><w:abstractNumId w:val="3"/></w:num>
)";

ImportResult import_styled(const std::string &body)
{
    DocxParts parts { body };
    parts.styles = WORD_STYLES;
    parts.theme = THEME;
    parts.numbering = NUMBERING;
    return import_parts(parts);
}

// level is Word's zero-based w:ilvl; the importer reports it plus one, so level 0 gives list level
// 1.
std::string listed(const std::string &text, int num_id, int level)
{
    return paragraph(text,
        "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(num_id)
            + "\"/></w:numPr>");
}

TEST(WordStyles, NormalParagraphCarriesWordDefaultsAndThemeFont)
{
    const ImportResult result = import_styled(paragraph("Plain words."));
    ASSERT_EQ(result.project.blocks.size(), 1u);
    const Json &block = result.project.blocks[0];
    EXPECT_EQ(block["paragraph"]["style"], "Normal");
    EXPECT_EQ(block["paragraph"]["after"], 160);
    // The default line of 259 with the auto rule is 259 / 240 = 1.079 lines, reported as about
    // 107.9 percent; sz 22 is in half-points, hence size 11.
    EXPECT_NEAR(block["paragraph"]["lineSpacing"].get<double>(), 107.9, 0.1);
    ASSERT_EQ(block["runs"].size(), 1u);
    EXPECT_EQ(block["runs"][0]["size"], 11.0);
    EXPECT_EQ(block["runs"][0]["font"], "Merriweather");
    EXPECT_EQ(block["runs"][0]["text"], "Plain words.");
    EXPECT_EQ(result.project.manifest["title"], "Sample");
    EXPECT_EQ(result.project.manifest["importSourceType"], "docx");
    EXPECT_EQ(result.project.manifest["documentType"], "document");
    EXPECT_TRUE(result.warnings.empty());
}

TEST(WordStyles, BuiltInHeadingBecomesNativeHeadingWithWordFormatting)
{
    const ImportResult result = import_styled(paragraph("Title", "<w:pStyle w:val=\"Heading2\"/>"));
    const Json &block = result.project.blocks[0];
    EXPECT_EQ(block["paragraph"]["style"], "Heading 2");
    // The native heading gets a lowercase styleId, and the style's keepNext, spacing and run
    // properties come along, with sz 26 half-points giving 13 and the colour lowercased with a
    // leading #.
    EXPECT_EQ(block["paragraph"]["styleId"], "heading2");
    EXPECT_EQ(block["paragraph"]["keepNext"], true);
    EXPECT_EQ(block["paragraph"]["before"], 40);
    const Json &run = block["runs"][0];
    EXPECT_EQ(run["font"], "Lora");
    EXPECT_EQ(run["size"], 13.0);
    EXPECT_EQ(run["color"], "#2f5496");
    EXPECT_EQ(run["bold"], true); // the native heading's weight stays
}

TEST(WordStyles, UnknownStyleNameBecomesNormalWithDirectFormatting)
{
    const ImportResult result = import_styled(paragraph("Said softly.", "<w:pStyle w:val=\"Quote\"/>"));
    const Json &block = result.project.blocks[0];
    EXPECT_EQ(block["paragraph"]["style"], "Normal");
    // Quote has no native counterpart, so its formatting is applied directly: jc center becomes 4,
    // the value of Qt::AlignHCenter, and the 864 left indent and italic carry over.
    EXPECT_EQ(block["paragraph"]["alignment"], 4);
    EXPECT_EQ(block["paragraph"]["left"], 864);
    EXPECT_EQ(block["runs"][0]["italic"], true);
}

TEST(WordStyles, CharacterStyleChainAndOwnPropertiesApplyInOrder)
{
    const ImportResult result = import_styled(
        R"(<w:p><w:r><w:rPr><w:rStyle w:val="Emph"/><w:u w:val="none"/><w:rFonts w:ascii="Comic Sans MS"/></w:rPr>)"
        R"(<w:t>styled</w:t></w:r></w:p>)");
    // Emph brings italic and single underline, then the run's own w:u none turns the underline
    // off; the font outside the collection is replaced by a collection font and warned about.
    const Json &run = result.project.blocks[0]["runs"][0];
    EXPECT_EQ(run["italic"], true);
    EXPECT_EQ(run["underline"], false);
    EXPECT_EQ(run["font"], "EB Garamond");
    EXPECT_TRUE(has_warning(result, "fonts outside the Ombrine font collection"));
}

TEST(WordStyles, BasedOnLoopIsReportedAndDoesNotHang)
{
    // The basedOn walk through LoopA and LoopB must stop, keep the text and report the cycle.
    const ImportResult result = import_styled(paragraph("Round", "<w:pStyle w:val=\"LoopA\"/>"));
    EXPECT_EQ(text_of(result.project.blocks[0]), "Round");
    EXPECT_TRUE(has_warning(result, "cyclic styles"));
}

// value is the w:val text, empty meaning no attribute at all, and bold is the expected result for
// the run.
struct OnOffCase
{
    const char *name;
    const char *value;
    bool bold;
};

class WordOnOff : public testing::TestWithParam<OnOffCase>
{
};

TEST_P(WordOnOff, RunValueOverridesBoldStyle)
{
    // An empty value leaves <w:b/> bare, which counts as on.
    const std::string attribute = GetParam().value[0] ? std::string(" w:val=\"") + GetParam().value + "\"" : "";
    // The Loud style already sets bold, so only the run's w:b value decides the outcome: 0, false
    // and off clear it.
    const ImportResult result = import_styled(R"(<w:p><w:pPr><w:pStyle w:val="Loud"/></w:pPr><w:r><w:rPr><w:b)"
        + attribute + R"(/></w:rPr><w:t>x</w:t></w:r></w:p>)");
    EXPECT_EQ(result.project.blocks[0]["runs"][0]["bold"], GetParam().bold);
}

INSTANTIATE_TEST_SUITE_P(Values, WordOnOff,
    testing::Values(OnOffCase { "zero", "0", false }, OnOffCase { "false", "false", false },
        OnOffCase { "off", "off", false }, OnOffCase { "one", "1", true }, OnOffCase { "on", "on", true },
        OnOffCase { "absent", "", true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordParagraphs, BoundsReplaceImpossibleNumbers)
{
    // Impossible numbers are replaced, not clamped: the huge left indent and the negative before
    // give 0, an auto line of 24000 / 240 = 100 lines falls back to 120 percent, and sizes of 4000
    // or nan half-points fall back to 12; hanging 360 still becomes firstLine -360.
    const ImportResult result = import_body(
        R"(<w:p><w:pPr><w:ind w:left="99999999" w:hanging="360"/><w:spacing w:before="-5" w:line="24000" w:lineRule="auto"/></w:pPr>)"
        R"(<w:r><w:rPr><w:sz w:val="4000"/></w:rPr><w:t>x</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:spacing w:line="300" w:lineRule="exact"/></w:pPr><w:r><w:rPr><w:sz w:val="nan"/></w:rPr><w:t>y</w:t></w:r></w:p>)");
    const Json &first = result.project.blocks[0]["paragraph"];
    EXPECT_EQ(first["left"], 0);
    EXPECT_EQ(first["firstLine"], -360);
    EXPECT_EQ(first["before"], 0);
    EXPECT_EQ(first["lineSpacing"], 120.0);
    EXPECT_EQ(result.project.blocks[0]["runs"][0]["size"], 12);
    const Json &second = result.project.blocks[1]["paragraph"];
    // The exact rule keeps the twips value as lineSpacingExact instead of a percentage.
    EXPECT_EQ(second["lineSpacingExact"], 300);
    EXPECT_EQ(result.project.blocks[1]["runs"][0]["size"], 12);
    EXPECT_TRUE(has_warning(result, "unusual formatting"));
}

TEST(WordBreaks, PageBreakInsideParagraphSplitsIt)
{
    const ImportResult result
        = import_body(R"(<w:p><w:r><w:t>before</w:t><w:br w:type="page"/><w:t>after</w:t></w:r></w:p>)"
                      R"(<w:p><w:r><w:t>ending</w:t><w:br w:type="page"/></w:r></w:p>)"
            + paragraph("next page"));
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(text_of(blocks[0]), "before");
    EXPECT_EQ(text_of(blocks[1]), "after");
    EXPECT_EQ(blocks[1]["paragraph"]["pageBreakBefore"], true);
    EXPECT_EQ(text_of(blocks[2]), "ending");
    EXPECT_EQ(text_of(blocks[3]), "next page");
    EXPECT_EQ(blocks[3]["paragraph"]["pageBreakBefore"], true);
}

TEST(WordBreaks, TheSceneBreakMarkerParagraphBecomesASceneBreak)
{
    // The second paragraph reads "* * *" only when its two runs are joined, and it still becomes a
    // scene break; "* * * and then", "***" and a list item with the marker text stay ordinary
    // paragraphs.
    const ImportResult result = import_body(paragraph("Night fell.")
        + R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">* </w:t></w:r>)"
          R"(<w:r><w:rPr><w:b/></w:rPr><w:t>* *</w:t></w:r></w:p>)"
        + paragraph("Morning came.") + paragraph("* * * and then") + paragraph("***")
        + R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>* * *</w:t></w:r></w:p>)");
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[1]["type"], "sceneBreak");
    EXPECT_EQ(blocks[1]["runs"], Json::array());
    for (std::size_t i : { 0, 2, 3, 4, 5 })
        EXPECT_EQ(blocks[i]["type"], "paragraph") << i;
    EXPECT_EQ(text_of(blocks[3]), "* * * and then");
}

TEST(WordBreaks, LineBreaksTabsAndHyphensBecomeCharacters)
{
    const ImportResult result = import_body(
        R"(<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t><w:noBreakHyphen/><w:softHyphen/><w:cr/>)"
        R"(<w:br w:type="column"/><w:t xml:space="preserve"> </w:t></w:r></w:p>)");
    // w:br and w:cr become U+2028 line separators, as does a column break along with a warning;
    // w:tab becomes a tab, noBreakHyphen U+2011 and softHyphen U+00AD.
    EXPECT_EQ(text_of(result.project.blocks[0]), "a\u2028b\tc\u2011\u00ad\u2028\u2028 ");
    EXPECT_TRUE(has_warning(result, "column breaks"));
}

TEST(WordBreaks, NextPageSectionStartsNewPageContinuousOnlyWarns)
{
    // A section's type says how that section begins after the one before.
    const ImportResult result = import_body(paragraph("one", "<w:sectPr/>")
        + paragraph("two", "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>") + paragraph("three")
        + "<w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>");
    // The sectPr in "one" closes the first section and the one in "two" closes the second, whose
    // continuous type keeps "two" on the page before; the body-level sectPr governs "three" and
    // its nextPage type starts a page.
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_FALSE(blocks[1]["paragraph"].value("pageBreakBefore", false));
    EXPECT_EQ(blocks[2]["paragraph"]["pageBreakBefore"], true);
    EXPECT_TRUE(has_warning(result, "continuous section layout"));
}

TEST(WordPageSetup, FirstSectionGivesPageAndLaterDifferenceWarns)
{
    const ImportResult result = import_body(
        paragraph("a",
            R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"
            R"(<w:pgMar w:top="720" w:bottom="-20" w:left="1000" w:right="1100" w:gutter="50"/></w:sectPr>)")
        + paragraph("b") + R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)");
    const Json &settings = result.project.settings;
    // The first section wins: landscape is kept as an orientation flag while width and height are
    // stored short side first, the negative bottom margin becomes 0, and left and right become
    // inside and outside.
    EXPECT_EQ(settings["orientation"], "landscape");
    EXPECT_EQ(settings["width"], 11906);
    EXPECT_EQ(settings["height"], 16838);
    EXPECT_EQ(settings["top"], 720);
    EXPECT_EQ(settings["bottom"], 0);
    EXPECT_EQ(settings["inside"], 1000);
    EXPECT_EQ(settings["outside"], 1100);
    EXPECT_EQ(settings["gutter"], 50);
    EXPECT_EQ(settings["mirrored"], false);
    EXPECT_TRUE(has_warning(result, "section-specific page setup uses the first section"));
}

TEST(WordPageSetup, UnusablePageKeepsDefaults)
{
    const ImportResult result = import_body(paragraph("a") + R"(<w:sectPr><w:pgSz w:w="500" w:h="x"/></w:sectPr>)");
    // A 500-twip width and a non-numeric height are unusable, so the default width of 12240 twips,
    // 8.5 inches, stays and a page setup warning is added.
    EXPECT_EQ(result.project.settings["width"], 12240);
    EXPECT_TRUE(has_warning(result, "page setup"));
}

TEST(WordLists, BulletListSharesOneIdAcrossLevels)
{
    // Items from numId 1 at ilvl 0 and 1 share one bullet list id at levels 1 and 2, as does the
    // paragraph in the Listed style, which inherits numId 1; numId 2 gets its own numbered list.
    const ImportResult result = import_styled(listed("a", 1, 0) + listed("b", 1, 1) + listed("c", 1, 0)
        + listed("one", 2, 0) + paragraph("from style", "<w:pStyle w:val=\"Listed\"/>"));
    const auto &blocks = result.project.blocks;
    EXPECT_EQ(blocks[0]["list"]["style"], "bullet");
    EXPECT_EQ(blocks[0]["list"]["level"], 1);
    EXPECT_EQ(blocks[1]["list"]["level"], 2);
    EXPECT_EQ(blocks[0]["list"]["id"], blocks[2]["list"]["id"]);
    EXPECT_EQ(blocks[0]["list"]["id"], blocks[4]["list"]["id"]);
    EXPECT_EQ(blocks[3]["list"]["style"], "number");
    EXPECT_NE(blocks[3]["list"]["id"], blocks[0]["list"]["id"]);
    EXPECT_TRUE(result.warnings.empty());
}

TEST(WordLists, NumberingThroughListStyleOrMissingDefinitionStillImports)
{
    // numId 3 resolves through the OutlineList style to a decimal definition; 4's missing
    // definition and the unknown 77 still give list items, 77 at ilvl 2 giving level 3; numId 0
    // switches numbering off for its paragraph.
    const ImportResult result = import_styled(listed("linked", 3, 0) + listed("orphan", 4, 0) + listed("unknown", 77, 2)
        + listed("off", 0, 0) + listed("roman", 2, 1));
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0]["list"]["style"], "number");
    EXPECT_EQ(blocks[1]["list"]["style"], "bullet");
    EXPECT_EQ(blocks[2]["list"]["level"], 3);
    EXPECT_FALSE(blocks[3].contains("list"));
    EXPECT_TRUE(has_warning(result, "unusual list formatting"));
    EXPECT_TRUE(has_warning(result, "custom list numbering"));
}

struct OutlineCase
{
    const char *name;
    // format and text fill both levels of the definition that numId 7 points to.
    const char *format;
    const char *text; // null: no w:lvlText
    const char *list_style; // null: no list
};

class WordOutlineNumbering : public testing::TestWithParam<OutlineCase>
{
};

// Office suites attach outline numbering to heading styles; a level that shows
// nothing is no list, and the heading keeps its style and indents.
TEST_P(WordOutlineNumbering, OnlyLevelsThatShowALabelMakeAList)
{
    const OutlineCase &c = GetParam();
    // Heading2 takes numId 7 at ilvl 1 from its style along with zero indents, and Item uses numId
    // 7 at ilvl 0 directly, so both paragraphs see the same definition.
    DocxParts parts { paragraph("Chapter", "<w:pStyle w:val=\"Heading2\"/>") + listed("Item", 7, 0) };
    parts.styles = R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
        <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>
        <w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="7"/></w:numPr><w:ind w:left="0" w:firstLine="0"/></w:pPr>
        </w:style>)";
    const std::string level_text = c.text ? std::string("<w:lvlText w:val=\"") + c.text + "\"/>" : "";
    std::string levels;
    for (int level = 0; level < 2; ++level)
        levels += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + c.format
            + "\"/>" + level_text + "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>";
    parts.numbering = "<w:abstractNum w:abstractNumId=\"1\">" + levels
        + "</w:abstractNum><w:num w:numId=\"7\"><w:abstractNumId w:val=\"1\"/></w:num>";
    const ImportResult result = import_parts(parts);
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["paragraph"]["style"], "Heading 2");
    EXPECT_EQ(blocks[0]["paragraph"]["left"], 0);
    for (const Json &block : blocks) {
        if (c.list_style) {
            EXPECT_EQ(block["list"]["style"], c.list_style) << text_of(block);
        } else {
            EXPECT_FALSE(block.contains("list")) << text_of(block);
        }
    }
    // A level that shows no label makes no list and raises no warning either.
    if (!c.list_style) {
        EXPECT_TRUE(result.warnings.empty()) << testing::PrintToString(result.warnings);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, WordOutlineNumbering,
    testing::Values(OutlineCase { "FormatNoneEmptyText", "none", "", nullptr },
        OutlineCase { "FormatNoneWithPlaceholder", "none", "%1.", nullptr },
        OutlineCase { "DecimalWithEmptyText", "decimal", "", nullptr },
        OutlineCase { "DecimalWithOnlySpaces", "decimal", "  ", nullptr },
        OutlineCase { "DecimalWithPlaceholder", "decimal", "%2.", "number" },
        OutlineCase { "DecimalWithoutLevelText", "decimal", nullptr, "number" },
        OutlineCase { "BulletSymbol", "bullet", "\xE2\x80\xA2", "bullet" }),
    [](const auto &info) { return std::string(info.param.name); });

struct BreakCase
{
    const char *name;
    const char *body;
    const char *expected; // block texts, "|"-separated; "^" marks a block that starts a page
};

class WordPageBreaks : public testing::TestWithParam<BreakCase>
{
};

// Exactly one page break per Word break, wherever it sits in its paragraph;
// two breaks in a row leave one blank page, as Word does.
TEST_P(WordPageBreaks, GiveOneNewPageEach)
{
    const ImportResult result = import_body(GetParam().body);
    std::string seen;
    for (const Json &block : result.project.blocks) {
        // Builds the same "|" and "^" notation as the expected strings, one entry per block.
        if (!seen.empty())
            seen += '|';
        if (block["paragraph"].value("pageBreakBefore", false))
            seen += '^';
        seen += text_of(block);
    }
    EXPECT_EQ(seen, GetParam().expected);
}

// Plain string-literal macros, so each case's body is one concatenated literal; TEXT accepts only
// a literal.
#define PAGE_BREAK "<w:r><w:br w:type=\"page\"/></w:r>"
#define TEXT(t) "<w:r><w:t>" t "</w:t></w:r>"

// A break ending a paragraph moves to the next block, a paragraph holding only a break leaves no
// block of its own, and each further break in a row adds one empty block for the blank page
// between.
INSTANTIATE_TEST_SUITE_P(Positions, WordPageBreaks,
    testing::Values(BreakCase { "LeadingBreakStartsTheTextsPage",
                        "<w:p>" TEXT("Before") "</w:p><w:p>" PAGE_BREAK TEXT("Text") "</w:p><w:p>" TEXT("After") "</w:p>",
                        "Before|^Text|After" },
        BreakCase { "LeadingBreakOpeningTheDocument", "<w:p>" PAGE_BREAK TEXT("Text") "</w:p>", "^Text" },
        BreakCase { "BreakInTheMiddle", "<w:p>" TEXT("One") PAGE_BREAK TEXT("Two") "</w:p>", "One|^Two" },
        BreakCase { "BreakEndingAParagraph", "<w:p>" TEXT("One") PAGE_BREAK "</w:p><w:p>" TEXT("Two") "</w:p>",
            "One|^Two" },
        BreakCase { "BreakAloneInAParagraph", "<w:p>" TEXT("One") "</w:p><w:p>" PAGE_BREAK "</w:p><w:p>" TEXT(
                                                  "Two") "</w:p>",
            "One|^Two" },
        BreakCase { "TwoBreakParagraphsInARow",
            "<w:p>" TEXT("One") "</w:p><w:p>" PAGE_BREAK "</w:p><w:p>" PAGE_BREAK "</w:p><w:p>" TEXT("Two") "</w:p>",
            "One|^|^Two" },
        BreakCase { "TwoBreaksOpeningAParagraph", "<w:p>" TEXT("One") "</w:p><w:p>" PAGE_BREAK PAGE_BREAK TEXT(
                                                      "Two") "</w:p>",
            "One|^|^Two" },
        BreakCase { "EndingBreakThenLeadingBreak",
            "<w:p>" TEXT("One") PAGE_BREAK "</w:p><w:p>" PAGE_BREAK TEXT("Two") "</w:p>", "One|^|^Two" }),
    [](const auto &info) { return std::string(info.param.name); });

#undef PAGE_BREAK
#undef TEXT

TEST(WordRuns, TextOfWrappersIsImportedAndRemovedTextIsNot)
{
    // Hyperlinks, insertions, content controls, smart tags, custom XML and simple fields pass
    // their text through, the field keeping its shown result 7; anything inside w:del, even a w:t,
    // and w:moveFrom is dropped.
    const ImportResult result = import_body(
        R"(<w:p><w:hyperlink r:id="x"><w:r><w:t>link </w:t></w:r></w:hyperlink>)"
        R"(<w:ins w:id="1"><w:r><w:t>inserted </w:t></w:r></w:ins>)"
        R"(<w:del w:id="2"><w:r><w:delText>deleted </w:delText><w:t>gone</w:t></w:r></w:del>)"
        R"(<w:moveFrom w:id="3"><w:r><w:t>moved away </w:t></w:r></w:moveFrom>)"
        R"(<w:sdt><w:sdtContent><w:r><w:t>control </w:t></w:r></w:sdtContent></w:sdt>)"
        R"(<w:smartTag><w:r><w:t>tag </w:t></w:r></w:smartTag><w:customXml><w:r><w:t>custom </w:t></w:r></w:customXml>)"
        R"(<w:fldSimple w:instr="PAGE"><w:r><w:t>7</w:t></w:r></w:fldSimple></w:p>)");
    EXPECT_EQ(text_of(result.project.blocks[0]), "link inserted control tag custom 7");
    // One formatting, one run.
    EXPECT_EQ(result.project.blocks[0]["runs"].size(), 1u);
    for (const char *label : { "tracked changes", "content controls", "fields" })
        EXPECT_TRUE(has_warning(result, label)) << label;
}

// key is the property read from the last run; a null expected means the key is absent and, since
// the mark then changes nothing, the two runs merge into one.
struct RunMarkCase
{
    const char *name;
    const char *properties;
    const char *key;
    Json expected;
};

class WordRunMarks : public testing::TestWithParam<RunMarkCase>
{
};

TEST_P(WordRunMarks, RaisedAndShadedTextKeepTheirLook)
{
    const ImportResult result = import_body(std::string(R"(<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr>)")
        + GetParam().properties + R"(</w:rPr><w:t>b</w:t></w:r></w:p>)");
    const Json &runs = result.project.blocks[0]["runs"];
    ASSERT_EQ(runs.size(), GetParam().expected.is_null() ? 1u : 2u) << runs.dump();
    EXPECT_EQ(runs.back().value(GetParam().key, Json()), GetParam().expected);
}

// position is in half-points: +8 raises to superscript, -6 lowers to subscript and 0 changes
// nothing. A superscript keeps its own sz 14 as size 7, while a run raised only by position
// reports 12 with the same sz. Named highlights and fills become #rrggbb colours, a highlight
// beats shading, and an auto fill or val nil gives no highlight.
INSTANTIATE_TEST_SUITE_P(Properties, WordRunMarks,
    testing::Values(RunMarkCase { "VertAlign", R"(<w:vertAlign w:val="superscript"/>)", "vertical", "superscript" },
        RunMarkCase { "RaisedByHand", R"(<w:position w:val="8"/>)", "vertical", "superscript" },
        RunMarkCase { "LoweredByHand", R"(<w:position w:val="-6"/>)", "vertical", "subscript" },
        RunMarkCase { "RaisedByHandIsNotShrunkTwice", R"(<w:position w:val="8"/><w:sz w:val="14"/>)", "size", 12 },
        RunMarkCase { "SuperscriptKeepsItsOwnSize", R"(<w:vertAlign w:val="superscript"/><w:sz w:val="14"/>)",
            "size", 7 },
        RunMarkCase { "VertAlignWinsOverPosition", R"(<w:vertAlign w:val="subscript"/><w:position w:val="8"/>)",
            "vertical", "subscript" },
        RunMarkCase { "NotRaised", R"(<w:position w:val="0"/>)", "vertical", nullptr },
        RunMarkCase { "NamedHighlight", R"(<w:highlight w:val="yellow"/>)", "highlight", "#ffff00" },
        RunMarkCase { "Shading", R"(<w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/>)", "highlight", "#ffff00" },
        RunMarkCase { "HighlightWinsOverShading", R"(<w:highlight w:val="green"/><w:shd w:fill="FFFF00"/>)",
            "highlight", "#00ff00" },
        RunMarkCase { "AutomaticShading", R"(<w:shd w:val="clear" w:color="auto" w:fill="auto"/>)", "highlight",
            nullptr },
        RunMarkCase { "NoShading", R"(<w:shd w:val="nil" w:fill="FFFF00"/>)", "highlight", nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordRuns, DropCapitalJoinsTheFollowingParagraph)
{
    const ImportResult result
        = import_body(R"(<w:p><w:pPr><w:framePr w:dropCap="drop" w:lines="3" w:hSpace="113" w:wrap="around"/></w:pPr>)"
                      R"(<w:r><w:rPr><w:sz w:val="96"/></w:rPr><w:t>O</w:t></w:r></w:p>)"
                      R"(<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>nce upon a time.</w:t></w:r></w:p>)"
            + paragraph("Next."));
    const auto &blocks = result.project.blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(text_of(blocks[0]), "Once upon a time.");
    EXPECT_EQ(blocks[0]["paragraph"]["dropCapLines"], 3);
    EXPECT_EQ(blocks[0]["paragraph"]["dropCapPosition"], "dropped");
    EXPECT_EQ(blocks[0]["paragraph"]["dropCapDistance"], 113);
    EXPECT_EQ(blocks[0]["runs"][0]["size"], 12); // the letter takes its paragraph's formatting
    EXPECT_FALSE(blocks[1]["paragraph"].contains("dropCapLines"));
}

// external adds TargetMode="External" to the relationship.
std::string image_relationship(const std::string &id, const std::string &target, bool external = false)
{
    return R"(<Relationship Id=")" + id
        + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target=")" + target
        + "\"" + (external ? R"( TargetMode="External")" : "") + "/>";
}

// frame must contain one "|": the text before it goes ahead of the graphic and the text after it
// follows, so one string gives both the opening and the closing of wp:inline or wp:anchor.
std::string drawing(const std::string &embed, const std::string &frame)
{
    return "<w:p><w:r><w:drawing>" + frame.substr(0, frame.find("|")) + R"(<a:graphic><a:graphicData uri="pic">)"
        + R"(<pic:pic><pic:blipFill><a:blip r:embed=")" + embed
        + R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic>)" + frame.substr(frame.find("|") + 1)
        + "</w:drawing></w:r></w:p>";
}

TEST(WordImages, InlineAndSquareWrappedPicturesImport)
{
    DocxParts parts;
    parts.body
        = drawing("rImg",
              R"(<wp:inline><wp:extent cx="914400" cy="457200"/><wp:docPr id="1" name="p" descr="A cat"/>|</wp:inline>)")
        + drawing("rImg",
            R"(<wp:anchor behindDoc="0" relativeHeight="251659264"><wp:positionH relativeFrom="column"><wp:posOffset>95250</wp:posOffset></wp:positionH>)"
            R"(<wp:positionV relativeFrom="paragraph"><wp:align>top</wp:align></wp:positionV><wp:extent cx="635000" cy="635000"/>)"
            R"(<wp:wrapSquare wrapText="bothSides"/><wp:docPr id="2" name="q" title="Dog"/>|</wp:anchor>)");
    parts.relationships = image_relationship("rImg", "media/image1.png");
    parts.entries.push_back({ "word/media/image1.png", QByteArray("\x89PNG fake bytes"), true });
    const ImportResult result = import_parts(parts);
    const auto &blocks = result.project.blocks;
    const Json &inline_image = blocks[0]["runs"][0]["image"];
    // Extents are in EMU: 914400 by 457200 is 1 by 0.5 inch, reported as 1440 by 720 twips; descr
    // becomes the alt text, and an inline picture has no layout.
    EXPECT_EQ(inline_image["width"], 1440);
    EXPECT_EQ(inline_image["height"], 720);
    EXPECT_EQ(inline_image["altText"], "A cat");
    EXPECT_FALSE(inline_image.contains("layout"));
    EXPECT_EQ(
        result.project.extra.at("images/" + inline_image["id"].get<std::string>()), QByteArray("\x89PNG fake bytes"));
    const Json &floating = blocks[1]["runs"][0]["image"];
    EXPECT_EQ(floating["layout"], "square") << "issue 16: text wraps around it as in Word";
    // posOffset 95250 EMU / 9525 gives x 10.0, relativeHeight 251659264 becomes z 251659263,
    // 635000 EMU / 635 gives a floatWidth of 1000 twips, and the title serves as alt text when
    // descr is missing.
    EXPECT_EQ(floating["x"], 10.0);
    EXPECT_EQ(floating["z"], 251659263);
    EXPECT_EQ(floating["floatWidth"], 1000);
    EXPECT_EQ(floating["altText"], "Dog");
    EXPECT_EQ(floating["anchor"]["wordLayout"], "square");
    EXPECT_EQ(floating["anchor"]["blockId"], blocks[1]["id"]);
    EXPECT_EQ(floating["anchor"]["vAlign"], "top");
    EXPECT_EQ(floating["anchor"]["hRelative"], "column");
    // Both drawings embed the same rImg part, yet each gets its own image id.
    EXPECT_NE(floating["id"], inline_image["id"]);
    EXPECT_TRUE(result.warnings.empty());
}

TEST(WordImages, ImagesOutsideTheArchiveAreNeverRead)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.png");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("private bytes");
    file.close();
    DocxParts parts;
    const std::string frame = R"(<wp:inline><wp:extent cx="9525" cy="9525"/>|</wp:inline>)";
    // Four ways to point outside the package: an external file URL, a relative path climbing above
    // it, an absolute file URL without the external mode, and an id with no relationship at all;
    // none may load the file written above, and each only adds the images warning.
    parts.body = drawing("rExt", frame) + drawing("rUp", frame) + drawing("rAbs", frame) + drawing("rNone", frame);
    parts.relationships = image_relationship("rExt", "file://" + secret.toStdString(), true)
        + image_relationship("rUp", "../../../../" + secret.toStdString())
        + image_relationship("rAbs", "file://" + secret.toStdString());
    const ImportResult result = import_parts(parts);
    EXPECT_TRUE(result.project.extra.empty());
    EXPECT_TRUE(has_warning(result, "images"));
}

TEST(WordTextBoxes, VmlTextBoxBecomesTextBoxRun)
{
    const ImportResult result = import_body(
        R"(<w:p><w:r><w:pict><v:shape style="position:absolute;margin-left:36pt;margin-top:9pt;width:150pt;height:6pt;z-index:3")"
        R"( strokecolor="#ff0000" filled="f"><v:textbox><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>text</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
    const Json &box = result.project.blocks[0]["runs"][0]["textBox"];
    // Paragraphs in txbxContent join with "\n" into plain text; points convert at 96/72, so 36pt,
    // 9pt and 150pt give 48, 12 and 200, while the 6pt height comes back as 24. filled="f" leaves
    // no fill colour, the stroke colour becomes a border of width 1.0, and a box with no wrap lies
    // in front.
    EXPECT_EQ(box["text"], "Boxed\ntext");
    EXPECT_EQ(box["x"], 48.0);
    EXPECT_EQ(box["y"], 12.0);
    EXPECT_EQ(box["width"], 200.0);
    EXPECT_EQ(box["height"], 24.0);
    EXPECT_EQ(box["z"], 3);
    EXPECT_EQ(box["borderColor"], "#ff0000");
    EXPECT_TRUE(box["fillColor"].is_null());
    EXPECT_EQ(box["borderWidth"], 1.0);
    EXPECT_EQ(box["layout"], "front");
    // Its page is its paragraph's, found when the text is first laid out.
    EXPECT_EQ(box["anchor"]["blockId"], result.project.blocks[0]["id"]);
    EXPECT_TRUE(has_warning(result, "text box rich formatting simplified"));
    EXPECT_TRUE(has_warning(result, "text boxes"));
}

TEST(WordTextBoxes, WrapAndNegativeLayerGiveTheBoxLayout)
{
    const auto imported = [](const std::string &style, const std::string &wrap) {
        const ImportResult result = import_body(R"(<w:p><w:r><w:pict><v:shape style=")" + style + R"(">)" + wrap
            + R"(<v:textbox><w:txbxContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:txbxContent></v:textbox>)"
              R"(</v:shape></w:pict></w:r></w:p>)");
        return result.project.blocks[0]["runs"][0]["textBox"];
    };
    // A square or topAndBottom wrap sets the layout, and a negative z-index puts the box behind,
    // with z-index -3 reported as 2.
    const Json square = imported("z-index:2", R"(<w10:wrap type="square"/>)");
    EXPECT_EQ(square["layout"], "square");
    EXPECT_EQ(square["z"], 2);
    EXPECT_EQ(imported("z-index:0", R"(<w10:wrap type="topAndBottom"/>)")["layout"], "topbottom");
    const Json behind = imported("z-index:-3", "");
    EXPECT_EQ(behind["layout"], "behind");
    EXPECT_EQ(behind["z"], 2);
}

struct LabelCase
{
    const char *name;
    const char *body;
    const char *label;
};

class WordWarnings : public testing::TestWithParam<LabelCase>
{
};

TEST_P(WordWarnings, FeatureIsNamed)
{
    // Each fragment follows a plain run inside one paragraph; some close that paragraph and open
    // another to reach section properties.
    const ImportResult result = import_body(std::string("<w:p><w:r><w:t>x</w:t></w:r>") + GetParam().body + "</w:p>");
    EXPECT_TRUE(has_warning(result, GetParam().label)) << testing::PrintToString(result.warnings);
    // The label must show up both in the warnings and in the message meant for the user.
    EXPECT_NE(result.message().indexOf(QString::fromUtf8(GetParam().label)), -1);
}

INSTANTIATE_TEST_SUITE_P(Labels, WordWarnings,
    testing::Values(LabelCase { "object", "<w:r><w:object/></w:r>", "embedded objects" },
        LabelCase { "comment", "<w:commentRangeStart w:id=\"0\"/>", "Word comments" },
        LabelCase { "footnote", "<w:r><w:footnoteReference w:id=\"1\"/></w:r>", "footnotes and endnotes" },
        LabelCase {
            "header", "<w:pPr><w:sectPr><w:headerReference r:id=\"h\"/></w:sectPr></w:pPr>", "headers and footers" },
        LabelCase { "columns", "<w:pPr><w:sectPr><w:cols w:num=\"2\"/></w:sectPr></w:pPr>", "columns" },
        LabelCase { "oddPage",
            "<w:pPr><w:sectPr/></w:pPr></w:p><w:p><w:pPr><w:sectPr><w:type w:val=\"oddPage\"/></w:sectPr></w:pPr>",
            "odd/even section starts simplified to next page" },
        LabelCase {
            "lineRule", "<w:pPr><w:spacing w:line=\"300\" w:lineRule=\"odd\"/></w:pPr>", "unusual line spacing" },
        LabelCase { "chart",
            "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic></wp:inline></w:drawing></"
            "w:r>",
            "charts" },
        LabelCase { "smartArt",
            "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/></a:graphic></wp:inline></w:drawing></"
            "w:r>",
            "SmartArt" },
        LabelCase { "shape", "<w:r><w:pict><v:rect style=\"width:10pt\"/></w:pict></w:r>", "shapes" },
        LabelCase { "imageDimensions",
            "<w:r><w:drawing><wp:inline><wp:extent cx=\"x\"/><a:graphic><a:graphicData><a:blip "
            "r:embed=\"rMissing\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>",
            "images" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordImport, MessageListsSortedWarnings)
{
    ImportResult result;
    // Without warnings the message is the success text alone; warnings are appended after it as
    // one comma-separated sentence.
    EXPECT_EQ(result.message(),
        "Word document imported successfully. Your original Word file has not been changed. "
        "Save this document to create an Ombrine file.");
    result.warnings = { "columns", "fields" };
    EXPECT_TRUE(result.message().endsWith(" Some features were omitted or simplified: columns, fields."));
}

TEST(WordImport, SuffixDecidesWordFiles)
{
    // Only a final .docx suffix counts, whatever its case.
    EXPECT_TRUE(is_docx("/a/Book.DOCX"));
    EXPECT_TRUE(is_docx("b.docx"));
    EXPECT_FALSE(is_docx("b.docx.omd"));
    EXPECT_FALSE(is_docx("b.doc"));
}

TEST(WordImport, FileIsReadButNeverChanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Novel Draft.docx");
    const QByteArray bytes = test::docx(DocxParts { paragraph("Hello") });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const ImportResult result = import_docx(path);
    // The title is the file name without its suffix, while the full name is kept as
    // importSourceFilename.
    EXPECT_EQ(result.project.manifest["title"], "Novel Draft");
    EXPECT_EQ(result.project.manifest["importSourceFilename"], "Novel Draft.docx");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // A single file in the directory afterwards shows the import wrote nothing beside the source.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // The imported record saves as a native package and loads back whole.
    const Project loaded = load_bytes(package_bytes(result.project));
    EXPECT_EQ(loaded.blocks, result.project.blocks);
}

TEST(WordImport, StrictDocumentIsRead)
{
    // Strict documents use their own namespaces and allow measurements with units: 0.5in is 720
    // twips, 6in is 8640 and 2cm is about 1133.9, rounded to 1134; w:start stands for the left
    // indent and val true for on.
    DocxParts parts {
        R"(<w:p><w:pPr><w:ind w:start="0.5in"/></w:pPr><w:r><w:rPr><w:b w:val="true"/></w:rPr><w:t>Strict text</w:t></w:r></w:p>)"
        R"(<w:sectPr><w:pgSz w:w="6in" w:h="9in"/><w:pgMar w:left="2cm"/></w:sectPr>)"
    };
    parts.document_namespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";
    parts.office_relationship = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
    const ImportResult result = import_parts(parts);
    ASSERT_EQ(result.project.blocks.size(), 1u);
    EXPECT_EQ(text_of(result.project.blocks[0]), "Strict text");
    EXPECT_EQ(result.project.blocks[0]["runs"][0]["bold"], true);
    EXPECT_EQ(result.project.blocks[0]["paragraph"]["left"], 720);
    EXPECT_EQ(result.project.settings["width"], 8640);
    EXPECT_EQ(result.project.settings["inside"], 1134);
    EXPECT_TRUE(result.warnings.empty()) << testing::PrintToString(result.warnings);
}

} // namespace
} // namespace ombrine

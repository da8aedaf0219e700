/*
 * Checks how the Word importer turns header and footer parts into three-slot running heads (left,
 * centre, right) in the project settings. import_heads builds a package in memory: a Normal style,
 * a right-aligned Footer style, one part and one relationship per Heads entry, and a section
 * properties block that references them. It then hands the package to import_parts. The
 * parameterised suite feeds single default footers and compares the three texts and whether the
 * headers-and-footers warning appears. The plain tests cover first and even variants, the page
 * numbering start and a reference with no part behind it.
 */
#include "docx_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace ombrine {
namespace {

using test::DocxParts;
using test::has_warning;
using test::import_parts;
using test::paragraph;

// Prefix for relationship types; the element name, header or footer, is appended to form each
// part's type.
const std::string RELATIONSHIP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A document whose first section refers to the given header and footer parts
// (by reference type), each given as the content of w:hdr / w:ftr.
struct Heads
{
    // Each tuple holds the element name (header or footer), the reference type (default, first,
    // even) and the inner XML placed inside the part's root.
    std::vector<std::tuple<std::string, std::string, std::string>> parts; // element, type, content
    // Appended as raw XML inside w:sectPr after the references, for example w:titlePg or
    // w:pgNumType.
    std::string section_extra;
};

ImportResult import_heads(const Heads &heads)
{
    DocxParts parts;
    // The Footer style carries right alignment, so a paragraph that only names this style lands in
    // the right slot, as AlignmentFromTheStyle expects.
    parts.styles = R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
        <w:style w:type="paragraph" w:styleId="Footer"><w:name w:val="footer"/><w:pPr><w:jc w:val="right"/></w:pPr>
        </w:style>)";
    std::string references;
    int index = 0;
    for (const auto &[element, type, content] : heads.parts) {
        // Ids and file names are numbered from 1 in list order, so two entries become
        // rHead1/footer1.xml and rHead2/footer2.xml and cannot clash.
        const std::string id = "rHead" + std::to_string(++index);
        const std::string name = element + std::to_string(index) + ".xml";
        // Any element other than header is written with a footer root.
        const std::string root = element == "header" ? "w:hdr" : "w:ftr";
        parts.entries.push_back({ "word/" + name,
            QByteArray::fromStdString("<" + root + test::WORD_NAMESPACES + ">" + content + "</" + root + ">"), false });
        parts.relationships += "<Relationship Id=\"" + id + "\" Type=\"" + RELATIONSHIP + element + "\" Target=\""
            + name + "\"/>";
        references += "<w:" + element + "Reference w:type=\"" + type + "\" r:id=\"" + id + "\"/>";
    }
    // The trailing w:sectPr in the body holds the properties of the document's only section.
    parts.body = paragraph("Body") + "<w:sectPr>" + references + heads.section_extra + "</w:sectPr>";
    return import_parts(parts);
}

// A PAGE field spelled out as begin, instruction, separate and end runs, with cached result 7;
// expectations use the {page} placeholder, not the cached digit.
const char *const COMPLEX_PAGE = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                 "<w:r><w:instrText xml:space=\"preserve\"> PAGE \\* ARABIC </w:instrText></w:r>"
                                 "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
                                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";

// expected holds the left, centre and right texts; warns says whether the headers-and-footers
// warning must be raised.
struct HeadCase
{
    const char *name;
    std::string content;
    std::array<const char *, 3> expected;
    bool warns;
};

class WordRunningHeads : public testing::TestWithParam<HeadCase>
{
};

TEST_P(WordRunningHeads, BecomeTheThreeFooterTexts)
{
    const HeadCase &c = GetParam();
    // The nested braces build a Heads with a single default footer tuple and no extra section XML.
    const ImportResult result = import_heads({ { { "footer", "default", c.content } } });
    const Json expected = Json::array({ c.expected[0], c.expected[1], c.expected[2] });
    EXPECT_EQ(result.project.settings["footer"], expected);
    EXPECT_EQ(has_warning(result, "headers and footers"), c.warns) << testing::PrintToString(result.warnings);
}

// The cases set out the mapping. Alignment or style picks the slot, each tab moves on to the next
// slot, and an absolute tab jumps to the slot its alignment names. PAGE and NUMPAGES become {page}
// and {pages}, while other fields keep their cached text and warn. Text after the first paragraph
// is dropped with a warning, and a picture or table leaves all three slots empty.
INSTANTIATE_TEST_SUITE_P(Footers, WordRunningHeads,
    testing::Values(
        HeadCase { "CentredPageOfPagesWithComplexAndSimpleFields",
            R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">Page </w:t></w:r>)"
            R"(<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>)"
            R"(<w:r><w:t xml:space="preserve"> of </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
            R"(<w:r><w:instrText>NUMPAGES</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
            R"(<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
            { "", "Page {page} of {pages}", "" }, false },
        HeadCase { "AlignmentFromTheStyle",
            "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr>" + std::string(COMPLEX_PAGE) + "</w:p>",
            { "", "", "{page}" }, false },
        HeadCase { "TabSeparatedPartsFillLeftCentreRight",
            R"(<w:p><w:r><w:t>The Lamps</w:t><w:tab/><w:t>A. Writer</w:t><w:tab/></w:r>)" + std::string(COMPLEX_PAGE)
                + "</w:p>",
            { "The Lamps", "A. Writer", "{page}" }, false },
        HeadCase { "LeadingTabCentres", R"(<w:p><w:r><w:tab/><w:t>Middle</w:t></w:r></w:p>)", { "", "Middle", "" },
            false },
        HeadCase { "AbsoluteTabGoesWhereItPoints",
            R"(<w:p><w:r><w:t>Left</w:t><w:ptab w:alignment="right" w:relativeTo="margin" w:leader="none"/>)"
            R"(<w:t>Right</w:t></w:r></w:p>)",
            { "Left", "", "Right" }, false },
        HeadCase { "OtherFieldsKeepTheirTextAndWarn",
            R"(<w:p><w:fldSimple w:instr=" DATE \@ &quot;d MMMM yyyy&quot; "><w:r><w:t>3 May 2024</w:t></w:r>)"
            R"(</w:fldSimple></w:p>)",
            { "3 May 2024", "", "" }, true },
        HeadCase { "SecondLineIsDroppedWithAWarning", R"(<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p/>)"
                                                      R"(<w:p><w:r><w:t>Two</w:t></w:r></w:p>)",
            { "One", "", "" }, true },
        HeadCase { "PictureKeepsTheDefaultFooter",
            R"(<w:p><w:r><w:t>Logo</w:t><w:drawing><wp:inline/></w:drawing></w:r></w:p>)", { "", "", "" }, true },
        HeadCase { "TableKeepsTheDefaultFooter", R"(<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>)",
            { "", "", "" }, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordRunningHeads, FirstAndEvenPageVariantsWarnButTheDefaultImports)
{
    // w:titlePg enables a separate first page. The default header imports, while the first-page
    // header and even-page footer raise the warning. The footer stays empty because no default
    // footer exists.
    const ImportResult result = import_heads({ { { "header", "default", paragraph("Running title") },
                                                   { "header", "first", paragraph("Title page") },
                                                   { "footer", "even", paragraph("Even") } },
        "<w:titlePg/>" });
    EXPECT_EQ(result.project.settings["header"], Json::array({ "Running title", "", "" }));
    EXPECT_EQ(result.project.settings["footer"], Json::array({ "", "", "" }));
    EXPECT_TRUE(has_warning(result, "headers and footers"));
}

TEST(WordRunningHeads, PageNumberingStartIsTakenAndBoundsChecked)
{
    // An empty parts list means only the pgNumType element reaches the section.
    const auto start = [](const char *value) {
        return import_heads({ {}, std::string("<w:pgNumType w:start=\"") + value + "\"/>" });
    };
    EXPECT_EQ(start("5").project.settings["pageStart"], 5);
    const ImportResult bad = start("0");
    // A start of 0 falls back to 1 and raises the unusual-formatting warning.
    EXPECT_EQ(bad.project.settings["pageStart"], 1);
    EXPECT_TRUE(has_warning(bad, "unusual formatting"));
    // A valid start raises no warning of any kind.
    EXPECT_TRUE(start("5").warnings.empty());
}

TEST(WordRunningHeads, MissingPartWarns)
{
    DocxParts parts;
    // No Relationship entry carries the id gone, so the footer reference cannot be resolved and
    // the footer keeps its empty default.
    parts.body = paragraph("Body") + "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"gone\"/></w:sectPr>";
    const ImportResult result = import_parts(parts);
    EXPECT_TRUE(has_warning(result, "headers and footers"));
    EXPECT_EQ(result.project.settings["footer"], Json::array({ "", "", "" }));
}

} // namespace
} // namespace ombrine

/*
 * Drives PrintLayout end to end over small generated manuscripts and checks the page geometry it
 * derives from an edition's setup, the line-fitting rule at a page foot, chapter openings,
 * indents, running heads, painting, shaping and its refusals. Helpers build an edition by patching
 * the default setup, lay a project out by draining every build step, and find rows by element id
 * across pages. A suite fixture loads the bundled fonts once and probes how many one-line
 * paragraphs fit on an opening page and on a body page. Later tests size their manuscripts from
 * those two counts so pages break exactly where each test needs.
 */
#include "manuscripts.h"

#include "model/fonts.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"
#include "publishing/print_layout.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace ombrine::publishing {
namespace {

using test::error_of;

// A multi-byte UTF-8 sequence; the refused-title message below is expected to cut the title just
// after it.
const std::string EMOJI = "\xF0\x9F\x8C\x8A";

// Starts from the default setup with a fixed title and author, applies change as a JSON merge
// patch so "{}" keeps the defaults and a key such as size replaces only that value, then wraps it
// in a new edition with an empty array and the revision "rev".
Json edition_with(const char *change = "{}")
{
    Json setup = default_setup({ { "title", "The Harbour Lamps" }, { "author", "Ada Writer" } });
    setup.merge_patch(Json::parse(change));
    Json edition = new_edition(setup, Json::array(), "rev");
    return edition;
}

// build() only returns a step sequence; the loop drains it so every page is placed before the
// layout is returned. With full false the layout takes only chapter one, as the steps test at the
// end shows.
std::unique_ptr<PrintLayout> laid_out(const Project &project, const Json &edition = edition_with(), bool full = true)
{
    auto layout = std::make_unique<PrintLayout>(parse(project), edition, full);
    auto steps = layout->build();
    while (steps.next()) { }
    return layout;
}

// Row element ids are the block's id prefixed with "source:"; block indexes project.blocks and
// must be in range.
std::string element_of(const Project &project, std::size_t block)
{
    return "source:" + project.blocks[block]["id"].get<std::string>();
}

// Page index of every row of one element.
std::vector<int> pages_of(const PrintLayout &layout, const std::string &element_id)
{
    // One entry per row, so a three-line paragraph on the third page gives {2, 2, 2}; indices are
    // zero-based.
    std::vector<int> pages;
    for (int p = 0; p < int(layout.pages().size()); ++p)
        for (const PlacedText &row : layout.pages()[std::size_t(p)].rows)
            if (row.element_id == element_id)
                pages.push_back(p);
    return pages;
}

const PlacedText &first_row(const PrintLayout &layout, const std::string &element_id)
{
    // Pages are scanned in order, so this is the element's earliest row; runtime_error is thrown
    // when no page holds it.
    for (const PrintPage &page : layout.pages())
        for (const PlacedText &row : page.rows)
            if (row.element_id == element_id)
                return row;
    throw std::runtime_error("no row for " + element_id);
}

std::vector<std::string> chapter(int one_liners, const std::vector<std::string> &after = {})
{
    // A heading, then one_liners short paragraphs numbered from 0, then the after lines; each
    // string is one manuscript line, so chapter(3) has four lines.
    std::vector<std::string> lines { "# Chapter 1" };
    for (int i = 0; i < one_liners; ++i)
        lines.push_back("Word " + std::to_string(i) + ".");
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
}

class PrintLayoutTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Fonts are loaded before the probe so its counts come from the bundled faces.
        load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
        // How many one-line paragraphs the opening page and a body page hold.
        const auto probe = laid_out(test::manuscript(chapter(120)));
        // 120 paragraphs overflow both of the first two pages; the opening page's rows include its
        // heading, hence the minus one, while page index 1 holds only paragraph rows.
        opening_capacity = int(probe->pages()[0].rows.size()) - 1;
        body_capacity = int(probe->pages()[1].rows.size());
    }

    // Set once per suite and read by the fixture tests; both stay 0 until SetUpTestSuite runs.
    static inline int opening_capacity = 0;
    static inline int body_capacity = 0;
};

TEST(PageMeasures, FollowTheTrimAndBodySize)
{
    const PageMeasures twelve = page_measures(edition_with()["setup"]);
    // Leading is 7/6 of the body size in points at 96 px per inch: size 12 gives 14 pt, 14 * 96 /
    // 72 ≈ 18.67 px, and size 13 gives about 20.22 px.
    EXPECT_NEAR(twelve.leading, 14 * 96.0 / 72, 1e-9);
    EXPECT_NEAR(page_measures(edition_with(R"({"size":13})")["setup"]).leading, 13 * 7 / 6.0 * 96 / 72, 1e-9);
    // The default page is 528 x 816 px, 5.5 x 8.5 in, and the bottom limit sits 72 px above the
    // foot.
    EXPECT_NEAR(twelve.page_width, 528, 1e-9);
    EXPECT_NEAR(twelve.page_height, 816, 1e-9);
    EXPECT_NEAR(twelve.body_width, 4.1 * 96, 1e-9);
    EXPECT_NEAR(twelve.bottom_limit, 816 - 72, 1e-9);
    // left takes a one-based page number and differs between these two: page 1 starts at 86.4 px,
    // page 2 at 48 px.
    EXPECT_NEAR(twelve.left(1), 0.9 * 96, 1e-9);
    EXPECT_NEAR(twelve.left(2), 0.5 * 96, 1e-9);
    const PageMeasures six = page_measures(edition_with(R"({"trim":"6x9"})")["setup"]);
    // 6 - 0.8 - 0.15 - 0.63 leaves 4.42 in, 424.32 px, of body width on the 6x9 trim.
    EXPECT_NEAR(six.body_width, (6 - 0.8 - 0.15 - 0.63) * 96, 1e-9);
    EXPECT_NEAR(six.left(3), (0.8 + 0.15) * 96, 1e-9);
    EXPECT_NEAR(six.top, 0.8 * 96, 1e-9);
}

struct FitCase
{
    const char *name;
    int lines;
    int room; // lines of one leading that fit below y
    // True when the paragraph starts a new page; every fresh case here expects exactly one line.
    bool fresh;
    // The count lines_for_page must return; 0 means the whole paragraph moves on.
    int placed;
};

class LinesForPage : public testing::TestWithParam<FitCase>
{
};

TEST_P(LinesForPage, KeepsWidowsAndOrphansOff)
{
    const FitCase &c = GetParam();
    // y sits room leadings above the bottom, e.g. room 3 gives 640; each 18 px line fits within
    // one 20 px leading.
    const double leading = 20, bottom = 700;
    const std::vector<double> heights(std::size_t(c.lines), 18);
    // The 2 is the smallest group the cases allow on either side of a split: five lines with room
    // for three split 3 and 2, while four lines with room for three place only 2 so no single line
    // is carried over.
    EXPECT_EQ(lines_for_page(bottom - c.room * leading, heights, leading, bottom, 2, c.fresh), c.placed);
}

// The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Fits, LinesForPage,
    testing::Values(FitCase { "ThreeLinesRoomForThree", 3, 3, false, 3 },
        FitCase { "ThreeLinesRoomForTwoMoveWhole", 3, 2, false, 0 },
        FitCase { "FiveLinesRoomForThreeSplit", 5, 3, false, 3 },
        FitCase { "FourLinesRoomForThreeLeaveNoWidow", 4, 3, false, 2 },
        FitCase { "OneLineWithoutRoomMoves", 1, 0, false, 0 }, FitCase { "TwoLinesRoomForOneMove", 2, 1, false, 0 },
        // Issue 32: a page that holds too little must still take a line.
        FitCase { "FreshPageWithoutRoomTakesOne", 3, 0, true, 1 },
        FitCase { "FreshPageRoomForOneTakesOne", 2, 1, true, 1 },
        FitCase { "FreshPageRoomForTwoOfThree", 3, 2, true, 1 }),
    [](const testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST(LinesForPageTall, ATallLineNeedsItsOwnHeight)
{
    const std::vector<double> heights { 18, 18, 45 };
    // From 640 the two short lines reach 680 and the 45 px line would end at 725, past 700, and
    // placing two of three would leave one behind, so nothing is placed.
    EXPECT_EQ(lines_for_page(700 - 3 * 20, heights, 20, 700, 2, false), 0);
    // Starting 25 px higher, at 615, the third line ends at exactly 700, so all three fit.
    EXPECT_EQ(lines_for_page(700 - 3 * 20 - 25, heights, 20, 700, 2, false), 3);
}

TEST_F(PrintLayoutTest, ParagraphsMoveWholeSplitOrCarryByRoomAtThePageFoot)
{
    ASSERT_GT(opening_capacity, 5);
    ASSERT_GT(body_capacity, opening_capacity);
    struct Case
    {
        int room, lines;
        std::vector<int> pages;
    };
    // Each case gives the free lines left on page index 1, the paragraph's line count and the
    // expected page of each of its rows.
    for (const Case &c : std::vector<Case> { { 2, 3, { 2, 2, 2 } }, { 3, 3, { 1, 1, 1 } }, { 3, 5, { 1, 1, 1, 2, 2 } },
             { 3, 4, { 1, 1, 2, 2 } }, { 0, 1, { 2 } }, { 1, 1, { 1 } } }) {
        std::string text = "Line 1";
        for (int line = 2; line <= c.lines; ++line)
            text += "\nLine " + std::to_string(line);
        const Project project
            = test::manuscript(chapter(opening_capacity + body_capacity - c.room, { text, "After." }));
        const auto layout = laid_out(project);
        EXPECT_EQ(pages_of(*layout, element_of(project, project.blocks.size() - 2)), c.pages)
            << c.lines << " lines with room for " << c.room;
    }
}

TEST_F(PrintLayoutTest, OpeningPagesPlaceTheTitleAQuarterDownAndTheBodyHalfway)
{
    // The prologue and chapter 1 each start an opening page, and "Still." fits under "It went
    // on.", giving exactly two pages.
    const Project project = test::manuscript({ "# Prologue", "It began.", "# Chapter 1", "It went on.", "Still." });
    const auto layout = laid_out(project);
    ASSERT_EQ(layout->pages().size(), 2u);
    const double height = layout->measures().page_height;
    for (const PrintPage &page : layout->pages()) {
        EXPECT_EQ(page.page_class, "chapter-opening");
        EXPECT_FALSE(page.has_folio());
        ASSERT_GE(page.rows.size(), 2u);
        EXPECT_EQ(page.rows[0].kind, "ChapterHeading");
        // On the 816 px default page the heading row sits at 204 px and the first body row at 408
        // px.
        EXPECT_NEAR(page.rows[0].y, height * 0.25, 1e-9);
        EXPECT_NEAR(page.rows[1].y, height * 0.5, 1e-9);
    }
    EXPECT_EQ(layout->pages()[1].logical_number, 2);
    // Chapter ids use the "section:" prefix where row element ids use "source:".
    EXPECT_EQ(layout->pages()[1].chapter_id, "section:" + project.blocks[2]["id"].get<std::string>());
    // Heading x follows each page's margin: index 0 is page 1 and index 1 is page 2.
    EXPECT_NEAR(layout->pages()[0].rows[0].x, layout->measures().left(1), 1e-9);
    EXPECT_NEAR(layout->pages()[1].rows[0].x, layout->measures().left(2), 1e-9);
}

TEST_F(PrintLayoutTest, SceneBreaksLeaveOneLeadingEach)
{
    const Project project = test::manuscript({ "# Chapter 1", "A.", "B.", "---", "C.", "---", "---", "D." });
    const auto layout = laid_out(project);
    const double leading = layout->measures().leading;
    const auto y = [&](std::size_t block) { return first_row(*layout, element_of(project, block)).y; };
    // Consecutive paragraphs are one leading apart and each scene break adds one more, so one
    // break gives two leadings and two breaks give three.
    EXPECT_NEAR(y(2) - y(1), leading, 1e-6);
    EXPECT_NEAR(y(4) - y(2), 2 * leading, 1e-6);
    EXPECT_NEAR(y(7) - y(4), 3 * leading, 1e-6);
}

TEST_F(PrintLayoutTest, IndentsFollowKindAndOverrides)
{
    const Project project = test::manuscript({ "# Chapter 1", "Opening.", "Body.", "Body again.", "---", "After." });
    // 0.3 in at 96 px per inch, 28.8 px.
    const double indent = 0.3 * 96;
    const auto indent_of = [&](const PrintLayout &layout, std::size_t block) {
        return first_row(layout, element_of(project, block)).indent;
    };
    const auto plain = laid_out(project);
    // The first paragraph after a heading and the first after a scene break start flush; other
    // paragraphs are indented.
    EXPECT_EQ(indent_of(*plain, 1), 0);
    EXPECT_NEAR(indent_of(*plain, 2), indent, 1e-9);
    EXPECT_EQ(indent_of(*plain, 5), 0);
    // The indent reaches the shaped text too: the first line's x in its QTextLayout matches it to
    // within 0.02 px.
    EXPECT_NEAR(first_row(*plain, element_of(project, 2)).layout->lineAt(0).x(), indent, 0.02);

    Json edition = edition_with();
    // Overrides keyed by element id turn the indent on for the opening paragraph and off for one
    // body paragraph, leaving block 2 at its default.
    set_override(edition, "firstLineIndent", true, element_of(project, 1));
    set_override(edition, "firstLineIndent", false, element_of(project, 3));
    const auto changed = laid_out(project, edition);
    EXPECT_NEAR(indent_of(*changed, 1), indent, 1e-9);
    EXPECT_NEAR(indent_of(*changed, 2), indent, 1e-9);
    EXPECT_EQ(indent_of(*changed, 3), 0);
}

TEST_F(PrintLayoutTest, RunningHeadsAlternateAndSwapOnBodyPagesOnly)
{
    // Fills an opening page, two full body pages and three lines of a fourth, then chapter 2 opens
    // the fifth page.
    std::vector<std::string> lines = chapter(2 * body_capacity + opening_capacity + 3);
    lines.insert(lines.end(), { "# Chapter 2", "It ended." });
    const Project project = test::manuscript(lines);
    Json edition = edition_with();
    const auto layout = laid_out(project, edition);
    ASSERT_EQ(layout->pages().size(), 5u);
    // Openings carry no head; body pages alternate author and title, author first on index 1.
    const std::vector<QString> heads { "", "Ada Writer", "The Harbour Lamps", "Ada Writer", "" };
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(layout->running_head(page), heads[std::size_t(page)]) << page;
    EXPECT_EQ(layout->pages()[4].page_class, "chapter-opening");

    // Set without an element id, this override swaps which body page shows the author and which
    // the title.
    set_override(edition, "swapRunningHeads", true);
    const auto swapped = laid_out(project, edition);
    EXPECT_EQ(swapped->running_head(0), "");
    EXPECT_EQ(swapped->running_head(1), "The Harbour Lamps");
    EXPECT_EQ(swapped->running_head(2), "Ada Writer");
}

// Dark pixels inside a rectangle of a painted page.
int ink_in(const QImage &image, const QRectF &area)
{
    int dark = 0;
    // toAlignedRect rounds outward and the intersection keeps pixel reads inside the image; a gray
    // level under 128 counts as ink.
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

TEST_F(PrintLayoutTest, OpeningPagesPaintNoHeadOrFolio)
{
    const Project project = test::manuscript(chapter(opening_capacity + 5));
    const auto layout = laid_out(project);
    ASSERT_EQ(layout->pages().size(), 2u);
    const PageMeasures &m = layout->measures();
    const QRectF head(0, m.header_top, m.page_width, 18);
    // The folio band is 18 px tall, starting 57 px above the foot, and the head band is 18 px from
    // header_top; the body band starts halfway down, where opening text begins.
    const QRectF folio(0, m.page_height - 57, m.page_width, 18);
    const QRectF body(0, m.page_height * 0.5, m.page_width, 40);
    std::vector<QImage> pages;
    for (int page = 0; page < 2; ++page) {
        // Truncating to int gives a 528 x 816 image for the default trim.
        QImage image(int(m.page_width), int(m.page_height), QImage::Format_RGB32);
        image.fill(Qt::red); // the page must paint its own white
        QPainter painter(&image);
        layout->draw_page(painter, page);
        painter.end();
        pages.push_back(image);
    }
    // A white corner shows draw_page painted its background over the red fill.
    EXPECT_EQ(pages[0].pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(ink_in(pages[0], head), 0);
    EXPECT_EQ(ink_in(pages[0], folio), 0);
    EXPECT_GT(ink_in(pages[0], body), 0);
    EXPECT_GT(ink_in(pages[1], head), 0);
    EXPECT_GT(ink_in(pages[1], folio), 0);
}

TEST_F(PrintLayoutTest, LigaturesStayOff)
{
    const Project project = test::manuscript({ "# Chapter 1", "fi" });
    const auto layout = laid_out(project);
    const PlacedText &row = first_row(*layout, element_of(project, 1));
    const auto glyphs = [](const QTextLayout &shaped) {
        qsizetype count = 0;
        for (const QGlyphRun &run : shaped.glyphRuns())
            count += run.glyphIndexes().size();
        return count;
    };
    // Two glyphs for "fi" means the layout shaped the letters separately.
    EXPECT_EQ(glyphs(*row.layout), 2);

    // The same text in the same face with default shaping forms a ligature,
    // which is what the test guards against.
    QFont font(QStringLiteral("EB Garamond"));
    font.setPixelSize(16);
    QTextLayout plain(QStringLiteral("fi"), font);
    plain.beginLayout();
    plain.createLine();
    plain.endLayout();
    EXPECT_EQ(glyphs(plain), 1);
}

TEST_F(PrintLayoutTest, RunsCarryEmphasis)
{
    Project project = test::manuscript({ "# Chapter 1", "x" });
    // The layout shapes the runs' text rather than x: "plain " is 6 characters, so the italic
    // range starts at 6 and spans the 7 of "slanted", and the third range is bold.
    project.blocks[1]["runs"]
        = Json::parse(R"([{"text":"plain "},{"text":"slanted","italic":true},{"text":" heavy","bold":true}])");
    const auto layout = laid_out(project);
    const auto formats = first_row(*layout, element_of(project, 1)).layout->formats();
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(formats[1].start, 6);
    EXPECT_EQ(formats[1].length, 7);
    EXPECT_TRUE(formats[1].format.fontItalic());
    EXPECT_EQ(formats[2].format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(formats[0].format.fontItalic());
}

TEST_F(PrintLayoutTest, TitleTooTallForTheOpeningIsRefused)
{
    // 69 letters, EMOJI and thirty more phrases make a title far too tall for the opening design.
    std::string title = std::string(69, 'A') + EMOJI;
    for (int i = 0; i < 30; ++i)
        title += " rather long words";
    const Project project = test::manuscript({ test::heading_line(title), "It began." });
    PrintLayout layout(parse(project), edition_with(), true);
    auto steps = layout.build();
    // The refusal comes from the first build step, not the constructor, and the message quotes the
    // title only up to and including EMOJI.
    EXPECT_EQ(error_of([&] { steps.next(); }),
        "Chapter title \u201c" + std::string(69, 'A') + EMOJI
            + "\u201d exceeds the opening design. Shorten or split the manuscript heading before previewing.");
}

TEST_F(PrintLayoutTest, RefusesWhatItCannotLayOut)
{
    const Project fine = test::manuscript({ "# Chapter 1", "a" });
    PrintLayout layout(parse(fine), edition_with(), false);
    layout.build();
    // A layout builds once; a second build() throws even though the first steps were never
    // drained.
    EXPECT_EQ(error_of([&] { layout.build(); }), "Create a fresh layout when rebuilding an edition.");

    EXPECT_EQ(error_of([&] {
        // Two headings with nothing between them leave a blocking preflight issue, and the
        // constructor refuses.
        PrintLayout(parse(test::manuscript({ "# Chapter 1", "# Chapter 2" })), edition_with(), true);
    }),
        "Resolve blocking preflight issues before generating pages.");
    // Preflight blocks a book without chapters, so only a hand-made one gets here.
    Book prologue_only = parse(test::manuscript({ "# Prologue", "a" }));
    // Clearing issues lets the prologue-only book past the preflight check.
    prologue_only.issues.clear();
    EXPECT_EQ(
        error_of([&] { PrintLayout(prologue_only, edition_with(), false); }), "No chapter is available to preview.");
    // The full layout accepts a book without a chapter; only the chapter-one preview refuses it.
    EXPECT_NO_THROW(PrintLayout(prologue_only, edition_with(), true));
    // Body size 14 in the setup is refused at construction.
    EXPECT_EQ(error_of([&] { PrintLayout(parse(fine), edition_with(R"({"size":14})"), true); }),
        "Unsupported body size or chapter design.");
    // An empty edition object names neither trim nor font and is refused.
    EXPECT_EQ(error_of([&] { PrintLayout(parse(fine), Json::object(), true); }),
        "Choose a supported trim size and bundled book font.");
}

TEST_F(PrintLayoutTest, StepsYieldEachPlacedElementAndPreviewTakesChapterOne)
{
    // Without full the prologue is skipped, and the scene break and page break yield no id, so
    // only the heading and paragraphs b and c come out.
    const Project project = test::manuscript({ "# Prologue", "a", "# Chapter 1", "b", "---", "[page]", "c" });
    PrintLayout layout(parse(project), edition_with(), false);
    std::vector<std::string> placed;
    auto steps = layout.build();
    while (const auto id = steps.next())
        placed.push_back(*id);
    EXPECT_TRUE(layout.complete());
    EXPECT_EQ(
        placed, (std::vector<std::string> { element_of(project, 2), element_of(project, 3), element_of(project, 6) }));
    // Once drained, next keeps returning nullopt.
    EXPECT_EQ(steps.next(), std::nullopt);
}

} // namespace
} // namespace ombrine::publishing

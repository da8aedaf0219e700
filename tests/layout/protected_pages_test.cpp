/*
 * Checks how ProtectedPages places the lines of a document body onto pages of a fixed height. The
 * placement must respect widow and orphan rules, keep-with-next chains, keep-together paragraphs,
 * break-before and break-after policies and margin collapsing, and points must map both ways
 * between body and page coordinates. Each test builds a body with test::body_document and
 * test::add_lines, lays it out, and compares placements through "page:count" strings from spread
 * and spreads. The incremental tests build a second ProtectedPages from an earlier one plus a
 * dirty position, then compare it with a fresh layout of the same document.
 */
#include "layout_fixtures.h"

#include "layout/protected_pages.h"

#include "model/format_properties.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace ombrine;

namespace {

// "page:count" for every page that holds lines of the given block, e.g. "0:2 1:2".
std::string spread(const ProtectedPages &pages, const QTextDocument &document, int block_number)
{
    // Lines are matched to the block by its start position, because PlacedLine records
    // block_position rather than a block number.
    const int position = document.findBlockByNumber(block_number).position();
    // std::map keeps pages in ascending order, so the string lists them in page order. A page with
    // none of the block's lines never appears, and a block with no placed lines yields "".
    std::map<int, int> per_page;
    for (const PlacedLine &line : pages.lines()) {
        if (line.block_position == position)
            ++per_page[line.page];
    }
    std::ostringstream out;
    // tellp() is zero only before the first entry, so every entry except the first is preceded by
    // a space.
    for (const auto &[page, count] : per_page)
        out << (out.tellp() > 0 ? " " : "") << page << ':' << count;
    return out.str();
}

// One widow/orphan scenario: some filler lines, then the paragraph under test, which is always the
// document's last block.
struct WidowCase
{
    const char *name;
    // For example, 100 means the body holds five 20-pixel lines.
    double body_height; // in 20-pixel lines, times 20
    int filler_lines; // lines already on the page
    int lines; // lines of the paragraph under test
    double line_height; // of the paragraph under test
    // The spread of the paragraph under test only, not of the filler.
    const char *expected;
};

class WidowOrphan : public ::testing::TestWithParam<WidowCase>
{
};

// For FourLinesThreeFitSplitTwoAndTwo, two filler lines leave three slots on a five-line page.
// Putting 3+1 would strand one line on page 1, so the paragraph is placed 2+2.
TEST_P(WidowOrphan, PlacesTheParagraphByTheRules)
{
    const WidowCase &c = GetParam();
    auto document = test::body_document(400, c.body_height);
    if (c.filler_lines > 0)
        test::add_lines(*document, c.filler_lines);
    test::add_lines(*document, c.lines, c.line_height);
    const ProtectedPages pages(document.get(), c.body_height);
    // The paragraph under test was added last, so it is block blockCount() - 1.
    EXPECT_EQ(spread(pages, *document, document->blockCount() - 1), c.expected);
}

// LongParagraphSplitsWithoutWidow: 11 lines at five per page would split 5/5/1, so the second page
// gives up a line and the result is 5/4/2. LineAdvanceTallerThanThePage: each 150-pixel line
// exceeds the 100-pixel body, so each line gets a page of its own, and the first one moves past
// the filler on page 0. The lambda turns each case's name into the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(Cases, WidowOrphan,
    ::testing::Values(WidowCase { "FourLinesThreeFitSplitTwoAndTwo", 100, 2, 4, 20, "0:2 1:2" },
        WidowCase { "SixLinesFiveFitSplitFourAndTwo", 120, 1, 6, 20, "0:4 1:2" },
        WidowCase { "ThreeLinesTwoFitMoveWhole", 100, 3, 3, 20, "1:3" },
        WidowCase { "OnlyOneLineFitsMovesWhole", 100, 4, 3, 20, "1:3" },
        WidowCase { "OneLineParagraphThatDoesNotFitMoves", 100, 5, 1, 20, "1:1" },
        WidowCase { "EverythingFitsStays", 100, 1, 4, 20, "0:4" },
        WidowCase { "LongParagraphSplitsWithoutWidow", 100, 0, 11, 20, "0:5 1:4 2:2" },
        WidowCase { "LineAdvanceTallerThanThePage", 100, 2, 2, 150, "1:1 2:1" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProtectedPages, ParagraphAtThePageTopNeverMovesEvenWhenTheRulesCannotBeMet)
{
    // One paragraph of three lines starting page 0. A 2+1 split leaves a widow, but moving the
    // paragraph would leave page 0 empty, so it keeps the split.
    auto document = test::body_document(400, 40); // two lines per page
    test::add_lines(*document, 3);
    const ProtectedPages pages(document.get(), 40);
    EXPECT_EQ(spread(pages, *document, 0), "0:2 1:1");
}

TEST(ProtectedPages, LineTallerThanThePageIsPlacedAloneOnTheNextPage)
{
    auto document = test::body_document(400, 100);
    test::add_lines(*document, 2);
    test::add_lines(*document, 1);
    // Enlarges every character of the last block to 150 pixels, making its single line taller than
    // the 100-pixel body.
    QTextCursor cursor(document->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat huge;
    huge.setProperty(QTextFormat::FontPixelSize, 150);
    cursor.mergeCharFormat(huge);
    QTextBlockFormat natural;
    // Replaces the last block's format with a default-constructed one, so its line height follows
    // the 150-pixel font instead of any block format add_lines set.
    QTextCursor(document->lastBlock()).setBlockFormat(natural);
    const ProtectedPages pages(document.get(), 100);
    // Guards the premise: without a line taller than the body, the test would prove nothing.
    ASSERT_GT(pages.lines().back().height, 100);
    EXPECT_EQ(spread(pages, *document, 1), "1:1");
    // The tall line fills page 1 alone and no further page is opened after it.
    EXPECT_EQ(pages.page_count(), 2);
}

TEST(ProtectedPages, SpacingCollapsesToTheLargerAndVanishesAtThePageTop)
{
    // Margins: the first paragraph's top margin falls at page 0's top. Between the first and
    // second paragraphs, the bottom 12 and top 5 collapse to 12, so the second line sits at 20 +
    // 12 = 32.
    auto document = test::body_document(400, 100);
    QTextBlockFormat first;
    first.setBottomMargin(12);
    first.setTopMargin(30); // at the top of page 0: dropped
    test::add_lines(*document, 1, 20, first);
    QTextBlockFormat second;
    second.setTopMargin(5);
    test::add_lines(*document, 1, 20, second);
    QTextBlockFormat third;
    third.setTopMargin(50);
    test::add_lines(*document, 2, 20, third);
    const ProtectedPages pages(document.get(), 100);
    ASSERT_EQ(pages.lines().size(), 4u);
    EXPECT_DOUBLE_EQ(pages.lines()[0].top, 0);
    EXPECT_DOUBLE_EQ(pages.lines()[1].top, 32); // 20 + max(12, 5)
    // 52 + 50 leaves no room for two lines: the paragraph starts page 1 at y = 0.
    EXPECT_EQ(pages.lines()[2].page, 1);
    // A top margin vanishes at a page top, so the moved paragraph starts exactly at y = 0 rather
    // than at y = 50.
    EXPECT_DOUBLE_EQ(pages.lines()[2].top, 0);
}

// The first paragraph asks for a break but already sits at page 0's top, so it stays there. The
// second one does start page 1.
TEST(ProtectedPages, PageBreakBeforeStartsANewPageUnlessAlreadyAtTheTop)
{
    auto document = test::body_document(400, 100);
    QTextBlockFormat breaking;
    breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    test::add_lines(*document, 1, 20, breaking);
    test::add_lines(*document, 1, 20, breaking);
    const ProtectedPages pages(document.get(), 100);
    EXPECT_EQ(spread(pages, *document, 0), "0:1");
    EXPECT_EQ(spread(pages, *document, 1), "1:1");
}

TEST(ProtectedPages, EmptyDocumentIsOnePageAndMapsPointsToThemselves)
{
    auto document = test::body_document(400, 100);
    const ProtectedPages pages(document.get(), 100);
    EXPECT_EQ(pages.page_count(), 1);
    const auto [page, point] = pages.to_page(QPointF(7, 33));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(point, QPointF(7, 33));
    // With no lines, every point maps to page 0 unchanged, and the bounds of an empty page list
    // are (0, 0).
    EXPECT_EQ(pages.bounds({}), std::make_pair(0.0, 0.0));
}

// For each line, a point 5 pixels into it in body coordinates (source) must land 5 pixels into it
// in page coordinates (top), and must map back exactly.
TEST(ProtectedPages, CoordinatesRoundTripThroughPlacedLines)
{
    auto document = test::body_document(400, 100);
    test::add_lines(*document, 2);
    test::add_lines(*document, 4); // splits 2 + 2 after a widow pull-back
    const ProtectedPages pages(document.get(), 100);
    for (const PlacedLine &line : pages.lines()) {
        const QPointF body(10, line.source + 5);
        const auto [page, local] = pages.to_page(body);
        EXPECT_EQ(page, line.page);
        EXPECT_DOUBLE_EQ(local.y(), line.top + 5);
        EXPECT_EQ(pages.to_source(page, local), body);
    }
    // Below the last line of a page clamps into that line rather than leaking onto the next page.
    const QPointF below = pages.to_source(0, QPointF(0, 99));
    // With 2 + 2 lines on page 0, the body there ends at y = 80. The point at y = 99 lies below
    // that, yet must still map back onto page 0.
    EXPECT_EQ(pages.to_page(below).first, 0);
}

// Regression: a click on a page without lines (an empty last page after a page
// break) went to the start of the manuscript.
TEST(ProtectedPages, PageWithoutLinesMapsToTheEndOfThePreviousPage)
{
    // A single three-line paragraph that breaks after itself leaves page 1 with no lines at all.
    auto document = test::body_document(400, 100);
    test::add_lines(*document, 3);
    QTextBlockFormat breaking = document->firstBlock().blockFormat();
    breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    QTextCursor(document->firstBlock()).setBlockFormat(breaking);
    const ProtectedPages pages(document.get(), 100);
    ASSERT_EQ(pages.page_count(), 2);
    // A click on the empty page 1 must land strictly inside the last line of page 0, not at the
    // start of the document.
    const QPointF target = pages.to_source(1, QPointF(5, 10));
    const PlacedLine &last = pages.lines().back();
    EXPECT_GT(target.y(), last.source);
    EXPECT_LT(target.y(), last.source + last.height);
    EXPECT_EQ(pages.to_page(target).first, 0);
}

TEST(ProtectedPages, RegionsMergeLinesWithOneShiftAndSplitAtAMove)
{
    // The first paragraph's three lines fill page 0 up to 60. Only two lines of the second
    // paragraph would fit, so it moves whole to page 1. Each page then holds one region of
    // consecutive lines that share a shift.
    auto document = test::body_document(400, 100);
    test::add_lines(*document, 3);
    test::add_lines(*document, 3); // two fit: the paragraph moves to page 1
    const ProtectedPages pages(document.get(), 100);
    ASSERT_EQ(pages.regions(0).size(), 1u);
    EXPECT_DOUBLE_EQ(pages.regions(0)[0].source_bottom - pages.regions(0)[0].source_top, 60);
    ASSERT_EQ(pages.regions(1).size(), 1u);
    // Page y = body y + shift, so a shift of minus the first moved line's source puts that line at
    // the top of page 1.
    EXPECT_DOUBLE_EQ(pages.regions(1)[0].shift, -pages.lines()[3].source);
    const auto [top, bottom] = pages.bounds({ 0, 1 });
    EXPECT_DOUBLE_EQ(top, pages.lines().front().source);
    // The bounds over pages 0 and 1 run from the first line's body top to the bottom of the last
    // line.
    EXPECT_DOUBLE_EQ(bottom, pages.lines().back().source + pages.lines().back().height);
}

TEST(ProtectedPages, TypingNearTheEndKeepsEverythingBeforeThePreviousBlock)
{
    auto document = test::body_document(400, 100);
    // Forty paragraphs of 1 to 4 lines span several pages and give the incremental layout
    // something to reuse.
    for (int i = 0; i < 40; ++i)
        test::add_lines(*document, 1 + i % 4);
    const ProtectedPages before(document.get(), 100);
    QTextCursor cursor(document->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    const int dirty = cursor.position();
    // Adds one more line inside the last paragraph, so the dirty position is at that paragraph's
    // old end.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("one more line"));

    const ProtectedPages incremental(document.get(), 100, &before, dirty);
    const ProtectedPages fresh(document.get(), 100);
    const int previous_block = document->lastBlock().previous().position();
    int kept = 0;
    // Counts the lines of the earlier layout that lie before the block preceding the edited one.
    // The incremental build is expected to reuse exactly those lines and recompute from that block
    // on.
    while (before.lines()[size_t(kept)].block_position < previous_block)
        ++kept;
    EXPECT_EQ(incremental.reused_lines(), kept);
    ASSERT_EQ(incremental.lines().size(), fresh.lines().size());
    for (size_t i = 0; i < fresh.lines().size(); ++i) {
        EXPECT_EQ(incremental.lines()[i].page, fresh.lines()[i].page) << i;
        EXPECT_DOUBLE_EQ(incremental.lines()[i].top, fresh.lines()[i].top) << i;
    }
    EXPECT_EQ(incremental.page_count(), fresh.page_count());
    // The last page must also hold the same number of regions in both layouts.
    EXPECT_EQ(incremental.regions(incremental.page_count() - 1).size(), fresh.regions(fresh.page_count() - 1).size());
}

// Paragraphs written as "lines" plus flags: n keeps with next, t keeps its
// lines together, h is a heading, b breaks the page before it.
struct KeepCase
{
    // Each paragraph string starts with its line count, followed by its flags, for example "3n".
    const char *name;
    std::vector<const char *> paragraphs;
    // One spread per block, in block order, so an empty segment means a block placed no lines.
    const char *expected; // the spread of every paragraph, "|"-separated
};

// std::stoi reads the leading count and stops at the first flag letter. A flag counts wherever it
// appears in the string.
void add_paragraph(QTextDocument &document, const std::string &marks)
{
    QTextBlockFormat format;
    if (marks.find('n') != std::string::npos)
        format.setProperty(KEEP_NEXT, true);
    if (marks.find('t') != std::string::npos)
        format.setProperty(KEEP_TOGETHER, true);
    if (marks.find('h') != std::string::npos)
        format.setHeadingLevel(2);
    if (marks.find('b') != std::string::npos)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // All keep cases use 20-pixel lines.
    test::add_lines(document, std::stoi(marks), 20, format);
}

// Joins the spread of every block with '|'.
std::string spreads(const ProtectedPages &pages, const QTextDocument &document)
{
    std::string out;
    for (int block = 0; block < document.blockCount(); ++block) {
        if (block)
            out += '|';
        out += spread(pages, document, block);
    }
    return out;
}

class KeepRules : public ::testing::TestWithParam<KeepCase>
{
};

// The body holds five 20-pixel lines.
TEST_P(KeepRules, MoveWhatMustShareAPage)
{
    const KeepCase &c = GetParam();
    auto document = test::body_document(400, 100);
    for (const char *paragraph : c.paragraphs)
        add_paragraph(*document, paragraph);
    const ProtectedPages pages(document.get(), 100);
    EXPECT_EQ(spreads(pages, *document), c.expected);
}

// KeepNextTakesTheFirstLinesAlong: after four lines, one slot is left. The keep-with-next
// paragraph needs at least two lines of the next paragraph beside it, so it moves to page 1.
// NeedsOnlyTheLinesTheOrphanRuleLeaves: 2 + 1 lines leave two slots, enough for the two lines the
// next paragraph must keep together, so nothing moves. LinesKeptTogetherTallerThanAPageSplit:
// seven lines cannot share any five-line page, so they split normally as 3 + 4.
INSTANTIATE_TEST_SUITE_P(Cases, KeepRules,
    ::testing::Values(KeepCase { "KeepNextTakesTheFirstLinesAlong", { "4", "1n", "3" }, "0:4|1:1|1:3" },
        KeepCase { "HeadingsKeepWithNext", { "4", "1h", "3" }, "0:4|1:1|1:3" },
        KeepCase { "NeedsOnlyTheLinesTheOrphanRuleLeaves", { "2", "1n", "5" }, "0:2|0:1|0:2 1:3" },
        KeepCase { "ShortNextParagraphComesWhole", { "3", "1n", "1" }, "0:3|0:1|0:1" },
        KeepCase { "ChainMovesTogether", { "3", "1n", "1n", "4" }, "0:3|1:1|1:1|1:2 2:2" },
        KeepCase { "ChainTallerThanAPageIsBrokenAsIfUnset", { "2", "3n", "3" }, "0:2|0:3|1:3" },
        KeepCase { "PageBreakAfterTheChainLeavesItInPlace", { "4", "1n", "3b" }, "0:4|0:1|1:3" },
        KeepCase { "LinesKeptTogetherMoveWhole", { "3", "4t" }, "0:3|1:4" },
        KeepCase { "LinesKeptTogetherTallerThanAPageSplit", { "2", "7t" }, "0:2|0:3 1:4" },
        KeepCase { "KeepTogetherUnsetSplits", { "3", "4" }, "0:3|0:2 1:2" },
        KeepCase { "NothingMovesFromThePageTop", { "1n", "5" }, "0:1|0:3 1:2" }),
    [](const auto &info) { return std::string(info.param.name); });

// Regression (issue 15): a heading kept with a paragraph two blocks on must
// follow when only that paragraph grows.
TEST(ProtectedPages, GrowingTheParagraphAfterAChainMovesTheWholeChainIncrementally)
{
    // Five single-line slots are exactly filled: two lines, two headings kept with next, and one
    // line.
    auto document = test::body_document(400, 100);
    for (const char *paragraph : { "2", "1h", "1h", "1" })
        add_paragraph(*document, paragraph);
    const ProtectedPages before(document.get(), 100);
    ASSERT_EQ(spreads(before, *document), "0:2|0:1|0:1|0:1");

    QTextCursor cursor(document->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The edit lies in the last block, two blocks after the chain starts. The incremental layout
    // must still rebuild from the first heading.
    const int dirty = cursor.position();
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("two") + QChar::LineSeparator
        + QStringLiteral("three"));
    const ProtectedPages incremental(document.get(), 100, &before, dirty);
    // The grown paragraph of three lines no longer fits in page 0's last slot and moves. Both
    // headings kept with it follow to page 1.
    EXPECT_EQ(spreads(incremental, *document), "0:2|1:1|1:1|1:3");
    EXPECT_EQ(spreads(incremental, *document), spreads(ProtectedPages(document.get(), 100), *document));
}

} // namespace

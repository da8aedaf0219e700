/*
 * Tests that turn document positions into JSON note anchors and turn anchors back into cursors.
 * point_anchor, passage_anchor and anchor_of read positions from a live two-paragraph document.
 * apply_anchor merges an anchor into a stored record. cursor_for_anchor rebuilds a selection from
 * package data, either clamping bad values into the document or returning nothing. display_cursor
 * widens a caret to the word it sits in or just after.
 */
#include "mapping_support.h"

#include "model/note_anchors.h"

#include <QTextBlock>

#include <gtest/gtest.h>

using namespace ombrine;
using test::block;

namespace {

// Two paragraphs: "Call me Ishmael." and "Some years ago ".
struct TwoParagraphs : ::testing::Test
{
    // Members are initialized in declaration order, so live exists before first, second and blocks
    // read its stored ids and its document.
    TwoParagraphs()
        : live(test::project_of({ block("Call me Ishmael."), block("Some years ago ") }))
        , first(live.stored.blocks[0]["id"])
        , second(live.stored.blocks[1]["id"])
        , blocks(live.document)
    {
    }
    // Gives the absolute position where a paragraph starts; here start_of(1) is 17, which is 16
    // characters plus the block separator.
    int start_of(int number) { return live.document.findBlockByNumber(number).position(); }

    test::Live live;
    std::string first, second;
    BlockIndex blocks;
};

TEST_F(TwoParagraphs, AnchorsFromPositions)
{
    // Position 17 + 5 = 22 maps back to offset 5 inside the second block, and a single point
    // carries affinity "after".
    EXPECT_EQ(*point_anchor(live.document, start_of(1) + 5),
        Json({ { "blockId", second }, { "offset", 5 }, { "affinity", "after" } }));
    EXPECT_EQ(*passage_anchor(live.document, start_of(0) + 8, start_of(1) + 4),
        Json({ { "blockId", first }, { "offset", 8 }, { "endBlockId", second }, { "endOffset", 4 },
            { "affinity", "selection" } }));
    // Equal positions (5, 5) and reversed positions (6, 5) give no passage, and 10000 lies past
    // the document's end, so it gives no point either.
    EXPECT_FALSE(passage_anchor(live.document, 5, 5));
    EXPECT_FALSE(passage_anchor(live.document, 6, 5));
    EXPECT_FALSE(point_anchor(live.document, 10'000));

    // The anchor is at 12 and the position is at 3, so the selection runs backwards; anchor_of
    // still reports the smaller value as offset and the larger as endOffset.
    QTextCursor backwards(&live.document);
    backwards.setPosition(12);
    backwards.setPosition(3, QTextCursor::KeepAnchor);
    EXPECT_EQ((*anchor_of(backwards))["offset"], 3);
    EXPECT_EQ((*anchor_of(backwards))["endOffset"], 12);
}

TEST_F(TwoParagraphs, ApplyingAPointDropsTheEndKeysAndKeepsUnknownOnes)
{
    // hint is not an anchor key, so apply_anchor must keep it while it replaces blockId, offset
    // and affinity and removes both end keys for a point.
    Json stored = { { "blockId", first }, { "offset", 1 }, { "endBlockId", first }, { "endOffset", 4 },
        { "affinity", "selection" }, { "hint", "kept" } };
    apply_anchor(stored, *point_anchor(live.document, start_of(1)));
    EXPECT_EQ(stored, Json({ { "blockId", second }, { "offset", 0 }, { "affinity", "after" }, { "hint", "kept" } }));
}

// One parameter row: the anchor as a package stores it, and the selection that cursor_for_anchor
// is expected to give.
struct StoredAnchor
{
    const char *name;
    Json anchor; // "A" and "B" stand for the two block ids
    int start; // absolute, -1: no cursor
    int end; // equal to start for a caret
};

class AnchorsFromPackages : public TwoParagraphs, public ::testing::WithParamInterface<StoredAnchor>
{
};

// Packages are untrusted: whatever the anchor says, a cursor lands inside the
// document or there is none.
TEST_P(AnchorsFromPackages, RebuildTheCursorOrNothing)
{
    // Block ids are generated for each fixture, so rows use placeholders. Only the exact strings A
    // and B are swapped, which leaves "gone" unresolved and leaves the array row untouched.
    Json anchor = GetParam().anchor;
    if (anchor.is_object()) {
        for (const char *key : { "blockId", "endBlockId" }) {
            if (anchor.contains(key) && anchor[key] == "A")
                anchor[key] = first;
            else if (anchor.contains(key) && anchor[key] == "B")
                anchor[key] = second;
        }
    }
    // Traced expectations: Passage runs from A offset 8 to B offset 4, which is 17 + 4 = 21. The
    // huge offset stops at 16, the end of A. Offset -7 stops at 17, the start of B. Offset 2.7
    // becomes 2. A text offset gives 0. An end at A2 lies before the start at B3 (17 + 3 = 20), so
    // only a caret at 20 remains.
    const std::optional<QTextCursor> cursor = cursor_for_anchor(live.document, blocks, anchor);
    if (GetParam().start < 0) {
        EXPECT_FALSE(cursor);
        return;
    }
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->selectionStart(), GetParam().start);
    EXPECT_EQ(cursor->selectionEnd(), GetParam().end);
}

// "Call me Ishmael." is 16 characters; the second paragraph starts at 17.
INSTANTIATE_TEST_SUITE_P(Anchors, AnchorsFromPackages,
    ::testing::Values(
        StoredAnchor { "Point", { { "blockId", "B" }, { "offset", 5 }, { "affinity", "after" } }, 22, 22 },
        StoredAnchor { "Passage",
            { { "blockId", "A" }, { "offset", 8 }, { "endBlockId", "B" }, { "endOffset", 4 },
                { "affinity", "selection" } },
            8, 21 },
        StoredAnchor { "EndKeysMakeAPassage",
            { { "blockId", "A" }, { "offset", 0 }, { "endBlockId", "A" }, { "endOffset", 4 } }, 0, 4 },
        StoredAnchor { "UnknownAffinityWithoutEndIsAPoint",
            { { "blockId", "A" }, { "offset", 4 }, { "affinity", "sideways" } }, 4, 4 },
        StoredAnchor { "NegativeOffset", { { "blockId", "B" }, { "offset", -7 } }, 17, 17 },
        StoredAnchor { "HugeOffsetStopsAtTheBlockEnd", { { "blockId", "A" }, { "offset", 1e300 } }, 16, 16 },
        StoredAnchor { "FractionalOffset", { { "blockId", "A" }, { "offset", 2.7 } }, 2, 2 },
        StoredAnchor { "TextOffset", { { "blockId", "A" }, { "offset", "9" } }, 0, 0 },
        StoredAnchor { "MissingEndBlockLeavesACaret",
            { { "blockId", "A" }, { "offset", 3 }, { "endBlockId", "gone" }, { "endOffset", 2 },
                { "affinity", "selection" } },
            3, 3 },
        StoredAnchor { "EndBeforeStartLeavesACaret",
            { { "blockId", "B" }, { "offset", 3 }, { "endBlockId", "A" }, { "endOffset", 2 },
                { "affinity", "selection" } },
            20, 20 },
        StoredAnchor { "MissingBlock", { { "blockId", "gone" }, { "offset", 0 } }, -1, -1 },
        StoredAnchor { "NotARecord", Json::array({ 1, 2 }), -1, -1 }),
    [](const auto &info) { return std::string(info.param.name); });

// block is a paragraph number, offset a position within it, and selected the text expected from
// display_cursor; it is empty when there is no word to pick.
struct Shown
{
    const char *name;
    int block;
    int offset;
    const char *selected;
};

class DisplayCursor : public ::testing::TestWithParam<Shown>
{
};

TEST_P(DisplayCursor, SelectsTheWordAtOrBeforeThePoint)
{
    // The third, empty paragraph supplies the case where there is no word to select.
    test::Live live(test::project_of({ block("Call me Ishmael."), block("Some years ago "), block("") }));
    QTextCursor point(&live.document);
    point.setPosition(live.document.findBlockByNumber(GetParam().block).position() + GetParam().offset);
    const QTextCursor shown = display_cursor(point);
    EXPECT_EQ(shown.selectedText(), QString::fromUtf8(GetParam().selected));
    // When nothing is selected, the shown cursor must stay exactly at the point rather than move.
    if (!*GetParam().selected) {
        EXPECT_EQ(shown.position(), point.position());
    }
}

// Offset 10 of the first paragraph falls inside Ishmael. Offset 5 of the second is the start of
// years. Offset 15 is past the trailing space of "Some years ago ", so the word before it, ago, is
// chosen.
INSTANTIATE_TEST_SUITE_P(Points, DisplayCursor,
    ::testing::Values(Shown { "MiddleOfAWord", 0, 10, "Ishmael" }, Shown { "StartOfAWord", 1, 5, "years" },
        Shown { "AfterTheLastSpace", 1, 15, "ago" }, Shown { "EmptyParagraph", 2, 0, "" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

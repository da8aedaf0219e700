/*
 * Tests the layout arithmetic of the notes margin. It covers card heights built from their parts
 * under a 320 cap, card widths that follow the panel down to a floor, and vertical placement of
 * cards beside their passages without overlap. It also covers splitter sizes when the notes shell
 * is shown or hidden. The table-driven cases use GoogleTest value parameters, each instance named
 * by its name field.
 */
#include "app/margin_layout.h"

#include <gtest/gtest.h>

namespace ombrine::notes {
namespace {

// Parts are aggregate-initialised in CardParts field order; height is the expected total.
struct HeightCase
{
    const char *name;
    CardParts parts;
    int height;
};

class CardHeights : public ::testing::TestWithParam<HeightCase>
{
};

TEST_P(CardHeights, AddThePartsWithinBounds)
{
    EXPECT_EQ(card_height(GetParam().parts), GetParam().height);
}

// Expected heights are written as sums of per-part amounts, so each term can be checked on its
// own; the 12000 part in the last case pushes the total past the cap, leaving exactly 320.
INSTANTIATE_TEST_SUITE_P(Cards, CardHeights,
    ::testing::Values(HeightCase { "PartsBelowTheirMinimum", { std::nullopt, 4, {}, 10 }, 15 + 21 + 32 },
        HeightCase { "MetaAndThread", { 12, 40, { 16, 30 }, 30 }, 15 + 17 + 43 + 23 + 35 + 34 },
        HeightCase { "NeverAbove320", { 20, 12000, { 18, 18 }, 28 }, 320 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CardWidths, FollowThePanelWithAFloor)
{
    // Widths shrink by a fixed margin (270→258, 300→284, 258→238) and stop at a floor: 100 for the
    // card widths, 60 for the inner width.
    EXPECT_EQ(card_width(270), 258);
    EXPECT_EQ(card_width(40), 100);
    EXPECT_EQ(list_card_width(300), 284);
    EXPECT_EQ(list_card_width(50), 100);
    EXPECT_EQ(inner_width(258), 238);
    EXPECT_EQ(inner_width(70), 60);
}

TEST(Placement, CardsLevelWithTheirPassagesNeverOverlap)
{
    // Passages 2 px apart stack 8 px below each other; a far one sits level.
    const auto placed = place_cards(30, 600, { 100.0, 102.0, 104.0, 400.0 }, { 60, 60, 60, 60 });
    ASSERT_EQ(placed.size(), 4u);
    // Arguments are the panel offset 30, the panel height 600, the passage y values and the card
    // heights. The first card lands at 100 + 30 = 130, the far one at 400 + 30 = 430, and the
    // middle two go below the card above: 130 + 60 + 8 = 198, then 266.
    EXPECT_EQ(placed[0].top, 130);
    EXPECT_EQ(placed[1].top, 130 + 60 + 8);
    EXPECT_EQ(placed[2].top, 198 + 60 + 8);
    EXPECT_EQ(placed[3].top, 430);
    for (const Placement &each : placed)
        EXPECT_TRUE(each.visible);
}

TEST(Placement, OnlyCardsCrossingThePanelAreShownAndUnattachedStartAtTheTop)
{
    const auto placed = place_cards(0, 500, { -300.0, -70.0, 480.0, 900.0, std::nullopt }, { 60, 80, 60, 60, 60 });
    // The panel runs from 0 to 500: card 0 spans −300 to −240, wholly above it, while card 1 spans
    // −70 to 10 and crosses the top edge.
    EXPECT_FALSE(placed[0].visible); // ends above the panel
    EXPECT_TRUE(placed[1].visible); // its bottom edge is still inside
    EXPECT_EQ(placed[1].top, -70);
    EXPECT_TRUE(placed[2].visible);
    // A card starting at 900 lies below the 500-pixel panel.
    EXPECT_FALSE(placed[3].visible);
    EXPECT_EQ(placed[4].top, 968); // unattached: 8 px, but below the card before it
    EXPECT_FALSE(placed[4].visible);
    EXPECT_EQ(place_cards(0, 500, { std::nullopt }, { 60 })[0].top, CARD_GAP);
}

// Before and after hold the three splitter sizes in the same order; preferred_after is the width
// the call should leave remembered.
struct SplitCase
{
    const char *name;
    std::vector<int> before; // navigation, editor, notes shell
    int preferred;
    bool show;
    std::vector<int> after;
    int preferred_after;
};

class SplitterSizes : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitterSizes, MakeRoomForTheNotes)
{
    // Kept in a writable local because the size functions take preferred by reference and may
    // store a new width in it, which the second expectation checks.
    int preferred = GetParam().preferred;
    // The 1 and 2 are the splitter indexes of the editor and the notes shell.
    const std::vector<int> after = GetParam().show ? sizes_showing(GetParam().before, 1, 2, preferred)
                                                   : sizes_hiding(GetParam().before, 1, 2, preferred);
    EXPECT_EQ(after, GetParam().after);
    EXPECT_EQ(preferred, GetParam().preferred_after);
}

// The shell's collapsed size is 24. Showing at 270 takes 270 from the editor: 1226 − 270 = 956,
// shell 294. Wide and narrow preferences give 520 and 230 of panel, but the stored preference is
// left alone. When the editor is already 300 it keeps that size and the total grows instead.
// Hiding from 350 remembers 350 − 24 = 326. A shell only 20 px over collapsed keeps the old 270.
INSTANTIATE_TEST_SUITE_P(Panel, SplitterSizes,
    ::testing::Values(SplitCase { "ShowAtPreferredWidth", { 0, 1226, 24 }, 270, true, { 0, 956, 294 }, 270 },
        SplitCase { "ShowClampsAWidePreference", { 260, 966, 24 }, 900, true, { 260, 446, 544 }, 900 },
        SplitCase { "ShowClampsANarrowPreference", { 0, 1226, 24 }, 10, true, { 0, 996, 254 }, 10 },
        SplitCase { "ShowKeepsTheEditorUsable", { 500, 300, 24 }, 400, true, { 500, 300, 424 }, 400 },
        SplitCase { "HideRemembersTheWidth", { 0, 900, 350 }, 270, false, { 0, 1226, 24 }, 326 },
        SplitCase { "HideWhenAlmostClosedKeepsThePreference", { 0, 1206, 44 }, 270, false, { 0, 1226, 24 }, 270 }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrine::notes

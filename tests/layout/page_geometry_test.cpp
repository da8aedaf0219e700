/*
 * Checks PageGeometry::from_settings and running_head_text against tables of expected values.
 * Settings are in twips and geometry is in pixels at 15 twips per pixel (1440 twips = 96 px), so
 * 12240 × 15840 becomes 816 × 1056. Each case gives only some keys, and an empty object yields the
 * letter page with 96 px margins. left is checked for pages 0, 1 and 2 to show that even and odd
 * indices alternate.
 */
#include "layout_fixtures.h"

#include "layout/page_geometry.h"

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// One table row: the settings handed to from_settings and the expected pixel results. left_even
// applies to page indices 0 and 2, left_odd to index 1.
struct GeometryCase
{
    const char *name;
    Json settings;
    double page_width, page_height;
    double left_even, left_odd;
    double body_width, body_height;
};

class Geometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P(Geometry, PageAndBodyFollowTheSettings)
{
    const GeometryCase &c = GetParam();
    const PageGeometry geometry = PageGeometry::from_settings(c.settings);
    EXPECT_DOUBLE_EQ(geometry.page_width, c.page_width);
    EXPECT_DOUBLE_EQ(geometry.page_height, c.page_height);
    EXPECT_DOUBLE_EQ(geometry.left(0), c.left_even);
    EXPECT_DOUBLE_EQ(geometry.left(1), c.left_odd);
    EXPECT_DOUBLE_EQ(geometry.left(2), c.left_even);
    EXPECT_DOUBLE_EQ(geometry.body_width(), c.body_width);
    EXPECT_DOUBLE_EQ(geometry.body_height(), c.body_height);
}

// Worked numbers: inside 1800 + gutter 300 twips is 120 + 20 = 140 px, and outside 900 is 60 px,
// so the body is 816 − 120 − 60 − 20 = 616 px wide. When mirrored, odd pages start at the outside
// 60. In landscape, top 720 and bottom 1440 twips take 48 and 96 px off an 816 px height.
INSTANTIATE_TEST_SUITE_P(Table, Geometry,
    ::testing::Values(GeometryCase { "LetterDefaults", Json::object(), 816, 1056, 96, 96, 624, 864 },
        GeometryCase { "NotMirroredUsesInsidePlusGutterEverywhere",
            { { "inside", 1800 }, { "outside", 900 }, { "gutter", 300 }, { "mirrored", false } }, 816, 1056, 140, 140,
            816 - 120 - 60 - 20, 864 },
        GeometryCase { "MirroredOddPagesStartAtOutside",
            { { "inside", 1800 }, { "outside", 900 }, { "gutter", 300 }, { "mirrored", true } }, 816, 1056, 140, 60,
            816 - 120 - 60 - 20, 864 },
        GeometryCase { "LandscapeSwapsWidthAndHeight",
            { { "orientation", "landscape" }, { "top", 720 }, { "bottom", 1440 } }, 1056, 816, 96, 96, 864,
            816 - 48 - 96 },
        GeometryCase { "CustomSixByNine",
            { { "width", 8640 }, { "height", 12960 }, { "inside", 1080 }, { "outside", 720 }, { "mirrored", true } },
            576, 864, 72, 48, 456, 672 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Geometry, RunningHeadBandsSitInTheMarginsOverTheBody)
{
    // For the tiny-top case, 150 twips is 10 px, and half of that less 9 would be −4, so the
    // expected 0 is a clamp at the page edge.
    const PageGeometry geometry = PageGeometry::from_settings(
        { { "top", 1440 }, { "bottom", 720 }, { "inside", 1800 }, { "outside", 900 }, { "mirrored", true } });
    // Top 1440 twips is 96 px, and mirrored page 0 starts at inside 1800 = 120 px. Page 1's footer
    // starts at the outside 60 px, and bottom 720 twips = 48 px puts its top at 1056 − 24 − 9.
    EXPECT_EQ(geometry.header_band(0), QRectF(120, 39, geometry.body_width(), 22)); // 96 / 2 − 9
    EXPECT_EQ(geometry.footer_band(1), QRectF(60, 1056 - 24 - 9, geometry.body_width(), 22));
    // A tiny top margin never pushes the header above the page.
    EXPECT_DOUBLE_EQ(PageGeometry::from_settings({ { "top", 150 } }).header_band(0).top(), 0);
}

struct PlaceholderCase
{
    const char *name;
    const char *text;
    int page_index;
    int page_start;
    const char *expected;
};

class Placeholders : public ::testing::TestWithParam<PlaceholderCase>
{
};

TEST_P(Placeholders, AreFilledFromThePageAndTheManifest)
{
    const PlaceholderCase &c = GetParam();
    // The title itself contains "{author}". The expected output keeps it, so substituted values
    // are not expanded a second time.
    const Json manifest { { "title", "The {author} Lamps" }, { "author", "A. Writer" } };
    // 12 is the page count that {pages} prints. {page} is page_index + pageStart, for example 9 +
    // 1 = 10 and 1 + 5 = 6.
    EXPECT_EQ(running_head_text(QString::fromUtf8(c.text), c.page_index, 12, { { "pageStart", c.page_start } }, manifest),
        QString::fromUtf8(c.expected));
}

// The last row shows that an unknown name and an unclosed brace both pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Table, Placeholders,
    ::testing::Values(PlaceholderCase { "PageStartFivePrintsFiveOnTheFirstPage", "{page}", 0, 5, "5" },
        PlaceholderCase { "PageCountsFromPageStart", "Page {page}", 9, 1, "Page 10" },
        PlaceholderCase { "TitleIsPrintedAsWritten", "{title}", 0, 1, "The {author} Lamps" },
        PlaceholderCase { "AuthorAndRepeats", "{author} · {author}", 0, 1, "A. Writer · A. Writer" },
        PlaceholderCase { "PagesIsTheCountWhateverThePageStart", "Page {page} of {pages}", 1, 5, "Page 6 of 12" },
        PlaceholderCase { "UnknownBracesStay", "{chapter} {page", 0, 1, "{chapter} {page" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

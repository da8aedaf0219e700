/*
 * Tests for the conversions between project records and Qt text formats. They cover pixel-to-twip
 * rounding and its inverse, image resource names, picture and character formats built from run
 * records, JSON kept in format properties, list formats per level, and page and font setup from
 * project settings. The parameterised suites pass small case structs through named instances, so
 * each case reports under its own name.
 */
#include "mapping_support.h"

#include "common/errors.h"
#include "model/format_properties.h"
#include "model/lists.h"
#include "model/text_formats.h"
#include "model/units.h"

#include <QTextFragment>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// One rounding case: a pixel length, and the twip count twips() must return for it.
struct TwipsCase
{
    const char *name;
    double pixels;
    int twips;
};

class PixelsToTwips : public ::testing::TestWithParam<TwipsCase>
{
};

// There are 15 twips to a pixel. So 0.3 px is 4.5 twips and lands on 4, 0.1 px is 1.5 and lands on
// 2, and 0.7 px is 10.5 and lands on 10: each halfway value goes to its even neighbour.
TEST_P(PixelsToTwips, RoundsHalvesToEven)
{
    EXPECT_EQ(twips(GetParam().pixels), GetParam().twips);
}

INSTANTIATE_TEST_SUITE_P(Units, PixelsToTwips,
    ::testing::Values(TwipsCase { "ThreeTenths", 0.3, 4 }, TwipsCase { "OneTenth", 0.1, 2 },
        TwipsCase { "HalfUp", 0.7, 10 }, TwipsCase { "Inch", 96, 1440 }, TwipsCase { "Negative", -24, -360 },
        TwipsCase { "Zero", 0, 0 }),
    [](const auto &info) { return std::string(info.param.name); });

// units() is the inverse scale: 1440 twips give 96 px, one inch. Whole twips taken to pixels and
// back must return the same integer, including negatives and zero.
TEST(Units, TwipsAndPixelsAgree)
{
    EXPECT_DOUBLE_EQ(units(1440), 96);
    EXPECT_DOUBLE_EQ(units(360), 24);
    EXPECT_DOUBLE_EQ(SCALE, 1.0 / 15);
    for (int value : { -360, 0, 1, 7, 283, 720, 12240 })
        EXPECT_EQ(twips(units(value)), value);
}

// Parsing trims spaces around the id. An id of only spaces, or a different scheme, gives no id.
TEST(ImageNames, ResourceAndComponentNames)
{
    EXPECT_EQ(image_resource_name("abc"), "ombrine-image://abc");
    EXPECT_EQ(image_extra_name("abc"), "images/abc");
    EXPECT_EQ(image_id_from_resource("ombrine-image:// abc "), std::optional<QString>("abc"));
    EXPECT_EQ(image_id_from_resource("ombrine-image://  "), std::nullopt);
    EXPECT_EQ(image_id_from_resource("file:///abc.png"), std::nullopt);
}

// FAIL() is reached only if image_format returns, so the test passes only when it throws UserError
// with this exact message.
TEST(ImageFormat, RefusesAPictureWithoutId)
{
    try {
        image_format({ { "image", { { "width", 100 } } } });
        FAIL();
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Image run is missing its image identifier");
    }
}

// A square layout floats the picture. The inline format shrinks to FLOATING_ANCHOR_SIZE, and the
// float size, with no width given, defaults to 96 px. A record without a page sets no page
// property.
TEST(ImageFormat, FloatingPictureTakesNoRoomAndDefaultsToAnInch)
{
    const QTextImageFormat format = image_format({ { "image", { { "id", "p" }, { "layout", "square" } } } });
    EXPECT_DOUBLE_EQ(format.width(), FLOATING_ANCHOR_SIZE);
    EXPECT_DOUBLE_EQ(format.height(), FLOATING_ANCHOR_SIZE);
    EXPECT_DOUBLE_EQ(format.property(IMAGE_FLOAT_WIDTH).toDouble(), 96);
    EXPECT_DOUBLE_EQ(format.property(IMAGE_FLOAT_HEIGHT).toDouble(), 96);
    EXPECT_FALSE(format.hasProperty(IMAGE_FLOAT_PAGE));
}

// Non-JSON text, a JSON array and an empty string all read as null. A JSON object string parses
// back to the object.
TEST(FormatData, MalformedJsonReadsAsAbsent)
{
    QTextCharFormat format;
    for (const QString &bad : { QString("{not json"), QString("[1,2]"), QString("") }) {
        format.setProperty(TEXT_BOX_DATA, bad);
        format.setProperty(IMAGE_ANCHOR_DATA, bad);
        EXPECT_TRUE(text_box_data(format).is_null()) << bad.toStdString();
        EXPECT_TRUE(image_anchor_data(format).is_null()) << bad.toStdString();
    }
    format.setProperty(TEXT_BOX_DATA, QString(R"({"id":"b"})"));
    EXPECT_EQ(text_box_data(format), Json({ { "id", "b" } }));
}

TEST(CharFormat, UnknownFontsBecomeTheDefaultAndLigaturesAreOff)
{
    // Sizes are in points: 10.5 pt × 96 / 72 gives a pixel size of 14.0.
    const QTextCharFormat format = char_format(test::text_run("x", { { "font", "Wingdings" }, { "size", 10.5 } }));
    EXPECT_EQ(format.fontFamilies().toStringList(), QStringList { "EB Garamond" });
    // Ligatures go with letter spacing set, which at 100 percent moves nothing.
    EXPECT_EQ(format.fontLetterSpacingType(), QFont::PercentageSpacing);
    EXPECT_DOUBLE_EQ(format.fontLetterSpacing(), 100);
    EXPECT_DOUBLE_EQ(format.property(QTextFormat::FontPixelSize).toDouble(), 14.0);
}

struct ListCase
{
    const char *name;
    QString kind;
    int level;
    QTextListFormat::Style style;
    int indent;
};

class ListConvention : public ::testing::TestWithParam<ListCase>
{
};

// Bullets run disc, circle, square and then repeat, so level 12, clamped to 8, lands on circle.
// Numbers start decimal, then lower alpha. Level 0 is clamped to 1, and the indent equals the
// clamped level.
TEST_P(ListConvention, StyleCyclesEveryThreeLevels)
{
    const QTextListFormat format = format_for(GetParam().kind, GetParam().level, "list-1");
    EXPECT_EQ(format.style(), GetParam().style);
    EXPECT_EQ(format.indent(), GetParam().indent);
    EXPECT_EQ(format.property(LIST_ID).toString(), "list-1");
    EXPECT_EQ(kind(format), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListConvention,
    ::testing::Values(ListCase { "Bullet1", "bullet", 1, QTextListFormat::ListDisc, 1 },
        ListCase { "Bullet2", "bullet", 2, QTextListFormat::ListCircle, 2 },
        ListCase { "Bullet3", "bullet", 3, QTextListFormat::ListSquare, 3 },
        ListCase { "Bullet4", "bullet", 4, QTextListFormat::ListDisc, 4 },
        ListCase { "BulletClampedHigh", "bullet", 12, QTextListFormat::ListCircle, 8 },
        ListCase { "Number1", "number", 1, QTextListFormat::ListDecimal, 1 },
        ListCase { "Number2", "number", 2, QTextListFormat::ListLowerAlpha, 2 },
        ListCase { "Number6", "number", 6, QTextListFormat::ListLowerRoman, 6 },
        ListCase { "NumberClampedLow", "number", 0, QTextListFormat::ListDecimal, 1 }),
    [](const auto &info) { return std::string(info.param.name); });

// In landscape the sheet is 15840 twips wide and 12240 high. The text width takes two 1440 margins
// and the 360 gutter off the width, and the height loses 2880. Tabs stop every 48 px, which is
// half an inch.
TEST(Configure, BodySizeFontAndTabs)
{
    test::ensure_fonts();
    QTextDocument document;
    Json settings = new_project("book").settings;
    settings["orientation"] = "landscape";
    settings["gutter"] = 360;
    settings["fontSize"] = 11;
    settings["font"] = "Lora";
    configure(document, settings);
    EXPECT_DOUBLE_EQ(document.pageSize().width(), units(15840 - 1440 - 1440 - 360));
    EXPECT_DOUBLE_EQ(document.pageSize().height(), units(12240 - 2880));
    EXPECT_EQ(document.defaultFont().family(), "Lora");
    EXPECT_EQ(document.defaultFont().pixelSize(), 15); // round(11 × 96 / 72)
    EXPECT_EQ(document.defaultFont().letterSpacingType(), QFont::PercentageSpacing);
    EXPECT_DOUBLE_EQ(document.defaultFont().letterSpacing(), 100);
    EXPECT_DOUBLE_EQ(document.defaultTextOption().tabStopDistance(), 48);
    EXPECT_TRUE(document.defaultTextOption().useDesignMetrics());
    EXPECT_EQ(document.documentMargin(), 0);
}

} // namespace

/*
 * Checks the status-bar text helpers against fixed inputs. Lengths in twips become inch strings,
 * margin and page-size settings become button labels and tooltips, and word counts with goals
 * become the status line. Each case builds JSON shaped like the document settings and compares the
 * exact QString, including separators and the trailing arrow.
 */
#include "app/status_texts.h"

#include <gtest/gtest.h>

namespace ombrine {
namespace {

struct LengthCase
{
    const char *name;
    double twips;
    const char *text;
};

class InchesTest : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(InchesTest, StripsTrailingZerosAndPoint)
{
    EXPECT_EQ(inches(GetParam().twips), QString::fromUtf8(GetParam().text));
}

// At 1440 twips per inch, 7920 gives 5.5 and 1800 gives 1.25. 1441 gives 1.000694…, and the
// expected "1.001" shows it is rounded to three places before trailing zeros are dropped.
INSTANTIATE_TEST_SUITE_P(Lengths, InchesTest,
    ::testing::Values(LengthCase { "HalfPast", 7920, "5.5" }, LengthCase { "Letter", 12240, "8.5" },
        LengthCase { "Whole", 1440, "1" }, LengthCase { "Quarter", 1800, "1.25" }, LengthCase { "Zero", 0, "0" },
        LengthCase { "Thousandth", 1441, "1.001" }),
    [](const auto &info) { return std::string(info.param.name); });

Json margins(int top, int bottom, int inside, int outside, int gutter)
{
    return { { "top", top }, { "bottom", bottom }, { "inside", inside }, { "outside", outside }, { "gutter", gutter } };
}

// Four equal sides collapse to one value, and a different top turns the label to Custom. A gutter
// of 0 drops the gutter part, while 360 twips shows as 0.25".
TEST(MarginsButton, EqualSidesWithGutterAndCustom)
{
    EXPECT_EQ(margins_button(margins(1440, 1440, 1440, 1440, 360), true).text,
        QStringLiteral("Margins: 1\" all sides · Gutter 0.25\"  ▾"));
    EXPECT_EQ(margins_button(margins(1800, 1440, 1440, 1440, 360), true).text,
        QStringLiteral("Margins: Custom · Gutter 0.25\"  ▾"));
    EXPECT_EQ(
        margins_button(margins(1440, 1440, 1440, 1440, 0), true).text, QStringLiteral("Margins: 1\" all sides  ▾"));
}

// With the second argument true, the sides are named Inside/Outside and the gutter is listed. With
// false they become Left/Right, and the gutter line is left out even though it is 360.
TEST(MarginsButton, TooltipNamesSidesByMode)
{
    EXPECT_EQ(margins_button(margins(1440, 1440, 2160, 1440, 360), true).tooltip,
        QStringLiteral("Page margins\nTop: 1 in\nBottom: 1 in\nInside: 1.5 in\nOutside: 1 in\nGutter: 0.25 "
                       "in\n\nClick to open Page Setup"));
    EXPECT_EQ(margins_button(margins(1440, 1440, 2160, 1440, 360), false).tooltip,
        QStringLiteral("Page margins\nTop: 1 in\nBottom: 1 in\nLeft: 1.5 in\nRight: 1 in\n\nClick to open "
                       "Page Setup"));
}

// Width 12240 and height 15840 are 8.5 and 11 inches, and landscape puts the longer side first.
TEST(PageSizeButton, LandscapeSwapsSides)
{
    const Json landscape = { { "width", 12240 }, { "height", 15840 }, { "orientation", "landscape" } };
    EXPECT_EQ(page_size_button(landscape).text, QStringLiteral("Page: 11 × 8.5 in  ▾"));
    EXPECT_EQ(
        page_size_button(landscape).tooltip, QStringLiteral("Page size: 11 × 8.5 inches\nClick to open Page Setup"));
}

// Session progress is the count minus the session start: 12345 − 12000 = 345. A count above
// 150,000 adds the target warning, while exactly 150,000 does not.
TEST(WordStatus, GoalsSessionAndLimit)
{
    const Json goals = { { "writingGoals", { { "manuscript", 80000 }, { "session", 500 } } } };
    EXPECT_EQ(word_status(12345, 12000, goals, 3, 41),
        QStringLiteral("  12,345 words · Goal: 12,345 / 80,000 · Session: 345 / 500 · Page 3 of 41"));
    // Progress never goes below zero; absent, null or zero goals add nothing.
    EXPECT_EQ(word_status(10, 50, { { "writingGoals", { { "session", 5 }, { "manuscript", nullptr } } } }, 1, 1),
        QStringLiteral("  10 words · Session: 0 / 5 · Page 1 of 1"));
    EXPECT_EQ(word_status(150000, 0, Json::object(), 1, 2), QStringLiteral("  150,000 words · Page 1 of 2"));
    EXPECT_EQ(word_status(150001, 0, Json::object(), 1, 2),
        QStringLiteral("  150,001 words · Page 1 of 2 · above 150,000-word target"));
}

} // namespace
} // namespace ombrine

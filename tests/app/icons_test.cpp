/*
 * Checks the icon helpers by rendering icons to pixmaps and reading pixels back. Every command
 * icon must load as a non-null icon with six prepared sizes. An SVG source takes its ink from an
 * optional colour. Missing or unreadable sources give null icons. Swatches paint their value along
 * a bar near the bottom. Colour checks sample the middle of a square rendering, so they rely on
 * the SVG covering that point.
 */
#include "app/icons.h"

#include <QImage>
#include <QPixmap>
#include <QVariant>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

// The rect fills the whole 24-unit view box, so the centre pixel shows the ink colour at any
// rendered size.
const QByteArray SQUARE = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="#285a53"/></svg>)";

// Renders size × size logical pixels and reads the pixel at (size/2, size/2); at 24 that is (12,
// 12).
QColor centre(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage().pixelColor(size / 2, size / 2);
}

TEST(Icons, EveryCommandIconIsDrawnAtEverySize)
{
    for (const auto &[title, name] : COMMAND_ICONS) {
        const QIcon drawn = icon(name);
        ASSERT_FALSE(drawn.isNull()) << name.toStdString();
        // Each icon must carry exactly six prepared sizes; only 20 and 96 are checked by name.
        EXPECT_EQ(drawn.availableSizes().size(), 6) << name.toStdString();
        EXPECT_TRUE(drawn.availableSizes().contains(QSize(96, 96)));
        EXPECT_TRUE(drawn.availableSizes().contains(QSize(20, 20)));
    }
    // Pins the table at 27 entries, so adding or removing a command icon means changing this
    // number.
    EXPECT_EQ(COMMAND_ICONS.size(), 27u);
}

TEST(Icons, ColourReplacesTheInk)
{
    // With no colour the file's own fill shows; a given colour replaces it.
    EXPECT_EQ(centre(icon_from_svg(SQUARE, QStringLiteral("square")), 24), QColor(QStringLiteral("#285a53")));
    EXPECT_EQ(centre(icon_from_svg(SQUARE, QStringLiteral("square"), QColor(Qt::red)), 24), QColor(Qt::red));
    // Recoloured from the file's own source, not from an earlier rendering.
    EXPECT_EQ(centre(icon_from_svg(SQUARE, QStringLiteral("square"), QColor(Qt::blue)), 48), QColor(Qt::blue));
}

TEST(Icons, MissingOrBrokenSourcesGiveEmptyIcons)
{
    EXPECT_TRUE(icon(QStringLiteral("no-such-icon")).isNull());
    // A name that climbs out of the icon folder must not load anything.
    EXPECT_TRUE(icon(QStringLiteral("../fonts/anything")).isNull());
    // Truncated and empty SVG data both fail and give null icons rather than blank ones.
    EXPECT_TRUE(icon_from_svg("<svg", QStringLiteral("broken")).isNull());
    EXPECT_TRUE(icon_from_svg(QByteArray(), QStringLiteral("empty")).isNull());
}

TEST(Icons, SwatchShowsTheValueOnItsBar)
{
    // Renders at device pixel ratio 2, so a 24×24 icon is 48×48 physical pixels; the logical x and
    // row 22 are doubled to land on the bar.
    auto bar
        = [](const QIcon &icon, int x) { return icon.pixmap(QSize(24, 24), 2.0).toImage().pixelColor(x * 2, 22 * 2); };
    EXPECT_EQ(bar(swatch(QStringLiteral("color"), QStringLiteral("#aa3300")), 12), QColor(QStringLiteral("#aa3300")));
    // A null value still paints a colour: the highlight's default.
    EXPECT_EQ(bar(swatch(QStringLiteral("highlight"), QVariant()), 12), QColor(QStringLiteral("#f4b942")));
    // "mixed" paints two colours, one read at x = 4 and another at x = 20.
    const QIcon mixed = swatch(QStringLiteral("color"), QStringLiteral("mixed"));
    EXPECT_EQ(bar(mixed, 4), QColor(QStringLiteral("#e85d04")));
    EXPECT_EQ(bar(mixed, 20), QColor(QStringLiteral("#9b8b80")));
}

} // namespace
} // namespace ombrine

/*
 * Checks the font policy and its effect on text. supported_font maps a requested family to a
 * bundled family, or to an optional system family that is installed, falling back to EB Garamond.
 * font_groups and available_font_families list what may be offered, and load_fonts registers the
 * bundled files and names any it cannot load. Ligature tests count glyphs from a one-line
 * QTextLayout against the character count, and one test round-trips text through an exported PDF
 * with pdftotext. A kerning test checks that disabling ligatures keeps kerning.
 */
#include "mapping_support.h"

#include "common/errors.h"
#include "model/fonts.h"
#include "model/text_formats.h"

#include <QFile>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// Plain ASCII words containing ff, ffi, fl and fi, so any ligature reduces the glyph count below
// the character count.
const QString LIGATURE_BAIT = "office affluent flower waffle final";

struct FontCase
{
    const char *name;
    QString requested;
    // The system's installed families, passed in so the result does not depend on the test
    // machine.
    QStringList installed;
    QString expected;
};

class SupportedFont : public ::testing::TestWithParam<FontCase>
{
};

TEST_P(SupportedFont, KeepsOnlyPolicyFamilies)
{
    EXPECT_EQ(supported_font(GetParam().requested, GetParam().installed), GetParam().expected);
}

// Matching ignores case but returns the canonical name. An unknown family falls back even when
// installed, and an optional one is kept only when present in the installed list.
INSTANTIATE_TEST_SUITE_P(Fonts, SupportedFont,
    ::testing::Values(FontCase { "Shipped", "Lora", {}, "Lora" },
        FontCase { "ShippedAnyCase", "source serif 4", {}, "Source Serif 4" },
        FontCase { "Unknown", "Comic Sans MS", { "Comic Sans MS" }, "EB Garamond" },
        FontCase { "Empty", "", {}, "EB Garamond" },
        FontCase { "OptionalInstalled", "Times New Roman", { "Arial", "Times New Roman" }, "Times New Roman" },
        FontCase { "OptionalMissing", "Times New Roman", { "Arial" }, "EB Garamond" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FontGroups, OfferOptionalSystemFontsOnlyWhenInstalled)
{
    // DejaVu Sans is not an optional family, so only the 20 bundled families are offered, split
    // into two groups.
    const std::vector<FontGroup> without = font_groups(QStringList { "DejaVu Sans" });
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0].title, "Writing & Typesetting");
    EXPECT_EQ(without[1].title, "Display & Decorative");
    EXPECT_EQ(without[0].families.size() + without[1].families.size(), 20);
    EXPECT_EQ(available_font_families(QStringList { "DejaVu Sans" }), BUNDLED_FONT_FAMILIES);

    // An installed optional family is appended at the end of the first group, raising the total to
    // 21.
    const std::vector<FontGroup> with = font_groups(QStringList { "Times New Roman" });
    EXPECT_EQ(with[0].families.last(), "Times New Roman");
    EXPECT_EQ(available_font_families(QStringList { "Times New Roman" }).size(), 21);
}

TEST(LoadFonts, RegistersEveryShippedFamily)
{
    test::ensure_fonts();
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : BUNDLED_FONT_FAMILIES)
        EXPECT_TRUE(installed.contains(family)) << family.toStdString();
    EXPECT_NO_THROW(load_fonts(OMBRINE_SOURCE_DIR "/assets/fonts")); // a second call adds nothing
}

TEST(LoadFonts, NamesTheFileQtRefuses)
{
    // The broken file sits in a subdirectory, so load_fonts must search below the directory it is
    // given.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("broken");
    QFile file(dir.filePath("broken/Damaged-Regular.ttf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font at all");
    file.close();
    try {
        load_fonts(dir.path());
        FAIL() << "a damaged font file was accepted";
    } catch (const UserError &error) {
        // The message names only the file, not the temporary path.
        EXPECT_EQ(error.message(), "Unable to load bundled font: Damaged-Regular.ttf");
    }
}

// Sums the glyph indexes of every glyph run in a single laid-out line.
int glyph_count(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += int(run.glyphIndexes().size());
    return glyphs;
}

// A ligature glyph stands for several letters, so fewer glyphs than characters
// means a ligature was formed (and a PDF would lose the letters).
TEST(Ligatures, ManuscriptFontsLayOutOneGlyphPerLetter)
{
    test::ensure_fonts();
    QFont shaped("EB Garamond");
    shaped.setPixelSize(32);
    // Precondition: a plain QFont must form ligatures here, or the next check would pass
    // trivially.
    ASSERT_LT(glyph_count(shaped, LIGATURE_BAIT), LIGATURE_BAIT.size())
        << "EB Garamond forms no ligatures here, so this test proves nothing";

    QFont font = manuscript_font("EB Garamond");
    font.setPixelSize(32);
    EXPECT_EQ(glyph_count(font, LIGATURE_BAIT), LIGATURE_BAIT.size());
}

// Switching ligatures off must not switch kerning off with them.
TEST(Ligatures, ManuscriptFontsKeepKerning)
{
    test::ensure_fonts();
    QFont kerned = manuscript_font("EB Garamond");
    kerned.setPixelSize(100);
    QFont unkerned = kerned;
    unkerned.setKerning(false);
    const QString pairs = QStringLiteral("AVATAVAWAY To Ty");
    // The kerned run must be more than a pixel narrower, so kerning really took effect.
    ASSERT_LT(QFontMetricsF(kerned).horizontalAdvance(pairs), QFontMetricsF(unkerned).horizontalAdvance(pairs) - 1);
}

// What the document lays out: the fonts its character formats produce.
TEST(Ligatures, PopulatedTextHasNoLigatureGlyphs)
{
    // One body paragraph and one "Heading 1" paragraph, so both the body and heading character
    // formats are checked.
    test::Live live(test::project_of({ test::block(LIGATURE_BAIT.toStdString()),
        test::block(LIGATURE_BAIT.toStdString(), { { "style", "Heading 1" } }) }));
    for (QTextBlock block = live.document.begin(); block.isValid(); block = block.next()) {
        const QFont font = block.begin().fragment().charFormat().font();
        EXPECT_EQ(font.family(), "EB Garamond");
        EXPECT_EQ(glyph_count(font, block.text()), LIGATURE_BAIT.size()) << "block " << block.blockNumber();
    }
    // The document's default font, used for text without its own format, must not form ligatures
    // either.
    EXPECT_EQ(glyph_count(live.document.defaultFont(), LIGATURE_BAIT), LIGATURE_BAIT.size());
}

// The reason ligatures are off: text extracted from an exported PDF must read
// as typed. Needs poppler's pdftotext; skipped without it.
TEST(Ligatures, PdfTextExtractsAsTyped)
{
    const QString extractor = QStandardPaths::findExecutable("pdftotext");
    if (extractor.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    test::Live live(test::project_of({ test::block(LIGATURE_BAIT.toStdString()) }));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bait.pdf");
    {
        // The writer lives in its own scope, so it is destroyed and the PDF completed before
        // pdftotext reads it.
        QPdfWriter writer(pdf);
        live.document.print(&writer);
    }
    QProcess process;
    process.start(extractor, { pdf, "-" });
    ASSERT_TRUE(process.waitForFinished(30000));
    // simplified() collapses the line breaks and spacing that extraction adds around the words.
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(LIGATURE_BAIT)) << text.toStdString();
}

} // namespace

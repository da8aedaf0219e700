/*
 * Drives the main window's edit and format commands through the test fixture by typing text and
 * triggering menu actions by their names, then reads the editor's QTextDocument to check the
 * result. The first test checks three things on a full selection: Bold and Center alignment act on
 * it, Bold's checked state follows it, and Undo reverts the last toggle. The second test inserts a
 * scene break between two typed words, then turns the last paragraph into a bulleted list and then
 * a numbered one.
 */
#include "app_fixture.h"

#include "model/format_properties.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace ombrine;
using ombrine::test::WindowTest;

namespace {

class EditMenus : public WindowTest
{};

TEST_F(EditMenus, FormatCommandsActOnTheSelectionAndShowItsState)
{
    auto window = make_window();
    type(*window, QStringLiteral("brave words"));
    window->command(QStringLiteral("Select All"))->trigger();
    window->command(QStringLiteral("Bold"))->trigger();
    const QTextDocument *document = window->editor()->document;
    // The first fragment of the first block carries the typed run's character format. The check
    // uses at-least-Bold because any heavier weight also counts as bold.
    EXPECT_GE(document->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(window->command(QStringLiteral("Bold"))->isChecked());
    window->command(QStringLiteral("Center alignment"))->trigger();
    EXPECT_TRUE(document->begin().blockFormat().alignment() & Qt::AlignHCenter);
    window->command(QStringLiteral("Bold"))->trigger();
    EXPECT_LT(document->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(window->command(QStringLiteral("Bold"))->isChecked());
    // Undo reverts only the second Bold toggle, so the weight goes back to bold rather than to the
    // weight the text was typed with.
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_GE(document->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(EditMenus, InsertBreaksAndListsFromTheMenus)
{
    auto window = make_window();
    type(*window, QStringLiteral("Before"));
    window->command(QStringLiteral("Scene Break"))->trigger();
    type(*window, QStringLiteral("After"));
    const QTextDocument *document = window->editor()->document;
    bool scene = false;
    // Every block is scanned because the test does not assume where the break block lands relative
    // to the typed text. The break is identified by its BLOCK_KIND block property, not by its
    // text.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        scene = scene || block.blockFormat().property(BLOCK_KIND).toString() == QStringLiteral("sceneBreak");
    EXPECT_TRUE(scene);
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("After")));

    window->command(QStringLiteral("• Bullets"))->trigger();
    EXPECT_NE(document->lastBlock().textList(), nullptr);
    // Numbering applied to a block already in a bullet list must keep the block in a list and
    // switch that list to the decimal style.
    window->command(QStringLiteral("1. Numbering"))->trigger();
    ASSERT_NE(document->lastBlock().textList(), nullptr);
    EXPECT_EQ(document->lastBlock().textList()->format().style(), QTextListFormat::ListDecimal);
}

} // namespace

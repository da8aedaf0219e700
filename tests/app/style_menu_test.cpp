/*
 * Checks the main window's style commands on a typed or installed paragraph: the Heading 1
 * command, the Ctrl+Alt number keys, and the custom-style entries the style menu builds when it
 * opens. Each test reads the style id stored on the first block's format and confirms that the
 * paragraph text is unchanged.
 */
#include "app_fixture.h"

#include "model/format_properties.h"
#include "model/package.h"

#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

using namespace ombrine;
using ombrine::test::WindowTest;

namespace {

class StyleMenu : public WindowTest
{
protected:
    // Reads the style id kept as a property on the first block's format, giving an empty string
    // when none is set.
    static QString style_of(MainWindow &window)
    {
        return window.editor()->document->begin().blockFormat().property(STYLE_ID).toString();
    }
};

// One Undo removes the heading while the typed text stays, so the restyle is its own undo step,
// separate from the typing.
TEST_F(StyleMenu, BuiltInStyleCommandsApplyAsOneUndoStep)
{
    auto window = make_window();
    type(*window, QStringLiteral("Chapter One"));
    window->command(QStringLiteral("Heading 1"))->trigger();
    EXPECT_EQ(style_of(*window), QStringLiteral("heading1"));
    EXPECT_EQ(window->editor()->document->begin().blockFormat().headingLevel(), 1);
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("Chapter One"));
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_NE(style_of(*window), QStringLiteral("heading1"));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("Chapter One"));
}

TEST_F(StyleMenu, StyleKeysRestyleTheParagraphBeingTyped)
{
    auto window = make_window();
    type(*window, QStringLiteral("Chapter One"));
    // Ctrl+Alt with 1, 2 and 3 picks the heading levels and 0 returns to Normal, each applied in
    // turn to the paragraph under the cursor.
    const std::pair<int, const char *> cases[]
        = { { Qt::Key_1, "heading1" }, { Qt::Key_2, "heading2" }, { Qt::Key_3, "heading3" }, { Qt::Key_0, "normal" } };
    for (const auto &[key, style] : cases) {
        QTest::keyClick(window->editor(), Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(style_of(*window), QString::fromLatin1(style)) << style;
    }
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("Chapter One"));
}

TEST_F(StyleMenu, CustomStylesOfTheDocumentAreListedWhenTheMenuOpens)
{
    auto window = make_window();
    Project project = new_project("book");
    project.settings["styles"] = {{"custom-0f1e2d3c-4b5a-4968-8776-655443322110",
                                   {{"id", "custom-0f1e2d3c-4b5a-4968-8776-655443322110"}, {"displayName", "Epigraph"},
                                    {"italic", true}}}};
    project.settings["stylesVersion"] = 2;
    project.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"runs", Json::array({{{"text", "Quote"}}})}});
    ASSERT_TRUE(window->install_project(project, std::nullopt));
    // The style menu is the first object associated with the Heading 1 action. Emitting
    // aboutToShow stands in for opening it, which rebuilds the entries from the document's styles.
    QMenu *menu = window->command(QStringLiteral("Heading 1"))->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu *>(window->command(QStringLiteral("Heading 1"))->associatedObjects().first());
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction *epigraph = nullptr;
    for (QAction *entry : menu->actions())
        if (entry->text() == QStringLiteral("Epigraph"))
            epigraph = entry;
    ASSERT_NE(epigraph, nullptr);
    epigraph->trigger();
    EXPECT_EQ(style_of(*window), QStringLiteral("custom-0f1e2d3c-4b5a-4968-8776-655443322110"));
    // The custom style's italic flag reaches the character format of the first fragment.
    EXPECT_TRUE(window->editor()->document->begin().begin().fragment().charFormat().fontItalic());
    emit menu->aboutToShow(); // rebuilding does not duplicate entries
    int count = 0;
    for (QAction *entry : menu->actions())
        count += entry->text() == QStringLiteral("Epigraph");
    EXPECT_EQ(count, 1);
}

} // namespace

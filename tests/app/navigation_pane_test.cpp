/*
 * Drives a real main window through the app fixture to test the navigation pane. It covers the
 * outline built from heading styles, the empty hint, highlighting from the caret, debounced
 * rebuilds and jumping on click. It also covers showing and hiding through the edge tab and the
 * command, and restoring the stored pane width. Documents are built from JSON paragraph blocks and
 * installed as a new project. Tests wait for at least one rebuild before looking at the tree. The
 * timing checks depend on the event loop turning inside qWait and wait_until, with delays taken
 * from the pane's REBUILD_DELAY.
 */
#include "app_fixture.h"

#include "app/navigation_pane.h"
#include "app/side_panel_tab.h"
#include "common/ids.h"
#include "model/package.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

namespace ombrine::test {
namespace {

// Builds one paragraph block with a fresh id and a single text run. A non-empty style goes into
// paragraph.styleId, which is how headings are marked here.
Json block(const std::string &text, const std::string &style = {})
{
    Json made = { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
    if (!style.empty())
        made["paragraph"]["styleId"] = style;
    return made;
}

class NavigationPaneTest : public WindowTest
{
protected:
    std::unique_ptr<MainWindow> window;

    // Each test gets a fresh window, so rebuild counts and splitter sizes never carry over.
    void SetUp() override { window = make_window(); }
    NavigationPane &pane() { return *window->navigation_pane; }

    // Installs the blocks, shows the pane and waits up to 2000 ms for a rebuild with the tree
    // visible. An ASSERT in a void helper only leaves the helper, so the calling test goes on
    // after a failure.
    void open(std::vector<Json> blocks)
    {
        Project project = new_project("document");
        project.blocks = std::move(blocks);
        ASSERT_TRUE(window->install_project(project, std::nullopt));
        window->set_navigation_visible(true);
        ASSERT_TRUE(wait_until([&] { return pane().rebuilds() > 0 && !pane().tree->isHidden(); }, 2000));
    }

    // Character position where the first match of text begins, used to put the caret inside a
    // given paragraph.
    int position_of(const QString &text) { return window->editor()->document->find(text).selectionStart(); }
};

TEST_F(NavigationPaneTest, HeadingsNestByLevelAndBlankHeadingsAreLeftOut)
{
    // The Heading 2 "Preface" has no Heading 1 above it and stays top level. The whitespace-only
    // heading is dropped. The Heading 3 nests under "Part One" even with no Heading 2 between.
    open({ block("Preface", "heading2"), block("Body text."), block("Part One", "heading1"), block("   ", "heading2"),
        block("A <b>scene</b>", "heading3"), block("More body."), block("Part Two", "heading1") });
    QTreeWidget *tree = pane().tree;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Preface"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    QTreeWidgetItem *part = tree->topLevelItem(1);
    EXPECT_EQ(part->text(0), QStringLiteral("Part One"));
    ASSERT_EQ(part->childCount(), 1) << "the blank Heading 2 is not listed";
    EXPECT_EQ(part->child(0)->text(0), QStringLiteral("A <b>scene</b>"));
    EXPECT_TRUE(part->isExpanded());
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Part Two"));
    // Markup in a heading stays text in the tooltip too.
    const QString tooltip = part->child(0)->toolTip(0);
    EXPECT_TRUE(tooltip.contains(QStringLiteral("&lt;b&gt;scene&lt;/b&gt;"))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("Heading 3")));
}

TEST_F(NavigationPaneTest, EmptyOutlineShowsTheHint)
{
    Project project = new_project("document");
    project.blocks = { block("Only body text.") };
    ASSERT_TRUE(window->install_project(project, std::nullopt));
    window->set_navigation_visible(true);
    // Waits on rebuilds alone because with no headings the tree stays hidden and the empty hint
    // shows instead.
    ASSERT_TRUE(wait_until([&] { return pane().rebuilds() > 0; }, 2000));
    EXPECT_TRUE(pane().tree->isHidden());
    EXPECT_FALSE(pane().empty->isHidden());
}

TEST_F(NavigationPaneTest, CaretBetweenHeadingsHighlightsTheOneAbove)
{
    open({ block("Intro body."), block("First", "heading1"), block("Second", "heading2"), block("Body of two."),
        block("Third", "heading1") });
    PagedEditor *editor = window->editor();
    // Three characters into the body paragraph under "Second", so the nearest heading above is a
    // Heading 2 under "First".
    editor->cursor.setPosition(position_of(QStringLiteral("Body of two.")) + 3);
    editor->cursor_updated();
    ASSERT_NE(pane().tree->currentItem(), nullptr);
    EXPECT_EQ(pane().tree->currentItem()->text(0), QStringLiteral("Second"));

    // Position 2 lies in "Intro body.", before any heading.
    editor->cursor.setPosition(2);
    editor->cursor_updated();
    EXPECT_EQ(pane().tree->currentItem(), nullptr) << "before the first heading nothing is current";
}

TEST_F(NavigationPaneTest, ATypingBurstRebuildsOnceAndACaretMoveOnlyHighlights)
{
    open({ block("Chapter", "heading1"), block("Text.") });
    // Typing within half the delay must not rebuild yet. After the first rebuild arrives, waiting
    // one more full delay proves the burst caused exactly one.
    const int before = pane().rebuilds();
    window->editor()->cursor.setPosition(position_of(QStringLiteral("Text.")) + 5);
    type(*window, QStringLiteral(" More words typed quickly."));
    QTest::qWait(NavigationPane::REBUILD_DELAY / 2);
    EXPECT_EQ(pane().rebuilds(), before);
    ASSERT_TRUE(wait_until([&] { return pane().rebuilds() > before; }, 2000));
    QTest::qWait(NavigationPane::REBUILD_DELAY + 100);
    EXPECT_EQ(pane().rebuilds(), before + 1);

    // A caret move alone must leave the count at before + 1, yet still change the current item.
    window->editor()->cursor.setPosition(1);
    window->editor()->cursor_updated();
    QTest::qWait(NavigationPane::REBUILD_DELAY + 100);
    EXPECT_EQ(pane().rebuilds(), before + 1);
    EXPECT_EQ(pane().tree->currentItem()->text(0), QStringLiteral("Chapter"));
}

TEST_F(NavigationPaneTest, ClickingAHeadingPutsItSeventyPixelsBelowTheTop)
{
    std::vector<Json> blocks;
    // Six chapters of thirty paragraphs make the document long enough that jumping to the fourth
    // heading has to scroll.
    for (int chapter = 1; chapter <= 6; ++chapter) {
        blocks.push_back(block("Chapter " + std::to_string(chapter), "heading1"));
        for (int i = 0; i < 30; ++i)
            blocks.push_back(block("A paragraph of the chapter that takes a line or two on the page."));
    }
    open(blocks);
    QTreeWidgetItem *fourth = pane().tree->topLevelItem(3);
    ASSERT_NE(fourth, nullptr);
    PagedEditor *editor = window->editor();
    // Pagination must settle first, or the row rect and the caret position could move after the
    // click.
    ASSERT_TRUE(wait_until([&] { return !editor->repagination_pending(); }));
    const QRect row = pane().tree->visualItemRect(fourth);
    QTest::mouseClick(pane().tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(editor->cursor.position(), position_of(QStringLiteral("Chapter 4")));
    // After the jump the caret's top must sit within 1 px of JUMP_OFFSET, and focus must pass to
    // the editor.
    EXPECT_NEAR(editor->caret_rect().top(), NavigationPane::JUMP_OFFSET, 1.0);
    EXPECT_TRUE(editor->hasFocus());
}

TEST_F(NavigationPaneTest, EdgeTabAndCommandShowAndHideThePane)
{
    // The command is looked up by its menu title.
    QAction *command = window->command(QStringLiteral("Navigation Pane"));
    EXPECT_TRUE(command->isEnabled());
    EXPECT_FALSE(window->navigation_visible());
    pane().edge_tab->click();
    EXPECT_TRUE(window->navigation_visible());
    EXPECT_TRUE(command->isChecked());
    EXPECT_EQ(pane().edge_tab->text(), QStringLiteral("‹"));
    const QList<int> sizes = window->workspace_splitter->sizes();
    // Open, the first splitter part is the pane's default width plus the edge tab; closed, only
    // the tab's width remains.
    EXPECT_EQ(sizes.first(), NavigationPane::DEFAULT_WIDTH + SidePanelTab::WIDTH);
    command->trigger();
    EXPECT_FALSE(window->navigation_visible());
    EXPECT_EQ(window->workspace_splitter->sizes().first(), SidePanelTab::WIDTH);
}

struct StoredWidth
{
    const char *name;
    // Non-null values are written to the preferences file before the window is built.
    const char *stored; // null: nothing stored
    int width;
};

class NavigationWidth : public WindowTest, public ::testing::WithParamInterface<StoredWidth>
{
};

TEST_P(NavigationWidth, RestoresClampedOrDefault)
{
    if (GetParam().stored) {
        // Written under the fixture's location, in the workspace preferences file and key that the
        // window reads when it is made.
        const QString path = location() + QStringLiteral("/workspace/preferences.ini");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings preferences(path, QSettings::IniFormat);
        preferences.setValue(QStringLiteral("view/navigationWidth"), QString::fromUtf8(GetParam().stored));
        preferences.sync();
    }
    auto window = make_window();
    EXPECT_EQ(window->navigation_pane->preferred_width(), GetParam().width);
}

// Absent or unparsable values, a fraction among them, give 250. 1000 is clamped to 420 and 12 to
// 180, while 300 lies in range and is kept.
INSTANTIATE_TEST_SUITE_P(NavigationPane, NavigationWidth,
    ::testing::Values(StoredWidth { "Absent", nullptr, 250 }, StoredWidth { "TooWide", "1000", 420 },
        StoredWidth { "TooNarrow", "12", 180 }, StoredWidth { "Kept", "300", 300 },
        StoredWidth { "NotANumber", "abc", 250 }, StoredWidth { "Fraction", "300.5", 250 }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrine::test

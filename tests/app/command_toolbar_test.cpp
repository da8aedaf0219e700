/*
 * Drives the main window's command toolbar through real widgets and checks what its buttons,
 * combos, menus and actions show and do. Each test builds a project from JSON paragraphs and
 * optional custom styles and installs it in a window. It then moves the editor cursor or sends
 * real mouse and key events, and reads back the editor's format state alongside the toolbar
 * widgets. Parameterised suites run tables of cases through one test body each. Any dialog or
 * message box is answered by entries queued on the fixture's prompter before the action that opens
 * it.
 */
#include "app_fixture.h"

#include "app/command_toolbar.h"
#include "app/search_dialog.h"
#include "app/toolbar_panel.h"
#include "editor/format_state.h"
#include "layout/book_layout.h"
#include "layout/protected_pages.h"
#include "model/format_properties.h"
#include "model/fonts.h"
#include "model/package.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <set>

namespace ombrine::test {
namespace {

// Builds a run object from its text, then merges the extra keys into it, so run("words", {{"bold",
// true}}) gives {"text":"words","bold":true}; because update overwrites, an extra "text" key would
// replace the given text.
Json run(const std::string &text, const Json &extra = Json::object())
{
    Json made = { { "text", text } };
    made.update(extra);
    return made;
}

// Each call draws a fresh uid, so paragraphs in one project never share an id; the paragraph
// object stays empty unless a style id is given.
Json paragraph(const std::vector<Json> &runs, const std::string &style = {})
{
    Json made = { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() }, { "runs", Json(runs) } };
    if (!style.empty())
        made["paragraph"]["styleId"] = style;
    return made;
}

// Extra keys such as italic are merged after id and displayName, so they would overwrite either of
// those if they carried the same key.
Json custom_style(const std::string &id, const std::string &name, const Json &extra = Json::object())
{
    Json made = { { "id", id }, { "displayName", name } };
    made.update(extra);
    return made;
}

std::string custom_id(int n)
{
    // Pads n to twelve decimal digits with zeros, so custom_id(7) ends in 000000000007; different
    // n always give different ids of equal length.
    return QStringLiteral("custom-0f1e2d3c-4b5a-4968-8776-%1").arg(n, 12, 10, QLatin1Char('0')).toStdString();
}

// What Qt shows for a tooltip: markup rendered, plain text as it is.
QString shown_tooltip(const QString &tooltip)
{
    QTextDocument rendered;
    // mightBeRichText is a heuristic: a tooltip that looks like markup is rendered, so escaped
    // entities come back as characters, while plain text passes through unchanged.
    if (Qt::mightBeRichText(tooltip))
        rendered.setHtml(tooltip);
    else
        rendered.setPlainText(tooltip);
    return rendered.toPlainText();
}

// Fixture that adds project setup, selection and format-state helpers to the inherited window
// test, which supplies make_window, new_project, type, wait_until and the prompter queue.
class Toolbar : public WindowTest
{
protected:
    // Styles and stylesVersion 2 are written together and only when styles are given; the blocks
    // replace the new project's own. EXPECT_TRUE is used because gtest's ASSERT macros cannot
    // appear in a function that returns a value.
    std::unique_ptr<MainWindow> window_with(const std::vector<Json> &blocks, const Json &styles = Json::object())
    {
        auto window = make_window();
        Project project = new_project("book");
        if (!styles.empty()) {
            project.settings["styles"] = styles;
            project.settings["stylesVersion"] = 2;
        }
        project.blocks = blocks;
        EXPECT_TRUE(window->install_project(project, std::nullopt));
        return window;
    }

    static void select(MainWindow &window, int anchor, int position)
    {
        PagedEditor *editor = window.editor();
        // The anchor is placed first and the position second with KeepAnchor, so anchor 6 and
        // position 10 select the four characters in between.
        editor->cursor.setPosition(anchor);
        editor->cursor.setPosition(position, QTextCursor::KeepAnchor);
        // The cursor is assigned directly, so cursor_updated is called to resynchronise the
        // toolbar and actions before the test reads them.
        editor->cursor_updated();
    }

    // Goes through the same Select All command a user triggers, so any refresh that command
    // performs also happens here.
    static void select_all(MainWindow &window) { window.command(QStringLiteral("Select All"))->trigger(); }

    static CommandToolbar &bar(MainWindow &window) { return *window.command_toolbar; }

    // Returns the format state JSON for the current cursor; these tests read its size, font,
    // style, bold, italic, color, highlight and vertical keys.
    static Json state(MainWindow &window) { return window.editor()->format_state.state(*window.editor()); }
};

TEST_F(Toolbar, HalfBoldSelectionLooksMixed)
{
    // Only the first run, "brave ", is bold, so selecting all of it yields a selection that is
    // partly bold.
    auto window = window_with({ paragraph({ run("brave ", { { "bold", true } }), run("words") }) });
    select_all(*window);
    QAction *bold = window->command(QStringLiteral("Bold"));
    QToolButton *button = bar(*window).command_buttons.at(QStringLiteral("Bold"));
    EXPECT_FALSE(bold->isChecked());
    // For a mixed selection the action and button are both unchecked; the mixed state is carried
    // by a separate dynamic property and a tooltip prefix.
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(button->property("mixed").toBool());
    EXPECT_EQ(bold->toolTip(), QStringLiteral("Mixed selection · Bold"));
    // The button's tooltip is only checked as a prefix because it may append a shortcut, as the
    // Save button's tooltip shows further down.
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Mixed selection · Bold")));
    EXPECT_FALSE(bar(*window).command_buttons.at(QStringLiteral("Italic"))->property("mixed").toBool());

    // Positions 0 to 3 select "bra", which lies wholly inside the bold run.
    select(*window, 0, 3); // inside the bold word
    EXPECT_TRUE(bold->isChecked());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("B")); // the label survives the command's change
    EXPECT_FALSE(button->property("mixed").toBool());
    EXPECT_EQ(bold->toolTip(), QStringLiteral("Bold"));
}

// One table row: the runs of a single paragraph, the size text the combo should show, and whether
// the family picker should have a current entry.
struct SizeCase
{
    const char *name;
    Json runs;
    const char *size_text;
    bool family_shown;
};

class SizeBoxShows : public Toolbar, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(SizeBoxShows, TheSelectionsSize)
{
    auto window = window_with({ paragraph(GetParam().runs.get<std::vector<Json>>()) });
    select_all(*window);
    EXPECT_EQ(bar(*window).font_size_combo->currentText(), QString::fromUtf8(GetParam().size_text));
    // The font picker's index is negative when the selected runs use more than one family.
    EXPECT_EQ(window->font_picker->currentIndex() >= 0, GetParam().family_shown);
    // The hidden numeric state keeps 5 for mixed, and only for mixed.
    EXPECT_EQ(window->size_box->value() == 5, GetParam().size_text == std::string("Mixed"));
}

// Ten and twelve together show "Mixed" whether the runs share a family or not. A real 4 pt run
// shows "4 pt", and the hidden box does not hold the mixed marker 5. Thirteen and fourteen show
// the same "N pt" form either way.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeBoxShows,
    ::testing::Values(SizeCase { "TenAndTwelveInTwoFamilies",
                          Json::array({ run("small ", { { "size", 10 }, { "font", "Lora" } }),
                              run("large", { { "size", 12 }, { "font", "EB Garamond" } }) }),
                          "Mixed", false },
        SizeCase { "TenAndTwelveInOneFamily",
            Json::array({ run("small ", { { "size", 10 } }), run("large", { { "size", 12 } }) }), "Mixed", true },
        SizeCase { "RealFourPointIsNotMixed", Json::array({ run("tiny", { { "size", 4 } }) }), "4 pt", true },
        SizeCase { "SizeWithoutAnEntry", Json::array({ run("odd", { { "size", 13 } }) }), "13 pt", true },
        SizeCase { "SizeWithAnEntry", Json::array({ run("even", { { "size", 14 } }) }), "14 pt", true }),
    [](const auto &info) { return std::string(info.param.name); });

// One row for typed input: the text typed into the size box and the size expected afterwards.
struct TypedSize
{
    const char *name;
    const char *typed;
    double applied; // 0: nothing applied
};

class SizeBoxInput : public Toolbar, public ::testing::WithParamInterface<TypedSize>
{
};

TEST_P(SizeBoxInput, AppliesReadableSizesAndResynchronisesTheRest)
{
    // Starts from 12 pt, which is also the size expected whenever typed input applies nothing.
    auto window = window_with({ paragraph({ run("Sized words", { { "size", 12 } }) }) });
    select_all(*window);
    // Keys go to the box, as they do from a keyboard: it is its line edit's
    // focus proxy.
    QComboBox *box = bar(*window).font_size_combo;
    // Selecting the line edit's text and pressing Backspace empties the box before typing, so the
    // typed text is all it contains when Return commits it.
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromUtf8(GetParam().typed));
    QTest::keyClick(box, Qt::Key_Return);
    // A zero applied value falls back to the original 12, so rejected input must leave both the
    // format state and the combo text at 12.
    const double expected = GetParam().applied ? GetParam().applied : 12;
    EXPECT_DOUBLE_EQ(state(*window)["size"].get<double>(), expected);
    // The expected number is formatted with %1, so 13 shows as "13 pt" and a clamped 72 as "72
    // pt".
    EXPECT_EQ(bar(*window).font_size_combo->currentText(), QStringLiteral("%1 pt").arg(expected));
    // Applying is one step; re-synchronising changes nothing.
    EXPECT_EQ(window->editor()->document->isUndoAvailable(), GetParam().applied != 0);
}

// 100 and 1e9 clamp down to 72 and -4 clamps up to 6. " 9 PT " is accepted despite the spaces and
// upper-case unit, and 12.6 rounds to 13. Letters, "nan" and an empty box apply nothing.
INSTANTIATE_TEST_SUITE_P(Typed, SizeBoxInput,
    ::testing::Values(TypedSize { "Thirteen", "13", 13 }, TypedSize { "AboveTheRange", "100", 72 },
        TypedSize { "Letters", "abc", 0 }, TypedSize { "Negative", "-4", 6 }, TypedSize { "Huge", "1e9", 72 },
        TypedSize { "UnitAndSpaces", " 9 PT ", 9 }, TypedSize { "Fraction", "12.6", 13 },
        TypedSize { "NotANumber", "nan", 0 }, TypedSize { "Empty", "", 0 }),
    [](const auto &info) { return std::string(info.param.name); });

// A larger size re-wraps the paragraph: the page must place every new line,
// or the taller text is drawn clipped to the old line and the rest is lost.
TEST_F(Toolbar, ALargerSizeIsPaginatedLineForLine)
{
    auto window = window_with({ paragraph({ run("The quick brown fox jumps over the lazy dog.", { { "size", 12 } }) }) });
    PagedEditor &editor = *window->editor();
    // Paginating first gives the page layout its lines for the original 12 pt text, so the later
    // check shows they were replaced.
    editor.repaginate();
    select_all(*window);
    QComboBox *box = bar(*window).font_size_combo;
    box->lineEdit()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("48"));
    QTest::keyClick(box, Qt::Key_Return);
    editor.repaginate(); // what the editor's pagination timer does
    const QTextLayout *lines = editor.document->firstBlock().layout();
    // At 48 pt the sentence must wrap; with a single line the count comparison would prove
    // nothing.
    ASSERT_GT(lines->lineCount(), 1);
    const ProtectedPages *placed = editor.page_layout->protected_pages();
    ASSERT_NE(placed, nullptr);
    // The page must hold one placed line for each line of the block's new layout.
    EXPECT_EQ(placed->lines().size(), size_t(lines->lineCount()));
    // The first placed line must take the 48 pt line's height, not the height left over from the
    // old 12 pt line.
    EXPECT_DOUBLE_EQ(placed->lines().front().height, lines->lineAt(0).height());
}

TEST_F(Toolbar, SizeBoxOnAReadOnlyEditorOnlyResynchronises)
{
    auto window = window_with({ paragraph({ run("Fixed", { { "size", 12 } }) }) });
    select_all(*window);
    // The editor is made read-only after selecting, so the text is still selected when Return is
    // pressed.
    window->editor()->read_only = true;
    QComboBox *box = bar(*window).font_size_combo;
    box->lineEdit()->selectAll();
    // Typing replaces the selected line-edit text, so no Backspace is needed before the typed "20"
    // is committed.
    QTest::keyClicks(box, QStringLiteral("20"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(state(*window)["size"].get<double>(), 12);
    // The typed "20" is discarded: the state stays 12 and the combo shows the current size again.
    EXPECT_EQ(bar(*window).font_size_combo->currentText(), QStringLiteral("12 pt"));
}

// One gallery row: the window width, how many custom styles to add, the caret's style as an index
// into gallery order, and the expected count of visible tiles and index of the checked tile.
struct GalleryCase
{
    const char *name;
    int width;
    int custom_styles;
    int current; // index in gallery order of the caret's style
    int tiles;
    int current_tile;
};

class StyleGallery : public Toolbar, public ::testing::WithParamInterface<GalleryCase>
{
};

TEST_P(StyleGallery, FitsTheRowAndKeepsTheCurrentStyleInView)
{
    const GalleryCase &given = GetParam();
    Json styles = Json::object();
    // Gallery order: Normal, Heading 1-3, custom styles by name, No Spacing.
    std::vector<std::string> order = { "normal", "heading1", "heading2", "heading3" };
    for (int i = 0; i < given.custom_styles; ++i) {
        // Equal-length padded ids and names from "Custom 0" upward keep the custom styles in one
        // name order, which the order list follows.
        const std::string id = custom_id(i);
        styles[id] = custom_style(id, "Custom " + std::to_string(i));
        order.push_back(id);
    }
    order.push_back("noSpacing");
    // The single paragraph takes the style found at the case's index in gallery order.
    auto window = window_with({ paragraph({ run("Styled") }, order.at(size_t(given.current))) }, styles);
    // The width decides how many tiles fit in the row.
    window->resize(given.width, 700);
    QTest::mouseClick(bar(*window).styles_mode_button, Qt::LeftButton);
    // The styles row may appear only after later events, so the test polls for it instead of
    // checking at once.
    ASSERT_TRUE(wait_until([&] { return bar(*window).styles_toolbar_scroll->isVisible(); }));
    // Pending events are handled before tiles are counted, so their hidden state reflects the new
    // width.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar(*window).format_toolbar_scroll->isVisible());

    int visible = 0;
    int checked = -1;
    // Counts only tiles that are not hidden and records the checked tile's position among those,
    // keeping -1 if none is checked.
    for (QToolButton *tile : bar(*window).style_gallery_buttons) {
        if (tile->isHidden())
            continue;
        if (tile->isChecked())
            checked = visible;
        ++visible;
    }
    EXPECT_EQ(visible, given.tiles);
    EXPECT_EQ(checked, given.current_tile);
    // The full button list is indexed by the visible position, which matches only when the visible
    // tiles come first in the list.
    EXPECT_EQ(bar(*window).style_gallery_buttons.at(size_t(given.current_tile))->property("styleId").toString(),
        QString::fromStdString(order.at(size_t(given.current))));

    // Back to writing: the format row returns.
    QTest::mouseClick(bar(*window).write_mode_button, Qt::LeftButton);
    // isVisibleTo checks visibility relative to the window, so it holds even if the window itself
    // is not on screen.
    EXPECT_TRUE(bar(*window).format_toolbar_scroll->isVisibleTo(window.get()));
    EXPECT_FALSE(bar(*window).styles_toolbar_scroll->isVisibleTo(window.get()));
}

// Five custom styles make ten in gallery order. At 1750 px all ten fit and index 8 sits on tile 8.
// At 900 px six fit: index 0 stays on tile 0, while index 8 or the last style, No Spacing, moves
// into the last tile, 5.
INSTANTIATE_TEST_SUITE_P(Widths, StyleGallery,
    ::testing::Values(GalleryCase { "NarrowWindowShowsTheMinimum", 900, 5, 0, 6, 0 },
        GalleryCase { "WideWindowShowsTen", 1750, 5, 8, 10, 8 },
        GalleryCase { "NinthStyleTakesTheLastOfSixTiles", 900, 5, 8, 6, 5 },
        GalleryCase { "NoSpacingLastTakesTheLastTile", 900, 5, 9, 6, 5 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Toolbar, FewStylesLeaveNewStyleTiles)
{
    auto window = window_with({ paragraph({ run("Plain") }) });
    // At this width the gallery has room beyond the built-in styles alone, so the last tile offers
    // a new style instead.
    window->resize(1750, 700);
    // Switches mode directly instead of clicking the mode button.
    bar(*window).set_mode(QStringLiteral("styles"));
    QCoreApplication::processEvents();
    QToolButton *last = bar(*window).style_gallery_buttons.back();
    EXPECT_FALSE(last->isHidden());
    EXPECT_EQ(last->text(), QStringLiteral("+ New Style"));
    EXPECT_EQ(last->accessibleName(), QStringLiteral("Create new style"));
    EXPECT_TRUE(last->property("newStyle").toBool());
    QToolButton *first = bar(*window).style_gallery_buttons.front();
    EXPECT_EQ(first->text(), QStringLiteral("Normal"));
    EXPECT_EQ(first->toolTip(), QStringLiteral("Apply Normal"));
}

TEST_F(Toolbar, ClickingATileAppliesItsStyle)
{
    auto window = window_with({ paragraph({ run("Chapter One") }) });
    bar(*window).set_mode(QStringLiteral("styles"));
    QCoreApplication::processEvents();
    // The second tile is heading1, which the assertion confirms before clicking it.
    QToolButton *heading = bar(*window).style_gallery_buttons.at(1);
    ASSERT_EQ(heading->property("styleId").toString(), QStringLiteral("heading1"));
    QTest::mouseClick(heading, Qt::LeftButton);
    // Clicking applies the style to the paragraph, moves the checked state between tiles and
    // updates the style picker too.
    EXPECT_EQ(state(*window)["style"], "heading1");
    EXPECT_TRUE(heading->isChecked());
    EXPECT_FALSE(bar(*window).style_gallery_buttons.at(0)->isChecked());
    EXPECT_EQ(bar(*window).style_picker->currentData().toString(), QStringLiteral("heading1"));
}

TEST_F(Toolbar, StyleNamesReachMenusTilesAndTooltipsLiterally)
{
    const std::string tom = custom_id(1);
    const std::string markup = custom_id(2);
    // One name holds an ampersand and the other looks like markup; each must appear literally
    // wherever it is shown.
    Json styles = { { tom, custom_style(tom, "Tom & Jerry") }, { markup, custom_style(markup, "<b>x</b>") } };
    auto window = window_with({ paragraph({ run("Cartoon") }, tom), paragraph({ run("Bold?") }, markup) }, styles);
    QComboBox *picker = bar(*window).style_picker;
    ASSERT_GE(picker->findData(QString::fromStdString(tom)), 0);
    EXPECT_EQ(picker->itemText(picker->findData(QString::fromStdString(tom))), QStringLiteral("Tom & Jerry"));
    // Combo items show the ampersand as typed, since a combo does not treat it as a mnemonic
    // marker.
    EXPECT_EQ(picker->currentText(), QStringLiteral("Tom & Jerry"));

    QMenu *menu = bar(*window).styles_menu;
    // Emitting aboutToShow makes the menu rebuild its entries without opening it on screen.
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction *entry : menu->actions())
        entries << entry->text();
    // Menu entries and action text treat & as a mnemonic marker, so a literal ampersand has to be
    // doubled.
    EXPECT_TRUE(entries.contains(QStringLiteral("Tom && Jerry"))) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("<b>x</b>")));
    EXPECT_EQ(window->command(QStringLiteral("Update style to match selection"))->text(),
        QStringLiteral("Update \u201cTom && Jerry\u201d to Match Selection"));

    window->resize(1750, 700);
    bar(*window).set_mode(QStringLiteral("styles"));
    QCoreApplication::processEvents();
    std::map<QString, QToolButton *> tiles;
    for (QToolButton *tile : bar(*window).style_gallery_buttons)
        tiles[tile->property("styleId").toString()] = tile;
    ASSERT_TRUE(tiles.count(QString::fromStdString(tom)));
    EXPECT_EQ(tiles[QString::fromStdString(tom)]->text(), QStringLiteral("Tom && Jerry"));
    // Tooltips may be read as rich text, so their rendered text is compared: the ampersand and the
    // markup both read literally.
    EXPECT_EQ(shown_tooltip(tiles[QString::fromStdString(tom)]->toolTip()), QStringLiteral("Apply Tom & Jerry"));
    EXPECT_EQ(shown_tooltip(tiles[QString::fromStdString(markup)]->toolTip()), QStringLiteral("Apply <b>x</b>"));
}

TEST_F(Toolbar, RenameAndDeleteACustomStyle)
{
    const std::string epigraph = custom_id(3);
    const std::string aside = custom_id(4);
    Json styles = { { epigraph, custom_style(epigraph, "Epigraph", { { "italic", true } }) },
        { aside, custom_style(aside, "Aside") } };
    auto window = window_with({ paragraph({ run("Quote", { { "italic", true } }) }, epigraph) }, styles);
    QAction *rename = window->command(QStringLiteral("Rename Custom Style…"));
    QAction *remove = window->command(QStringLiteral("Delete Custom Style…"));
    ASSERT_TRUE(rename->isEnabled());
    // Queues a dialog handler that fills the dialog's first line edit with the name and accepts
    // it.
    auto answer_name = [this](const QString &name) {
        prompter.dialogs.push_back([name](QDialog &dialog) {
            dialog.findChild<QLineEdit *>()->setText(name);
            return int(QDialog::Accepted);
        });
    };

    // "aside" differs from the existing "Aside" only in letter case, yet it is refused as taken,
    // so names are compared without regard to case.
    answer_name(QStringLiteral("aside")); // taken, in another letter case
    rename->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Style name"));
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("Another style in this document already uses that name."));

    answer_name(QStringLiteral("Opening Quote"));
    rename->trigger();
    EXPECT_EQ(bar(*window).style_picker->currentText(), QStringLiteral("Opening Quote"));

    // Answering No to the confirmation leaves the paragraph on its custom style.
    prompter.answers.push_back(QMessageBox::No);
    remove->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Delete paragraph style"));
    EXPECT_EQ(prompter.texts.last(),
        QStringLiteral(
            "Delete \u201cOpening Quote\u201d?\n\nParagraphs using it will keep their current appearance and "
            "become Normal paragraphs with direct formatting."));
    EXPECT_EQ(state(*window)["style"], epigraph);

    prompter.answers.push_back(QMessageBox::Yes);
    remove->trigger();
    EXPECT_EQ(state(*window)["style"], "normal");
    // After deletion the paragraph becomes Normal but keeps the style's italic as direct
    // formatting on its first fragment.
    EXPECT_TRUE(window->editor()->document->begin().begin().fragment().charFormat().fontItalic());
    EXPECT_EQ(bar(*window).style_picker->findData(QString::fromStdString(epigraph)), -1);
    // A built-in paragraph cannot be renamed or deleted.
    EXPECT_FALSE(rename->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(Toolbar, PersonalLibraryStylesFollowTheDocumentsOwn)
{
    const std::string saved = custom_id(7);
    auto window = window_with({ paragraph({ run("Letter") }) });
    // The library holds one new style and one that reuses the built-in "normal" id; the picker's
    // count of six shows the duplicate adds no entry.
    std::optional<std::vector<Json>> library
        = std::vector<Json> { custom_style(saved, "Signature", { { "italic", true } }),
              custom_style("normal", "Normal") };
    // The hook captures library by reference, so clearing it later changes what the next menu
    // rebuild reads.
    window->editor()->menu_hooks.personal_styles = [&library] { return library; };
    window->sync_toolbar();
    QComboBox *picker = bar(*window).style_picker;
    ASSERT_EQ(picker->count(), 6); // five built-ins, then the library's own style
    EXPECT_EQ(picker->itemText(5), QStringLiteral("Signature"));
    // Calling activated emits the signal a user's choice would, applying the library style.
    picker->activated(5);
    EXPECT_EQ(state(*window)["style"], saved);
    // The library style's italic reaches the paragraph as part of applying it.
    EXPECT_TRUE(state(*window)["italic"] == true);

    library.reset(); // the library cannot be read
    QMenu *menu = bar(*window).styles_menu;
    emit menu->aboutToShow();
    bool unavailable = false;
    // Searches for the disabled notice entry that the menu shows when the library cannot be read.
    for (QAction *entry : menu->actions())
        unavailable = unavailable
            || (entry->text() == QStringLiteral("My Ombrine Styles unavailable — open Manage Styles")
                && !entry->isEnabled());
    EXPECT_TRUE(unavailable);
}

TEST_F(Toolbar, ChoosingAFontSetsTheSelectionOrAnEmptyDocumentsDefault)
{
    auto window = make_window();
    QComboBox *picker = window->font_picker;
    const int lora = picker->findData(QStringLiteral("Lora"));
    ASSERT_GE(lora, 0);
    EXPECT_FALSE(picker->model()->flags(picker->model()->index(0, 0)) & Qt::ItemIsSelectable); // a group heading
    // With an empty document the choice becomes the project's default font and marks the session
    // dirty.
    picker->activated(lora);
    EXPECT_EQ(window->project().settings.value("font", ""), "Lora");
    EXPECT_TRUE(window->session->dirty);
    // Text typed afterwards takes the new default.
    type(*window, QStringLiteral("Written in Lora"));
    EXPECT_EQ(state(*window)["font"], "Lora");
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("Lora"));

    select_all(*window);
    // Once the document has text, a font choice changes only the selection, so the project default
    // stays Lora.
    picker->activated(picker->findData(QString::fromLatin1(DEFAULT_FONT)));
    EXPECT_EQ(state(*window)["font"], DEFAULT_FONT);
    EXPECT_EQ(window->project().settings.value("font", ""), "Lora"); // not empty any more
}

TEST_F(Toolbar, CommandsAndButtonsShareOneState)
{
    auto window = make_window();
    CommandToolbar &toolbar = bar(*window);
    QAction *save = window->command(QStringLiteral("&Save"));
    QToolButton *button = toolbar.command_buttons.at(QStringLiteral("&Save"));
    // Enabling and disabling the action is mirrored by its button with no explicit sync call.
    save->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    save->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    // The accessible name drops the mnemonic ampersand, and the tooltip appends the shortcut in
    // the platform's native notation.
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Save"));
    EXPECT_EQ(button->toolTip(),
        QStringLiteral("Save · ") + QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText));
    EXPECT_FALSE(button->icon().isNull());
    // NoFocus means clicking a toolbar button leaves keyboard focus in the editor.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    // The button follows its command, whose tooltip it shows.
    QToolButton *image = toolbar.command_buttons.at(QStringLiteral("Image…"));
    EXPECT_TRUE(image->isEnabled());
    EXPECT_NE(image->toolTip(), QString::fromLatin1(NOT_YET_AVAILABLE));
    // The button label drops the command's trailing ellipsis.
    EXPECT_EQ(image->text(), QStringLiteral("Image"));

    type(*window, QStringLiteral("Centre me"));
    // The alignment commands are exclusive: centring unchecks left alignment and changes the block
    // format.
    QTest::mouseClick(toolbar.command_buttons.at(QStringLiteral("Center alignment")), Qt::LeftButton);
    EXPECT_TRUE(window->command(QStringLiteral("Center alignment"))->isChecked());
    EXPECT_FALSE(window->command(QStringLiteral("Left alignment"))->isChecked());
    EXPECT_TRUE(window->editor()->document->begin().blockFormat().alignment() & Qt::AlignHCenter);
    // Bullets and numbering are exclusive in the same way.
    QTest::mouseClick(toolbar.command_buttons.at(QStringLiteral("• Bullets")), Qt::LeftButton);
    EXPECT_TRUE(toolbar.command_buttons.at(QStringLiteral("• Bullets"))->isChecked());
    EXPECT_FALSE(toolbar.command_buttons.at(QStringLiteral("1. Numbering"))->isChecked());
}

TEST_F(Toolbar, EveryKeySequenceBelongsToOneCommand)
{
    auto window = make_window();
    std::map<QKeySequence, QString> owners;
    for (const auto &[title, command] : window->command_actions) {
        // Page setup is left out of the duplicate check.
        if (title == QStringLiteral("Page setup"))
            continue;
        for (const QKeySequence &keys : command->shortcuts()) {
            // emplace fails when another command already owns the sequence; the same command
            // listing a sequence twice still passes.
            const auto [found, inserted] = owners.emplace(keys, title);
            EXPECT_TRUE(inserted || found->second == title)
                << keys.toString().toStdString() << ": " << title.toStdString() << " and "
                << found->second.toStdString();
        }
    }
}

// One key row: the key, its modifiers, and a predicate that checks the effect on the window.
struct KeyCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool(MainWindow &)> done;
};

class Shortcuts : public Toolbar, public ::testing::WithParamInterface<KeyCase>
{
};

// Real key events as a US keyboard delivers them where the shifted key is
// reported: Shift+= as "+", Shift+. as ">", Shift+, as "<".
TEST_P(Shortcuts, FireFromTheKeyboard)
{
    // The text is "alpha beta alpha": alpha at 0–5, beta at 6–10, alpha at 11–16. The run is 12 pt
    // and bold, so increase gives 13, decrease gives 11 and clearing removes bold.
    auto window = window_with({ paragraph({ run("alpha beta alpha", { { "size", 12 }, { "bold", true } }) }) });
    // With the search text set to "alpha" and "beta" selected, F3 finds the match at 11 and
    // Shift+F3 the one at 0.
    window->session->search_text = QStringLiteral("alpha");
    select(*window, 6, 10); // "beta"
    // Focus goes to the editor so its shortcuts fire as they do from a real keyboard.
    window->editor()->setFocus();
    QTest::keyClick(window->editor(), GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(GetParam().done(*window));
}

INSTANTIATE_TEST_SUITE_P(Keys, Shortcuts,
    ::testing::Values(
        KeyCase { "Subscript", Qt::Key_Equal, Qt::ControlModifier,
            [](MainWindow &w) { return w.editor()->format_state.state(*w.editor())["vertical"] == "subscript"; } },
        KeyCase { "Superscript", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier,
            [](MainWindow &w) { return w.editor()->format_state.state(*w.editor())["vertical"] == "superscript"; } },
        KeyCase { "IncreaseFontSize", Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier,
            [](MainWindow &w) { return w.editor()->format_state.state(*w.editor())["size"] == 13; } },
        KeyCase { "DecreaseFontSize", Qt::Key_Less, Qt::ControlModifier | Qt::ShiftModifier,
            [](MainWindow &w) { return w.editor()->format_state.state(*w.editor())["size"] == 11; } },
        KeyCase { "ClearCharacterFormatting", Qt::Key_Space, Qt::ControlModifier,
            [](MainWindow &w) { return w.editor()->format_state.state(*w.editor())["bold"] == false; } },
        KeyCase { "IncreaseIndent", Qt::Key_M, Qt::ControlModifier,
            [](MainWindow &w) { return w.editor()->document->begin().blockFormat().leftMargin() > 0; } },
        KeyCase { "FindNext", Qt::Key_F3, Qt::NoModifier,
            [](MainWindow &w) { return w.editor()->cursor.selectionStart() == 11; } },
        KeyCase { "FindPrevious", Qt::Key_F3, Qt::ShiftModifier,
            [](MainWindow &w) { return w.editor()->cursor.selectionStart() == 0; } },
        KeyCase { "Find", Qt::Key_F, Qt::ControlModifier,
            [](MainWindow &w) {
                auto *dialog = w.findChild<SearchDialog *>();
                return dialog && !dialog->replacing();
            } },
        KeyCase { "FindAndReplace", Qt::Key_H, Qt::ControlModifier,
            [](MainWindow &w) {
                auto *dialog = w.findChild<SearchDialog *>();
                return dialog && dialog->replacing();
            } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Toolbar, ColourCommandsAskAndTheSwatchFollows)
{
    auto window = window_with({ paragraph({ run("Coloured") }) });
    select_all(*window);
    QToolButton *text_colour = bar(*window).color_buttons.at(QStringLiteral("color"));
    // With no colour set, the swatch tooltip reads Automatic / none.
    EXPECT_EQ(text_colour->toolTip(), QStringLiteral("Text color: Automatic / none"));
    // The handler checks the colour the dialog opens with for automatic text, then picks another
    // colour and accepts.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &colours = dynamic_cast<QColorDialog &>(dialog);
        EXPECT_EQ(colours.currentColor(), QColor(QStringLiteral("#20251f")));
        colours.setCurrentColor(QColor(QStringLiteral("#aa3300")));
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Text color…"))->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Choose color"));
    EXPECT_EQ(state(*window)["color"], "#aa3300");
    EXPECT_EQ(text_colour->toolTip(), QStringLiteral("Text color: #aa3300"));

    // A rejected highlight dialog leaves the highlight unset.
    prompter.dialogs.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->command(QStringLiteral("Highlight color…"))->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Choose highlight"));
    EXPECT_TRUE(state(*window)["highlight"].is_null());

    // Automatic text color clears the colour and resets the swatch tooltip.
    window->command(QStringLiteral("Automatic text color"))->trigger();
    EXPECT_TRUE(state(*window)["color"].is_null());
    EXPECT_EQ(text_colour->toolTip(), QStringLiteral("Text color: Automatic / none"));
}

TEST_F(Toolbar, LineSpacingMenuSetsAndShowsTheParagraphsSpacing)
{
    auto window = window_with({ paragraph({ run("Spaced") }) });
    QMenu *menu = bar(*window).spacing_menu;
    // Finds a menu entry by its exact text, or returns null when none matches.
    auto entry = [menu](const QString &text) {
        for (QAction *each : menu->actions())
            if (each->text() == text)
                return each;
        return static_cast<QAction *>(nullptr);
    };
    entry(QStringLiteral("2.0"))->trigger();
    const QTextBlockFormat format = window->editor()->document->begin().blockFormat();
    // A spacing of 2.0 is stored as proportional line height 200, that is 200 percent.
    EXPECT_EQ(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_DOUBLE_EQ(format.lineHeight(), 200);
    // Emitting aboutToShow refreshes the entries' checked state from the paragraph.
    emit menu->aboutToShow();
    EXPECT_TRUE(entry(QStringLiteral("2.0"))->isChecked());
    EXPECT_FALSE(entry(QStringLiteral("1.0"))->isChecked());
    EXPECT_TRUE(entry(QStringLiteral("More Line Spacing Options…"))->isEnabled()); // the paragraph dialog
    // Undo reverts the spacing, so it was applied as a single undoable step.
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_NE(window->editor()->document->begin().blockFormat().lineHeight(), 200);
}

TEST_F(Toolbar, TableMenuOnlyInsideATableOfAnEditableDocument)
{
    auto window = window_with({ paragraph({ run("Before") }) });
    QAction *table_menu = nullptr;
    // The Table menu is found by its title including the mnemonic ampersand.
    for (QAction *top : window->menuBar()->actions())
        if (top->text() == QStringLiteral("Ta&ble"))
            table_menu = top;
    ASSERT_NE(table_menu, nullptr);
    EXPECT_FALSE(table_menu->isEnabled());
    PagedEditor *editor = window->editor();
    editor->cursor.movePosition(QTextCursor::End);
    QTextTable *table = editor->cursor.insertTable(2, 2);
    // Putting the cursor in the first cell and calling cursor_updated is what enables the menu.
    editor->cursor = table->cellAt(0, 0).firstCursorPosition();
    editor->cursor_updated();
    EXPECT_TRUE(table_menu->isEnabled());
    // Making the editor read-only and syncing disables the menu again, even with the cursor still
    // in the table.
    editor->read_only = true;
    window->sync_toolbar();
    EXPECT_FALSE(table_menu->isEnabled());
}

// One row: the selected image's state JSON, whether the editor is read-only, the checked layout
// and alignment, and whether the alignment and order buttons are enabled.
struct ImageCase
{
    const char *name;
    Json image;
    bool read_only;
    const char *checked_layout;
    const char *checked_align; // "" for none
    bool align_enabled;
    bool order_enabled;
};

class ImageRow : public Toolbar, public ::testing::WithParamInterface<ImageCase>
{
};

TEST_P(ImageRow, ReplacesTheLowerRowWhileAPictureIsSelected)
{
    const ImageCase &given = GetParam();
    auto window = window_with({ paragraph({ run("Text") }) });
    CommandToolbar &toolbar = bar(*window);
    Json selected = given.image;
    // The hook captures selected by reference, so setting it to null later reads as no picture
    // selected.
    window->editor()->image_hooks.selected_image_state = [&selected] { return selected; };
    window->editor()->read_only = given.read_only;
    window->sync_toolbar();
    EXPECT_TRUE(toolbar.image_toolbar_scroll->isVisibleTo(window.get()));
    EXPECT_FALSE(toolbar.format_toolbar_scroll->isVisibleTo(window.get()));
    EXPECT_TRUE(toolbar.file_toolbar_scroll->isVisibleTo(window.get()));
    for (const auto &[button, layout] : toolbar.image_layout_buttons) {
        // Exactly one layout button, the one matching the image's layout, is checked; layout
        // buttons are disabled only when read-only.
        EXPECT_EQ(button->isChecked(), layout == QString::fromLatin1(given.checked_layout)) << layout.toStdString();
        EXPECT_EQ(button->isEnabled(), !given.read_only);
    }
    for (const auto &[button, flag] : toolbar.image_align_buttons) {
        EXPECT_EQ(button->isChecked(), button->text() == QString::fromLatin1(given.checked_align))
            << button->text().toStdString();
        EXPECT_EQ(button->isEnabled(), given.align_enabled);
    }
    EXPECT_EQ(toolbar.image_forward_button->isEnabled(), given.order_enabled);
    EXPECT_EQ(toolbar.image_back_button->isEnabled(), given.order_enabled);
    EXPECT_EQ(toolbar.image_delete_button->isEnabled(), !given.read_only);

    // Deselecting brings back the row of the chosen mode.
    toolbar.set_mode(QStringLiteral("styles"));
    // The styles mode chosen while the picture row was up is what returns once the picture is
    // deselected.
    selected = nullptr;
    window->editor()->cursor_updated();
    EXPECT_FALSE(toolbar.image_toolbar_scroll->isVisibleTo(window.get()));
    EXPECT_TRUE(toolbar.styles_toolbar_scroll->isVisibleTo(window.get()));
    toolbar.set_mode(QStringLiteral("write"));
    EXPECT_TRUE(toolbar.format_toolbar_scroll->isVisibleTo(window.get()));
}

// Inline images enable alignment and disable ordering, and alignment 0 shows as L. A wrapped image
// enables ordering with no alignment checked. In read-only mode both are disabled.
INSTANTIATE_TEST_SUITE_P(States, ImageRow,
    ::testing::Values(ImageCase { "InlineWithoutAlignmentIsLeft", { { "layout", "inline" }, { "alignment", 0 } }, false,
                          "inline", "L", true, false },
        ImageCase { "InlineCentred", { { "layout", "inline" }, { "alignment", int(Qt::AlignHCenter) } }, false,
            "inline", "C", true, false },
        ImageCase { "FloatingWrap", { { "layout", "square" }, { "alignment", int(Qt::AlignRight) } }, false, "square",
            "", false, true },
        ImageCase {
            "ReadOnlyBehind", { { "layout", "behind" }, { "alignment", 0 } }, true, "behind", "", false, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Toolbar, ImageRowButtonsCallThePictureCommands)
{
    auto window = window_with({ paragraph({ run("Text") }) });
    QStringList calls;
    ImageHooks &hooks = window->editor()->image_hooks;
    // The picture reports layout "front"; the other hooks record each call so their order can be
    // checked.
    hooks.selected_image_state = [] { return Json { { "layout", "front" }, { "alignment", 0 } }; };
    hooks.set_selected_image_layout = [&calls](const QString &layout) { calls << QStringLiteral("layout ") + layout; };
    hooks.change_selected_image_z = [&calls](int delta) { calls << QStringLiteral("z %1").arg(delta); };
    hooks.delete_selected_image = [&calls] { calls << QStringLiteral("delete"); };
    window->sync_toolbar();
    CommandToolbar &toolbar = bar(*window);
    QTest::mouseClick(toolbar.image_layout_buttons.at(2).first, Qt::LeftButton);
    QTest::mouseClick(toolbar.image_forward_button, Qt::LeftButton);
    QTest::mouseClick(toolbar.image_delete_button, Qt::LeftButton);
    // The third layout button maps to topbottom, and the forward button sends a z delta of 1.
    EXPECT_EQ(calls, (QStringList { "layout topbottom", "z 1", "delete" }));
}

TEST_F(Toolbar, LabelsBesideIconsFromEightHundredFiftyPixels)
{
    auto window = make_window();
    CommandToolbar &toolbar = bar(*window);
    // Builds a Print button with an 80 px width and automatic face to test how labels switch with
    // window width.
    QToolButton *print
        = toolbar.toolbar_button(toolbar.file_toolbar, QStringLiteral("&Print…"), {}, 80, CommandToolbar::Face::Auto);
    QToolButton *open = toolbar.command_buttons.at(QStringLiteral("&Open…"));
    QToolButton *replace = toolbar.command_buttons.at(QStringLiteral("Find and Replace…"));
    window->resize(1000, 700);
    // At 1000 px automatic buttons show their labels beside the icons; at 820 px they show icons
    // only.
    EXPECT_EQ(print->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    window->resize(820, 700);
    EXPECT_EQ(print->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Replace keeps a text-only face at every width, with its label shortened to "Replace".
    EXPECT_EQ(replace->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(replace->text(), QStringLiteral("Replace"));
}

TEST_F(Toolbar, PanelSitsAboveTheWorkspace)
{
    auto window = make_window();
    CommandToolbar &toolbar = bar(*window);
    ASSERT_NE(toolbar.toolbar_panel, nullptr);
    EXPECT_TRUE(toolbar.toolbar_panel->isAncestorOf(toolbar.file_toolbar));
    EXPECT_TRUE(window->centralWidget()->isAncestorOf(window->main_workspace));
    // Maps the panel's bottom edge and the workspace's top edge into window coordinates so they
    // can be compared.
    const QPoint panel = toolbar.toolbar_panel->mapTo(window.get(), QPoint(0, toolbar.toolbar_panel->height()));
    const QPoint workspace = window->main_workspace->mapTo(window.get(), QPoint(0, 0));
    EXPECT_LE(panel.y(), workspace.y());
    EXPECT_EQ(toolbar.file_toolbar->objectName(), QStringLiteral("fileToolbarRow"));
    EXPECT_EQ(toolbar.toolbar->objectName(), QStringLiteral("formatToolbarRow"));
    // The window must have exactly four toolbars.
    EXPECT_TRUE(window->findChildren<QToolBar *>().size() == 4);
    // The numeric size box backs the size state but stays hidden; the size combo is the widget
    // users see.
    EXPECT_TRUE(window->size_box->isHidden());
}

} // namespace
} // namespace ombrine::test

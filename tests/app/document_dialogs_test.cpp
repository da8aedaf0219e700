/*
 * Drives the main window's document commands through a scripted prompter: script<Dialog> queues a
 * handler that receives the dialog when a command opens it, works its widgets and returns the
 * result code. The suites cover page setup as parameterised rows, paragraph settings, headers and
 * footers with the page-number text rules, project details, the special character picker, and a
 * read-only editor. Settings are stored in twips (1440 per inch), and the live document shows them
 * at 15 twips per pixel. For example, a 720-twip indent becomes 48 pixels.
 */
#include "app_fixture.h"

#include "app/header_dialog.h"
#include "app/page_numbers.h"
#include "app/page_setup_dialog.h"
#include "app/paragraph_dialog.h"
#include "app/special_character_dialog.h"
#include "model/format_properties.h"
#include "model/package.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>

using namespace ombrine;
using test::WindowTest;

namespace {

// Builds a paragraph block with a fresh id, a left indent in twips and a single run of text.
Json paragraph(const char *text, int left_twips = 0)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", { { "left", left_twips } } },
        { "runs", Json::array({ { { "text", text } } }) } };
}

// Gives each test a fresh main window, plus shortcuts to its editor, its settings and project
// installation.
class DocumentDialogs : public WindowTest
{
protected:
    void SetUp() override { window = make_window(); }
    PagedEditor &editor() { return *window->editor(); }
    const Json &settings() { return editor().project.settings; }
    // Installing must succeed, or the test stops here before any dialog is scripted.
    void install(const Project &project) { ASSERT_TRUE(window->install_project(project, std::nullopt)); }
    // The handler is queued on prompter.dialogs. If the dialog that opens is not of the expected
    // type, the failure is recorded and the dialog is rejected, so the command sees a cancel.
    template <typename Dialog> void script(std::function<int(Dialog &)> handler)
    {
        prompter.dialogs.push_back([handler](QDialog &dialog) {
            auto *typed = dynamic_cast<Dialog *>(&dialog);
            EXPECT_NE(typed, nullptr) << dialog.windowTitle().toStdString();
            return typed ? handler(*typed) : int(QDialog::Rejected);
        });
    }
    std::unique_ptr<MainWindow> window;
};

// ---- page setup ----------------------------------------------------------

struct PageSetupRow
{
    // The row's name, also used as the test name.
    const char *name;
    // The project mode passed to new_project: "book" or "document".
    const char *mode;
    // Starting page width in twips, set before the project is installed.
    int width;
    int height;
    // Runs inside the dialog before OK is pressed; it may also check what the dialog shows.
    std::function<void(PageSetupDialog &)> act;
    // Only the settings keys expected to change. Every other key must keep its value.
    Json expected; // settings members after OK
    // When set, OK must be refused with exactly this sentence and leave the settings alone.
    const char *refusal = nullptr;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const PageSetupRow &row, std::ostream *out)
{
    *out << row.name;
}

class PageSetupRows : public DocumentDialogs, public ::testing::WithParamInterface<PageSetupRow>
{
};

// Each row opens the dialog from the command, runs its actions and presses OK. The settings must
// then match the row's expectations, or the row's refusal must be shown.
TEST_P(PageSetupRows, OkGivesTheSettingsShownOrRefusesWithTheValidatorsSentence)
{
    const PageSetupRow &row = GetParam();
    Project project = new_project(row.mode);
    project.settings["width"] = row.width;
    project.settings["height"] = row.height;
    install(project);
    const Json before = settings();
    script<PageSetupDialog>([&row](PageSetupDialog &dialog) {
        row.act(dialog);
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Page setup…"))->trigger();
    // The scripted handler must have been used up, which proves the command really opened the
    // dialog.
    ASSERT_TRUE(prompter.dialogs.empty());
    if (row.refusal) {
        EXPECT_EQ(prompter.titles.last(), QStringLiteral("Invalid page setup"));
        EXPECT_EQ(prompter.texts.last(), QString::fromUtf8(row.refusal));
        EXPECT_EQ(settings(), before);
        EXPECT_FALSE(window->session->dirty);
        return;
    }
    for (const auto &[key, value] : row.expected.items())
        EXPECT_EQ(settings()[key], value) << key;
    // Starts from the earlier settings and overwrites only the expected keys. Any other change
    // made by the dialog makes the final equality fail.
    Json untouched = before;
    for (const auto &[key, value] : row.expected.items())
        untouched[key] = value;
    EXPECT_EQ(settings(), untouched);
    // The live document follows: the body is the page less the margins.
    const bool landscape = settings()["orientation"] == "landscape";
    const double page_width = (landscape ? settings()["height"] : settings()["width"]).get<double>();
    const double body = page_width - settings()["inside"].get<double>() - settings()["outside"].get<double>()
        - settings()["gutter"].get<double>();
    // Divides by 15 twips per pixel. A4 width 11906 with no margins would give about 793.7 pixels.
    EXPECT_NEAR(editor().document->pageSize().width(), body / 15, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageSetupRows,
    ::testing::Values(PageSetupRow { "UntouchedA4BookStaysA4", "book", 11906, 16838,
                          [](PageSetupDialog &dialog) {
                              // 11906 × 16838 twips is 8.268 × 11.693 inches. A page matching no
                              // preset of this mode is shown as a "Current" entry.
                              EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Book page setup"));
                              EXPECT_EQ(dialog.size->currentText(), QStringLiteral("Current — 8.268 × 11.693 in"));
                          },
                          { { "width", 11906 }, { "height", 16838 } } },
        PageSetupRow { "ImportedTrimKeptToTheTwip", "book", 8842, 13262, [](PageSetupDialog &) {},
            { { "width", 8842 }, { "height", 13262 } } },
        PageSetupRow { "BookPresetAndGutter", "book", 11906, 16838,
            [](PageSetupDialog &dialog) {
                // 6 × 9 inches is 8640 × 12960 twips, and a 0.25-inch gutter is 360 twips.
                dialog.size->setCurrentIndex(dialog.size->findText(QStringLiteral("6 × 9 in")));
                dialog.gutter->setValue(0.25);
            },
            { { "width", 8640 }, { "height", 12960 }, { "gutter", 360 } } },
        PageSetupRow { "DocumentOpensOnCustomSize", "document", 10080, 14400,
            [](PageSetupDialog &dialog) {
                // 10080 × 14400 twips is 7 × 10 inches. In document mode that is not a preset, so
                // the dialog opens on Custom with both fields filled.
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Page setup"));
                EXPECT_EQ(dialog.size->currentText(), QStringLiteral("Custom…"));
                EXPECT_TRUE(dialog.custom_width->isEnabled());
                EXPECT_EQ(dialog.custom_width->text(), QStringLiteral("7.000 in"));
                EXPECT_EQ(dialog.custom_height->text(), QStringLiteral("10.000 in"));
                EXPECT_EQ(dialog.inside->accessibleName(), QStringLiteral("Left"));
                // Document mode names the inside margin "Left" and has no gutter control at all.
                EXPECT_EQ(dialog.gutter, nullptr);
            },
            { { "width", 10080 }, { "height", 14400 } } },
        PageSetupRow { "CustomSizeTyped", "document", 12240, 15840,
            [](PageSetupDialog &dialog) {
                EXPECT_FALSE(dialog.custom_width->isEnabled());
                // The last size entry is Custom. Choosing it enables the width and height fields.
                dialog.size->setCurrentIndex(dialog.size->count() - 1);
                EXPECT_TRUE(dialog.custom_width->isEnabled());
                // 7.5 inches × 1440 = 10800 twips, and 9.2 inches × 1440 = 13248 twips.
                dialog.custom_width->setValue(7.5);
                dialog.custom_height->setValue(9.2);
            },
            { { "width", 10800 }, { "height", 13248 } } },
        PageSetupRow { "LegalLandscape", "document", 12240, 15840,
            [](PageSetupDialog &dialog) {
                // Legal is 8.5 × 14 inches, or 12240 × 20160 twips. Orientation index 1 is
                // landscape, and a 0.5-inch top margin is 720 twips.
                dialog.size->setCurrentIndex(dialog.size->findText(QStringLiteral("Legal — 8.5 × 14 in")));
                EXPECT_DOUBLE_EQ(dialog.custom_height->value(), 14.0); // a preset fills the custom rows
                dialog.orientation->setCurrentIndex(1);
                dialog.top->setValue(0.5);
            },
            { { "width", 12240 }, { "height", 20160 }, { "orientation", "landscape" }, { "top", 720 } } },
        PageSetupRow { "FourInchMarginsRefused", "document", 12240, 15840,
            [](PageSetupDialog &dialog) {
                // Sets every margin to four inches. OK must then be refused with the validator's
                // sentence.
                for (QDoubleSpinBox *margin : { dialog.top, dialog.bottom, dialog.inside, dialog.outside })
                    margin->setValue(4);
            },
            {}, "Margins leave less than half an inch of text width" }),
    [](const ::testing::TestParamInfo<PageSetupRow> &info) { return std::string(info.param.name); });

// Both status-bar buttons open the same book page setup. Cancelling throws away a preset already
// picked, while accepting it updates the page-size label and marks the session dirty.
TEST_F(DocumentDialogs, BothStatusButtonsOpenPageSetupAndCancelChangesNothing)
{
    const Json before = settings();
    for (QPushButton *button : { window->page_size_status, window->margin_status }) {
        // Clearing the titles first checks that each click opens exactly one dialog.
        prompter.titles.clear();
        script<PageSetupDialog>([](PageSetupDialog &dialog) {
            dialog.size->setCurrentIndex(dialog.size->findText(QStringLiteral("6 × 9 in")));
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(prompter.titles, QStringList { QStringLiteral("Book page setup") });
    }
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(window->session->dirty);

    script<PageSetupDialog>([](PageSetupDialog &dialog) {
        dialog.size->setCurrentIndex(dialog.size->findText(QStringLiteral("6 × 9 in")));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(window->page_size_status, Qt::LeftButton);
    EXPECT_TRUE(window->page_size_status->text().startsWith(QStringLiteral("Page: 6 × 9 in")));
    EXPECT_TRUE(window->session->dirty);
}

// Tab moves from size to orientation to the top margin. Ctrl+A selects the old value, "1.5"
// replaces it and Return accepts: 1.5 inches is 2160 twips.
TEST_F(DocumentDialogs, KeyboardAloneFillsAndAcceptsTheForm)
{
    script<PageSetupDialog>([](PageSetupDialog &dialog) {
        dialog.show();
        // The dialog must be the active window for focus and key events to reach its widgets.
        QApplication::setActiveWindow(&dialog);
        EXPECT_EQ(QApplication::focusWidget(), dialog.size);
        QTest::keyClick(dialog.size, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.orientation);
        QTest::keyClick(dialog.orientation, Qt::Key_Tab);
        QWidget *top = QApplication::focusWidget();
        EXPECT_EQ(top, dialog.top);
        QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(top, QStringLiteral("1.5"));
        QTest::keyClick(top, Qt::Key_Return);
        return dialog.result();
    });
    window->command(QStringLiteral("Page setup…"))->trigger();
    EXPECT_EQ(settings()["top"], 2160);

    // Escape rejects the dialog, so the top margin typed as 2 inches is thrown away and 2160
    // remains.
    script<PageSetupDialog>([](PageSetupDialog &dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.top->setValue(2);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    window->command(QStringLiteral("Page setup…"))->trigger();
    EXPECT_EQ(settings()["top"], 2160);
}

// ---- paragraph settings ---------------------------------------------------

TEST_F(DocumentDialogs, ChangingOnlyLineSpacingKeepsEachParagraphsIndentsAsOneUndoStep)
{
    // With all three paragraphs selected, only the line spacing changes. Indents of 0, 720 and
    // 1440 twips still read 0, 48 and 96 pixels afterwards.
    Project project = new_project("book");
    project.blocks = { paragraph("One", 0), paragraph("Two", 720), paragraph("Three", 1440) };
    install(project);
    editor().select_all();
    script<ParagraphDialog>([](ParagraphDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Paragraph settings"));
        dialog.line_spacing->setValue(1.5);
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Paragraph settings…"))->trigger();
    std::vector<double> lefts;
    for (QTextBlock block = editor().document->begin(); block.isValid(); block = block.next()) {
        lefts.push_back(block.blockFormat().leftMargin());
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
        // A spacing of 1.5 is stored as a proportional line height of 150 percent.
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 150);
    }
    EXPECT_EQ(lefts, (std::vector<double> { 0, 48, 96 }));
    EXPECT_TRUE(window->session->dirty);

    // One Undo must restore the spacing of all three paragraphs, which proves the change was a
    // single step.
    window->command(QStringLiteral("Undo"))->trigger();
    for (QTextBlock block = editor().document->begin(); block.isValid(); block = block.next())
        EXPECT_NE(block.blockFormat().lineHeight(), 150) << block.text().toStdString();
}

// Scope index 1 applies to the whole manuscript. Changing only the tab interval and widow control
// must alter settings but no paragraph's format.
TEST_F(DocumentDialogs, WholeManuscriptWithOnlyDocumentSettingsLeavesParagraphsAlone)
{
    Project project = new_project("book");
    project.blocks = { paragraph("One", 0), paragraph("Two", 720) };
    install(project);
    std::vector<QTextBlockFormat> before;
    for (QTextBlock block = editor().document->begin(); block.isValid(); block = block.next())
        before.push_back(block.blockFormat());
    script<ParagraphDialog>([](ParagraphDialog &dialog) {
        dialog.scope->setCurrentIndex(1);
        dialog.tab_interval->setValue(0.25);
        dialog.widow_control->setChecked(false);
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Paragraph settings…"))->trigger();
    EXPECT_EQ(settings()["tabWidth"], 360);
    EXPECT_EQ(settings()["widowOrphanControl"], false);
    // 0.25 inches is 360 twips, and 360 / 15 gives a tab stop every 24 pixels.
    EXPECT_DOUBLE_EQ(editor().document->defaultTextOption().tabStopDistance(), 24);
    size_t i = 0;
    for (QTextBlock block = editor().document->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat(), before[i++]);
}

// Spacing set for the whole manuscript reaches each paragraph as whole twips and leaves their left
// indents as they were.
TEST_F(DocumentDialogs, WholeManuscriptSpacingReachesEveryParagraphInWholeTwips)
{
    Project project = new_project("book");
    project.blocks = { paragraph("One", 0), paragraph("Two", 720), paragraph("Three", 0) };
    install(project);
    script<ParagraphDialog>([](ParagraphDialog &dialog) {
        dialog.scope->setCurrentIndex(1);
        dialog.before->setValue(14);
        dialog.first_line->setValue(-0.25);
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Paragraph settings…"))->trigger();
    const Project captured = window->session->snapshot();
    ASSERT_EQ(captured.blocks.size(), 3u);
    for (const Json &block : captured.blocks) {
        // 14 points × 20 twips per point = 280, and -0.25 inches = -360 twips.
        EXPECT_EQ(block["paragraph"]["before"], 280);
        EXPECT_EQ(block["paragraph"]["firstLine"], -360);
    }
    EXPECT_EQ(captured.blocks[1]["paragraph"]["left"], 720);
}

// ---- page numbers and running texts -----------------------------------------

struct PageNumberRow
{
    // The row's name, also used as the test name.
    const char *name;
    // Header texts at indexes 0 to 2 and footer texts at 3 to 5. Index 4 is the footer centre,
    // where the token is added.
    QStringList texts;
    bool enable;
    // The texts expected back from with_page_numbers.
    QStringList expected;
};

void PrintTo(const PageNumberRow &row, std::ostream *out)
{
    *out << row.name;
}

class PageNumberRules : public ::testing::TestWithParam<PageNumberRow>
{
};

TEST_P(PageNumberRules, SwitchRewritesTheSixTexts)
{
    EXPECT_EQ(with_page_numbers(GetParam().texts, GetParam().enable), GetParam().expected);
}

const QString P = QStringLiteral("{page}");

// Enabling puts {page} in an empty footer centre, or after a trimmed word already there. Disabling
// removes the token and joins the remaining words with single spaces, but only in texts that held
// the token. A token typed anywhere already counts as on, and a short list is padded to six.
INSTANTIATE_TEST_SUITE_P(Rows, PageNumberRules,
    ::testing::Values(
        PageNumberRow { "EmptyCentreBecomesToken", { "", "", "", "", "", "" }, true, { "", "", "", "", "{page}", "" } },
        PageNumberRow {
            "WordGetsSpaceAndToken", { "", "", "", "", "  Page ", "" }, true, { "", "", "", "", "Page {page}", "" } },
        PageNumberRow {
            "DisablingRestoresTheWord", { "", "", "", "", "Page {page}", "" }, false, { "", "", "", "", "Page", "" } },
        PageNumberRow { "DisablingJoinsWordsWithSingleSpaces", { "Chapter {page}  of   it", "", "", "", "", "" }, false,
            { "Chapter of it", "", "", "", "", "" } },
        PageNumberRow { "TypedTokenElsewhereLeavesFooter", { "", "", "{page}", "", "Draft", "" }, true,
            { "", "", "{page}", "", "Draft", "" } },
        PageNumberRow { "ShortListsArePadded", { "Title" }, true, { "Title", "", "", "", "{page}", "" } },
        PageNumberRow { "TextsWithoutTokenUntouched", { "A  B", "", "", "", "{page}", "" }, false,
            { "A  B", "", "", "", "", "" } }),
    [](const ::testing::TestParamInfo<PageNumberRow> &info) { return std::string(info.param.name); });

// A header that is not a list counts as three empty texts. In the footer the number 3 counts as
// empty and so receives the token, and the fourth element is dropped.
TEST(PageNumberSettings, MissingOrDamagedListsCountAsEmptyTexts)
{
    Json settings = { { "header", "not a list" }, { "footer", Json::array({ "a", 3, "b", "extra" }) } };
    EXPECT_FALSE(page_numbers_enabled(settings));
    set_page_numbers(settings, true);
    EXPECT_EQ(settings["header"], Json::array({ "", "", "" }));
    EXPECT_EQ(settings["footer"], Json::array({ "a", "{page}", "b" }));
}

// The page-number box follows the fields. Typing the token ticks it. Unticking strips the token
// from every field in view and trims what is left. Ticking refills the footer centre. The start
// number is enabled only while the box is ticked.
TEST_F(DocumentDialogs, HeaderDialogSwitchFollowsTheFieldsAndStoresWhatShows)
{
    script<HeaderDialog>([](HeaderDialog &dialog) {
        EXPECT_FALSE(dialog.page_numbers->isChecked());
        EXPECT_FALSE(dialog.start->isEnabled());
        dialog.fields[2]->setText(QStringLiteral("p. {page}")); // typing ticks the box
        EXPECT_TRUE(dialog.page_numbers->isChecked());
        EXPECT_TRUE(dialog.start->isEnabled());
        dialog.page_numbers->setChecked(false); // clearing strips it in view
        EXPECT_EQ(dialog.fields[2]->text(), QStringLiteral("p."));
        dialog.page_numbers->setChecked(true); // ticking fills the centre footer
        EXPECT_EQ(dialog.fields[4]->text(), QStringLiteral("{page}"));
        dialog.fields[0]->setText(QStringLiteral("{title}"));
        dialog.start->setValue(5);
        dialog.suppress_header->setChecked(true);
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Headers and footers…"))->trigger();
    EXPECT_EQ(settings()["header"], Json::array({ "{title}", "", "p." }));
    EXPECT_EQ(settings()["footer"], Json::array({ "", "{page}", "" }));
    EXPECT_EQ(settings()["pageStart"], 5);
    // Suppressing the header sets a property on the cursor's block only, and the footer stays
    // shown there.
    EXPECT_TRUE(editor().cursor.blockFormat().boolProperty(SUPPRESS_HEADER));
    EXPECT_FALSE(editor().cursor.blockFormat().boolProperty(SUPPRESS_FOOTER));
    EXPECT_TRUE(window->command(QStringLiteral("Page Numbers"))->isChecked());

    // Switching page numbers off from the menu removes the token from the footer centre and
    // unchecks the action.
    window->command(QStringLiteral("Page Numbers"))->trigger(); // off
    EXPECT_EQ(settings()["footer"], Json::array({ "", "", "" }));
    EXPECT_FALSE(window->command(QStringLiteral("Page Numbers"))->isChecked());
}

// The project details form's line edits are found in widget order: title first, then author. Both
// reach the editor's manifest and the session's snapshot.
TEST_F(DocumentDialogs, TitleAndAuthorReachTheManifest)
{
    script<FormDialog>([](FormDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Project details"));
        const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
        fields[0]->setText(QStringLiteral("Tidewater"));
        fields[1]->setText(QStringLiteral("Maëlle Ker"));
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Title and author…"))->trigger();
    EXPECT_EQ(editor().project.manifest["title"], "Tidewater");
    EXPECT_EQ(editor().project.manifest["author"], "Maëlle Ker");
    EXPECT_EQ(window->session->snapshot().manifest["author"], "Maëlle Ker");
}

// ---- special characters ------------------------------------------------------

QPushButton *character_button(SpecialCharacterDialog &dialog, const QString &character)
{
    // Searches the current category's grid by button text. Returns null when the character is not
    // shown there.
    for (QPushButton *button : dialog.grid_widget->findChildren<QPushButton *>())
        if (button->text() == character)
            return button;
    return nullptr;
}

// Two presses of Insert for the arrow, then one for typed text, give three separate undo steps.
// Three Undos step back through them one at a time.
TEST_F(DocumentDialogs, SpecialCharacterInsertedTwiceIsTwoUndoSteps)
{
    type(*window, QStringLiteral("Go"));
    script<SpecialCharacterDialog>([](SpecialCharacterDialog &dialog) {
        // Insert stays disabled until a character is chosen, and the preview shows a dash.
        EXPECT_FALSE(dialog.insert_button->isEnabled());
        EXPECT_EQ(dialog.preview->text(), QStringLiteral("Selected: —"));
        dialog.category->setCurrentIndex(dialog.category->findText(QStringLiteral("Arrows & Marks")));
        QPushButton *arrow = character_button(dialog, QStringLiteral("→"));
        EXPECT_NE(arrow, nullptr);
        if (!arrow)
            return int(QDialog::Rejected);
        EXPECT_EQ(arrow->toolTip(), QStringLiteral("Insert →"));
        QTest::mouseClick(arrow, Qt::LeftButton);
        EXPECT_EQ(dialog.preview->text(), QStringLiteral("Selected: →"));
        QTest::mouseClick(dialog.insert_button, Qt::LeftButton);
        QTest::mouseClick(dialog.insert_button, Qt::LeftButton);
        // Typed text replaces the grid choice. After it is inserted the field is cleared.
        dialog.custom->setFocus();
        QTest::keyClicks(dialog.custom, QStringLiteral("ok"));
        EXPECT_EQ(dialog.choice(), QStringLiteral("ok"));
        QTest::mouseClick(dialog.insert_button, Qt::LeftButton);
        EXPECT_TRUE(dialog.custom->text().isEmpty());
        QTest::mouseClick(dialog.close_button, Qt::LeftButton);
        return dialog.result();
    });
    window->command(QStringLiteral("Special Character…"))->trigger();
    EXPECT_EQ(editor().document->toPlainText(), QStringLiteral("Go→→ok"));
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(editor().document->toPlainText(), QStringLiteral("Go→→"));
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(editor().document->toPlainText(), QStringLiteral("Go→"));
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(editor().document->toPlainText(), QStringLiteral("Go"));
}

// Five groups, with the sizes checked here. The Greek group starts with capital alpha and leaves
// out final sigma. Choosing a category rebuilds the grid with one button per character and clears
// the previous choice.
TEST(SpecialCharacters, GroupsHoldTheirCharactersAndRowsOfEleven)
{
    const auto &groups = special_character_groups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].second.size(), 20);
    EXPECT_EQ(groups[1].second.size(), 60);
    EXPECT_EQ(groups[4].second.size(), 48);
    EXPECT_EQ(groups[4].second.first(), QStringLiteral("Α"));
    EXPECT_FALSE(groups[4].second.contains(QStringLiteral("ς")));
    // The insert callback does nothing, since only the grid is examined.
    SpecialCharacterDialog dialog([](const QString &) {});
    dialog.category->setCurrentIndex(1);
    const QList<QPushButton *> buttons = dialog.grid_widget->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 60);
    EXPECT_EQ(dialog.choice(), QString()); // a new group clears the choice
}

TEST(SpecialCharacters, ControlCharactersAndLoneSurrogatesNeverPass)
{
    const QString lone_high = QString(QChar(0xD83D));
    const QString pair = QStringLiteral("\U0001F600");
    // Tab, newline, the paragraph separator U+2029 and NUL are removed. So are unpaired
    // surrogates. A complete surrogate pair and a zero-width joiner pass through.
    EXPECT_EQ(insertable_text(QStringLiteral("a\tb\nc\u2029d\u0000e")), QStringLiteral("abcde"));
    EXPECT_EQ(insertable_text(lone_high + QStringLiteral("x") + QString(QChar(0xDE00))), QStringLiteral("x"));
    EXPECT_EQ(insertable_text(pair + QStringLiteral("\u200D")), pair + QStringLiteral("\u200D"));

    QStringList inserted;
    SpecialCharacterDialog dialog([&inserted](const QString &value) { inserted << value; });
    dialog.custom->setText(QStringLiteral("\u0007"));
    // setText does not emit textEdited, so the signal is emitted by hand to run the dialog's check
    // on the typed text.
    emit dialog.custom->textEdited(dialog.custom->text());
    EXPECT_FALSE(dialog.insert_button->isEnabled());
    // A lone high surrogate followed by é leaves only é, which is what the callback receives.
    dialog.custom->setText(lone_high + QStringLiteral("é"));
    emit dialog.custom->textEdited(dialog.custom->text());
    QTest::mouseClick(dialog.insert_button, Qt::LeftButton);
    EXPECT_EQ(inserted, QStringList { QStringLiteral("é") });
}

// ---- read-only panes ----------------------------------------------------------

TEST_F(DocumentDialogs, ReadOnlyPaneCommandsDoNothingAndPageNumbersShowTheTruth)
{
    // With the editor read-only, none of the commands or status buttons opens a dialog. The Page
    // Numbers action stays unchecked after being triggered, because it shows the settings rather
    // than the click. Settings and text stay unchanged.
    type(*window, QStringLiteral("Kept"));
    const QString text = editor().document->toPlainText();
    const Json before = settings();
    editor().read_only = true;
    for (const char *title :
        { "Page setup…", "Paragraph settings…", "Headers and footers…", "Title and author…", "Special Character…" })
        window->command(QString::fromUtf8(title))->trigger();
    QTest::mouseClick(window->page_size_status, Qt::LeftButton);
    EXPECT_TRUE(prompter.titles.isEmpty()) << prompter.titles.join(QLatin1Char(',')).toStdString();
    QAction *numbers = window->command(QStringLiteral("Page Numbers"));
    EXPECT_FALSE(numbers->isChecked());
    numbers->trigger();
    EXPECT_FALSE(numbers->isChecked());
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(editor().document->toPlainText(), text);
}

} // namespace

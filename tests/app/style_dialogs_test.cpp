/*
 * Drives the style dialogs of a main window through a scripted prompter. Each test installs a
 * project and queues handlers that fill in the dialogs the window will open. It then triggers a
 * menu command and checks the live style registry, the snapshot, the personal library file and the
 * messages the prompter collected. Handlers must be queued before the command runs, because each
 * dialog goes to the next queued handler in order.
 */
#include "app_fixture.h"

#include "app/command_toolbar.h"
#include "model/format_properties.h"
#include "model/package.h"
#include "model/style_registry.h"
#include "templates/style_dialogs.h"
#include "templates/style_library.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

using namespace ombrine;
using test::WindowTest;

namespace {

// Builds one paragraph block with a single run. The style keys are written after the caller's
// paragraph attributes, so every block is Normal whatever those attributes hold.
Json block(const char *text, const Json &paragraph = Json::object(), const Json &run_format = Json::object())
{
    Json run = run_format;
    run["text"] = text;
    Json attributes = paragraph;
    attributes["style"] = "Normal";
    attributes["styleId"] = "normal";
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", attributes }, { "runs", Json::array({ run }) } };
}

class StyleDialogs : public WindowTest
{
protected:
    void SetUp() override { window = make_window(); }
    PagedEditor &editor() { return *window->editor(); }
    Json registry() { return live_registry(*editor().document); }
    StyleLibrary &library_of() { return *window->personal_library; }
    void install(std::vector<Json> blocks)
    {
        Project project = new_project("book");
        project.blocks = std::move(blocks);
        ASSERT_TRUE(window->install_project(project, std::nullopt));
    }
    // Queues a handler for the next dialog run through the prompter. If that dialog is not of type
    // Dialog, the test fails with its title and the dialog counts as rejected.
    template <typename Dialog> void script(std::function<int(Dialog &)> handler)
    {
        prompter.dialogs.push_back([handler](QDialog &dialog) {
            auto *typed = dynamic_cast<Dialog *>(&dialog);
            EXPECT_NE(typed, nullptr) << dialog.windowTitle().toStdString();
            return typed ? handler(*typed) : int(QDialog::Rejected);
        });
    }
    // Answers the next name prompt with text. Where the prompt also has a place combo, index 1
    // picks the personal library and index 0 the document.
    void name(const QString &text, bool personal)
    {
        script<QDialog>([text, personal](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("popupInput"))->setText(text);
            if (auto *place = dialog.findChild<QComboBox *>(QStringLiteral("popupCombo")))
                place->setCurrentIndex(personal ? 1 : 0);
            return int(QDialog::Accepted);
        });
    }
    // Opens Manage Styles and runs `inside` on it before "Done".
    void manage(std::function<void(ManageStylesDialog &)> inside)
    {
        script<ManageStylesDialog>([inside](ManageStylesDialog &dialog) {
            inside(dialog);
            return int(QDialog::Accepted);
        });
        window->command(QStringLiteral("Manage Styles…"))->trigger();
    }
    // Fails unless exactly one row carries the exact name, so a duplicated entry is caught rather
    // than silently picked.
    static void select(ManageStylesDialog &dialog, const QString &name)
    {
        const QList<QListWidgetItem *> found = dialog.list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        dialog.list->setCurrentItem(found.first());
    }
    std::unique_ptr<MainWindow> window;
};

// Normal starts at 120 % multiple spacing. Switching to fixed offers 14 pt with a 200 pt ceiling,
// and switching back restores 120 with a 500 ceiling. At 20 twips per point, the accepted 14 pt is
// stored as 280. The multiple value stays in lineSpacing, the minimum is cleared, and the editor's
// block gets a fixed line height.
TEST_F(StyleDialogs, ExactlyFourteenPointsStoresTwoHundredEightyTwipsAndSwitchingModesResetsTheValue)
{
    install({ block("One") });
    manage([this](ManageStylesDialog &dialog) {
        select(dialog, QStringLiteral("Normal"));
        script<StyleDefinitionDialog>([](StyleDefinitionDialog &modify) {
            EXPECT_EQ(modify.windowTitle(), QStringLiteral("Modify Style — Normal"));
            EXPECT_EQ(modify.spacing_mode->currentText(), QStringLiteral("Multiple (%)"));
            EXPECT_DOUBLE_EQ(modify.spacing->value(), 120);
            modify.spacing_mode->setCurrentIndex(1);
            EXPECT_EQ(modify.spacing_label->text(), QStringLiteral("Line spacing (pt)"));
            EXPECT_DOUBLE_EQ(modify.spacing->value(), 14);
            EXPECT_DOUBLE_EQ(modify.spacing->maximum(), 200);
            modify.spacing_mode->setCurrentIndex(0);
            EXPECT_DOUBLE_EQ(modify.spacing->value(), 120);
            EXPECT_DOUBLE_EQ(modify.spacing->maximum(), 500);
            modify.spacing_mode->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
        dialog.modify->click();
    });
    const Json paragraph = registry()["normal"]["paragraph"];
    EXPECT_EQ(paragraph["lineSpacingExact"], 280);
    EXPECT_EQ(paragraph["lineSpacing"], 120);
    EXPECT_TRUE(paragraph["lineSpacingMinimum"].is_null());
    EXPECT_EQ(editor().document->begin().blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);

    // Reopened, the dialog starts on the fixed mode with the stored height.
    manage([this](ManageStylesDialog &dialog) {
        select(dialog, QStringLiteral("Normal"));
        script<StyleDefinitionDialog>([](StyleDefinitionDialog &modify) {
            EXPECT_EQ(modify.spacing_mode->currentIndex(), 1);
            EXPECT_DOUBLE_EQ(modify.spacing->value(), 14);
            return int(QDialog::Rejected);
        });
        dialog.modify->click();
    });
}

// The first accept with an unreadable colour shows a warning and runs the dialog again, and the
// second handler sees it still holding "reddish" and 15.5. The padded " #F00 " and the name
// "Yellow" are then stored in the lower-case #rrggbb form of Qt colour names.
TEST_F(StyleDialogs, InvalidColourWarnsAndReopensWithTheEnteredValuesThenStoresQtsSpelling)
{
    install({ block("One") });
    manage([this](ManageStylesDialog &dialog) {
        select(dialog, QStringLiteral("Heading 1"));
        script<StyleDefinitionDialog>([](StyleDefinitionDialog &modify) {
            modify.color->setText(QStringLiteral("reddish"));
            modify.size->setValue(15.5);
            return int(QDialog::Accepted);
        });
        script<StyleDefinitionDialog>([](StyleDefinitionDialog &modify) {
            EXPECT_EQ(modify.color->text(), QStringLiteral("reddish"));
            EXPECT_DOUBLE_EQ(modify.size->value(), 15.5);
            modify.color->setText(QStringLiteral(" #F00 "));
            modify.highlight->setText(QStringLiteral("Yellow"));
            return int(QDialog::Accepted);
        });
        dialog.modify->click();
    });
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Style formatting")));
    EXPECT_TRUE(prompter.texts.contains(QStringLiteral("Enter a font and valid colors, or leave colors empty.")));
    const Json heading = registry()["heading1"];
    EXPECT_EQ(heading["color"], "#ff0000");
    EXPECT_EQ(heading["highlight"], "#ffff00");
    EXPECT_EQ(heading["size"], 15.5);
}

// A 6 pt space before is 120 twips, and it must reach all three Normal paragraphs. The second
// paragraph keeps its 720-twip left indent and its italic run, and a single Undo takes the first
// paragraph back to 0.
TEST_F(StyleDialogs, NormalSpaceBeforeReachesEveryNormalParagraphAndKeepsDirectFormatting)
{
    install({ block("Plain"), block("Indented", { { "left", 720 } }, { { "italic", true } }), block("Third") });
    manage([this](ManageStylesDialog &dialog) {
        select(dialog, QStringLiteral("Normal"));
        script<StyleDefinitionDialog>([](StyleDefinitionDialog &modify) {
            modify.before->setValue(6);
            return int(QDialog::Accepted);
        });
        dialog.modify->click();
    });
    EXPECT_EQ(registry()["normal"]["paragraph"]["before"], 120);
    const Project captured = window->session->snapshot();
    ASSERT_EQ(captured.blocks.size(), 3u);
    for (const Json &stored : captured.blocks)
        EXPECT_EQ(stored["paragraph"]["before"], 120) << stored.dump();
    EXPECT_EQ(captured.blocks[1]["paragraph"]["left"], 720);
    EXPECT_EQ(captured.blocks[1]["runs"][0]["italic"], true);
    window->command(QStringLiteral("Undo"))->trigger(); // one step
    EXPECT_EQ(window->session->snapshot().blocks[0]["paragraph"]["before"], 0);
}

// A style saved to the personal library is not in the next document's registry until it is applied
// from the offered list. After that, saving a bold change to the library leaves the document's
// copy unchanged.
TEST_F(StyleDialogs, PersonalStyleTravelsToAnotherDocumentAsAnIndependentCopy)
{
    install({ block("Quoted line") });
    name(QStringLiteral("Epigraph"), true);
    window->command(QStringLiteral("Create Style from Selection…"))->trigger();
    const Json saved = library_of().read();
    ASSERT_EQ(saved.size(), 1u);
    const std::string id = saved.begin().key();
    EXPECT_EQ(saved[id]["displayName"], "Epigraph");

    install({ block("Elsewhere") }); // another document, same window
    EXPECT_FALSE(registry().contains(id));
    const auto offered = editor().menu_hooks.personal_styles();
    ASSERT_TRUE(offered);
    ASSERT_EQ(offered->size(), 1u);
    window->command_toolbar->apply_style_id(id);
    EXPECT_EQ(registry()[id]["displayName"], "Epigraph");

    Json changed = saved[id];
    changed["bold"] = true;
    library_of().save(changed);
    EXPECT_NE(registry()[id]["bold"], true);
}

// The document holds the five built-in styles plus Aside. Built-in Normal can be modified and
// duplicated but not renamed, removed or saved to the library, while a document style allows all
// of these.
TEST_F(StyleDialogs, ManageButtonsFollowTheSelectionAndScope)
{
    install({ block("One") });
    name(QStringLiteral("Aside"), false);
    window->command(QStringLiteral("Create Style from Selection…"))->trigger();
    manage([this](ManageStylesDialog &dialog) {
        EXPECT_EQ(dialog.list->count(), 6);
        select(dialog, QStringLiteral("Normal"));
        EXPECT_TRUE(dialog.modify->isEnabled());
        EXPECT_TRUE(dialog.duplicate->isEnabled());
        EXPECT_FALSE(dialog.rename->isEnabled());
        EXPECT_FALSE(dialog.remove->isEnabled());
        EXPECT_FALSE(dialog.save_to_library->isEnabled());
        select(dialog, QStringLiteral("Aside"));
        EXPECT_TRUE(dialog.rename->isEnabled());
        EXPECT_TRUE(dialog.remove->isEnabled());
        EXPECT_TRUE(dialog.save_to_library->isEnabled());
        dialog.save_to_library->click();
        // Index 1 switches the list to the library, where only the saved copy shows and saving
        // again is disabled.
        dialog.scope->setCurrentIndex(1);
        ASSERT_EQ(dialog.list->count(), 1);
        EXPECT_EQ(dialog.list->currentItem()->text(), QStringLiteral("Aside"));
        EXPECT_FALSE(dialog.save_to_library->isEnabled());

        name(QStringLiteral("Side Note"), false); // rename in the library
        dialog.rename->click();
        EXPECT_EQ(dialog.list->currentItem()->text(), QStringLiteral("Side Note"));
        // The library refuses a name that differs from a taken one only by case.
        name(QStringLiteral("side note"), false); // duplicate under a taken name
        dialog.duplicate->click();
        EXPECT_EQ(prompter.titles.last(), QStringLiteral("Styles"));
        EXPECT_EQ(prompter.texts.last(), QString::fromLatin1(LIBRARY_NAME_TAKEN));
        prompter.answers.push_back(QMessageBox::Yes);
        dialog.remove->click();
        EXPECT_EQ(prompter.texts.last(),
            QStringLiteral("Remove this personal style? Existing document copies will stay available."));
        EXPECT_EQ(dialog.list->count(), 0);
        EXPECT_FALSE(dialog.modify->isEnabled());
    });
    // Removing from the library empties the file but leaves the document's Aside, so the registry
    // still holds six.
    EXPECT_EQ(library_of().read(), Json::object());
    EXPECT_TRUE(registry().size() == 6u); // the document's copy stays

    // Removing a document style asks under a different title and drops the registry back to the
    // five built-ins.
    manage([this](ManageStylesDialog &dialog) {
        select(dialog, QStringLiteral("Aside"));
        prompter.answers.push_back(QMessageBox::Yes);
        dialog.remove->click();
        EXPECT_EQ(prompter.titles.last(), QStringLiteral("Delete Style"));
        EXPECT_EQ(dialog.list->count(), 5);
    });
    EXPECT_EQ(registry().size(), 5u);
}

// A styles file with a version the library does not accept is reported once the library scope is
// shown. It lists as empty, is never rewritten, and makes personal_styles return no value rather
// than an empty list.
TEST_F(StyleDialogs, DamagedLibraryIsReportedAndLeftAlone)
{
    QDir().mkpath(location());
    QFile damaged(location() + QStringLiteral("/styles.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"version\": 9}");
    damaged.close();
    install({ block("One") });
    manage([this](ManageStylesDialog &dialog) {
        dialog.scope->setCurrentIndex(1);
        EXPECT_EQ(prompter.titles.last(), QStringLiteral("My Ombrine Styles"));
        EXPECT_EQ(prompter.texts.last(), QString::fromLatin1(LIBRARY_UNREADABLE));
        EXPECT_EQ(dialog.list->count(), 0);
    });
    // Creating a personal style against the damaged library fails with a Create style message, and
    // the file bytes stay as written.
    name(QStringLiteral("Kept Local"), true);
    window->command(QStringLiteral("Create Style from Selection…"))->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Create style"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("{\"version\": 9}"));
    EXPECT_FALSE(editor().menu_hooks.personal_styles().has_value());
}

// Save stays disabled while the name is empty or only spaces, and rejecting creates nothing, so
// the registry keeps its five built-ins. An open Manage Styles dialog is rejected as soon as the
// session signals that the document is being replaced.
TEST_F(StyleDialogs, NameDialogNeedsANameAndClosesWhenTheDocumentIsReplaced)
{
    install({ block("One") });
    script<QDialog>([](QDialog &dialog) {
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("popupInput"));
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("popupPrimary"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Style from Selection"));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_TRUE(save->isDefault());
        field->setText(QStringLiteral("   "));
        EXPECT_FALSE(save->isEnabled());
        field->setText(QStringLiteral("Fine"));
        EXPECT_TRUE(save->isEnabled());
        return int(QDialog::Rejected);
    });
    window->command(QStringLiteral("Create Style from Selection…"))->trigger();
    EXPECT_EQ(registry().size(), 5u);

    manage([this](ManageStylesDialog &dialog) {
        emit window->session->replacing();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
}

// With the pane read-only, both style commands return without the prompter recording any title.
TEST_F(StyleDialogs, ReadOnlyPaneOpensNoStyleDialog)
{
    install({ block("One") });
    editor().read_only = true;
    window->command(QStringLiteral("Create Style from Selection…"))->trigger();
    window->command(QStringLiteral("Manage Styles…"))->trigger();
    EXPECT_TRUE(prompter.titles.isEmpty());
}

} // namespace

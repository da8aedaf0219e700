/*
 * Window tests for the New Document gallery, Save as Template and the welcome shown at start.
 * choose_in_gallery and fill_template_form queue handlers on the scripted prompter, so they must
 * be called before the command that opens the dialog. Each run appends the shown titles and texts
 * to the prompter for later checks. The tests check whether the project id changed, the dirty
 * flag, the saved path, and what exists in the templates and recovery folders.
 */
#include "app_fixture.h"

#include "app/recovery_dialog.h"
#include "model/package.h"
#include "model/recovery.h"
#include "templates/template_gallery.h"
#include "templates/user_templates.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>

#include "support/read_only_folder.h"

namespace ombrine::test {
namespace {

// Builds one paragraph block with a fresh id and a single run holding `text`.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

std::string project_id(MainWindow &window)
{
    return window.project().manifest["projectId"].get<std::string>();
}

// The gallery's window title, compared against the prompter's recorded titles.
const QString GALLERY = QStringLiteral("New Document — Ombrine");

class TemplateFlows : public WindowTest
{
protected:
    // The gallery picks `id` and creates; an empty id cancels it.
    void choose_in_gallery(const std::string &id, std::function<void()> before_accept = {})
    {
        prompter.dialogs.push_back([id, before_accept](QDialog &dialog) {
            auto &gallery = dynamic_cast<TemplateGallery &>(dialog);
            // Selection waits until personal templates have loaded, because a personal id could
            // not be found before then.
            wait_until([&] { return gallery.personal_templates_loaded(); });
            // An empty id, or one the gallery cannot select, rejects the gallery instead of
            // creating anything.
            if (id.empty() || !gallery.select(id))
                return int(QDialog::Rejected);
            // before_accept runs between selection and accept, so the template file can be removed
            // after the gallery has listed it.
            if (before_accept)
                before_accept();
            gallery.accept();
            return gallery.result();
        });
    }

    // Fills the "Save as Template" form; a null name cancels it.
    void fill_template_form(
        const QString *name, const QString &description = {}, bool keep = true, QString *prefilled = nullptr)
    {
        prompter.dialogs.push_back([=, this](QDialog &dialog) {
            const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
            // Records whether the name field, the first line edit, has focus when the form opens.
            name_had_focus = dialog.focusWidget() == fields.value(0);
            // Captures the name field's prefilled text before it is overwritten.
            if (prefilled)
                *prefilled = fields.value(0)->text();
            if (!name)
                return int(QDialog::Rejected);
            fields.value(0)->setText(*name);
            // The second line edit is the description. The form's only check box is set to `keep`.
            fields.value(1)->setText(description);
            dialog.findChild<QCheckBox *>()->setChecked(keep);
            return int(QDialog::Accepted);
        });
    }

    bool name_had_focus = false;

    std::vector<UserTemplate> saved_templates() const { return list_user_templates(location()); }
};

// One built-in starter, given by its gallery id and the paragraph text the caret must have
// selected once it opens.
struct StarterCase
{
    const char *name;
    std::string id;
    QString caret_paragraph;
};

class StarterContent : public TemplateFlows, public ::testing::WithParamInterface<StarterCase>
{
};

// A built-in starter opens as a new, unsaved, dirty document with no saved revision. Its
// placeholder paragraph is selected, and it is checkpointed like typed text.
TEST_P(StarterContent, OpensDirtyUnsavedWithTheCaretParagraphSelected)
{
    auto window = make_window();
    const std::string before = project_id(*window);
    choose_in_gallery(GetParam().id);
    window->command(QStringLiteral("New &Document"))->trigger();
    // The window starts clean, so the gallery is the only dialog, with no unsaved-writing
    // question.
    EXPECT_EQ(prompter.titles, QStringList { GALLERY }) << "a clean document needs no question";
    EXPECT_NE(project_id(*window), before);
    EXPECT_EQ(window->project().manifest["documentType"], "document");
    EXPECT_TRUE(window->session->dirty);
    EXPECT_FALSE(window->session->path);
    EXPECT_FALSE(window->session->saved_revision);
    EXPECT_EQ(window->editor()->cursor.selectedText(), GetParam().caret_paragraph);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("● ")));
    EXPECT_EQ(window->mode_label->text(), QStringLiteral("  DOCUMENT  "));
    EXPECT_TRUE(wait_until([&] { return checkpointed(*window); })) << "starter text is protected like typing";
}

INSTANTIATE_TEST_SUITE_P(Templates, StarterContent,
    ::testing::Values(StarterCase { "Recipe", "recipe", "Recipe Title" },
        StarterCase { "NovelManuscript", "novel-manuscript", "Author Name" },
        StarterCase { "Essay", "essay", "Student Name" }),
    [](const auto &info) { return std::string(info.param.name); });

// A cancelled gallery leaves the same project open. Choosing "blank" gives a new, clean, empty
// document.
TEST_F(TemplateFlows, BlankOpensCleanAndCancelledGalleryChangesNothing)
{
    auto window = make_window();
    choose_in_gallery("");
    const std::string before = project_id(*window);
    window->new_document(QStringLiteral("document"));
    EXPECT_EQ(project_id(*window), before);

    choose_in_gallery("blank");
    window->new_document(QStringLiteral("document"));
    EXPECT_NE(project_id(*window), before);
    EXPECT_FALSE(window->session->dirty);
    EXPECT_EQ(window->project().manifest["documentType"], "document");
    EXPECT_EQ(window->editor()->document->toPlainText(), QString());
}

// Answering Cancel to the unsaved-writing question, asked after the gallery, keeps the typed text,
// the id and the dirty flag.
TEST_F(TemplateFlows, CancelAtTheUnsavedQuestionKeepsTheDocument)
{
    auto window = make_window();
    type(*window, QStringLiteral("draft words"));
    const std::string before = project_id(*window);
    choose_in_gallery("recipe");
    prompter.answers.push_back(QMessageBox::Cancel);
    window->new_document(QStringLiteral("document"));
    EXPECT_EQ(prompter.titles, (QStringList { GALLERY, QStringLiteral("Unsaved writing") }));
    EXPECT_EQ(project_id(*window), before);
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("draft words"));
    EXPECT_TRUE(window->session->dirty);
}

// The template file is deleted after the gallery listed it. Creating then fails with "Unable to
// create document", and the open dirty document stays as it was.
TEST_F(TemplateFlows, ATemplateDeletedAfterListingLeavesTheDocument)
{
    const UserTemplate saved = save_user_template(location(), new_project("document"), QStringLiteral("Soon gone"));
    auto window = make_window();
    type(*window, QStringLiteral("keep this"));
    choose_in_gallery(saved.id, [path = saved.path] { QFile::remove(path); });
    window->new_document(QStringLiteral("document"));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unable to create document"));
    EXPECT_TRUE(prompter.texts.last().startsWith(QStringLiteral("Could not open")))
        << prompter.texts.last().toStdString();
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("keep this"));
    EXPECT_TRUE(window->session->dirty);
}

// The template is made from the editor's current unsaved state, "Draft: " included. A document
// made from it gets a new id and an "Untitled" title, and starts dirty.
TEST_F(TemplateFlows, ADocumentSavedAsTemplateCreatesFreshDocuments)
{
    auto window = make_window();
    Project report = new_project("document");
    report.manifest["title"] = "Quarterly Report";
    report.blocks.push_back(paragraph("Figures for the quarter."));
    ASSERT_TRUE(window->install_project(report, std::nullopt, false));
    type(*window, QStringLiteral("Draft: "));
    const std::string working = project_id(*window);

    QString prefilled;
    const QString name = QStringLiteral("  Quarterly   report ");
    // The untidy name tests trimming and space collapsing: "  Quarterly   report " appears as
    // "Quarterly report" in the confirmation.
    fill_template_form(&name, QStringLiteral("Every quarter"), true, &prefilled);
    window->command(QStringLiteral("Save as &Template…"))->trigger();
    EXPECT_EQ(prefilled, QStringLiteral("Quarterly Report"));
    EXPECT_TRUE(name_had_focus) << "typing goes to the name, not to the OK button";
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Template saved"));
    EXPECT_EQ(
        prompter.texts.last(), QStringLiteral("Quarterly report is now available under New Document → My Templates."));
    EXPECT_EQ(project_id(*window), working) << "the working document never changes";
    EXPECT_TRUE(window->session->dirty);
    EXPECT_FALSE(window->session->path);

    const std::vector<UserTemplate> saved = saved_templates();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].description, "Every quarter");
    // Discard answers the unsaved-writing question, since the working document is still dirty.
    prompter.answers.push_back(QMessageBox::Discard);
    choose_in_gallery(saved[0].id);
    window->new_document(QStringLiteral("document"));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("Draft: Figures for the quarter."));
    EXPECT_NE(project_id(*window), working);
    EXPECT_EQ(window->project().manifest["title"], "Untitled");
    EXPECT_TRUE(window->session->dirty);
}

// Three ways of saving nothing: the starting window is a book, which gets an explanation instead
// of the form; a name of only spaces is refused; a cancelled form writes nothing. Afterwards, not
// even the templates folder may exist.
TEST_F(TemplateFlows, SaveAsTemplateWritesNothingForABookABlankNameOrACancel)
{
    auto window = make_window();
    window->command(QStringLiteral("Save as &Template…"))->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Save as Template"));
    EXPECT_EQ(prompter.texts.last(),
        QStringLiteral("Personal templates are currently available for documents. Book templates can be added when "
                       "the New Book gallery is introduced."));

    ASSERT_TRUE(window->install_project(new_project("document"), std::nullopt, false));
    QString prefilled = QStringLiteral("not asked");
    const QString blank = QStringLiteral("   ");
    fill_template_form(&blank, {}, true, &prefilled);
    window->save_as_template();
    // A document titled "Untitled" gets an empty name field rather than its title.
    EXPECT_EQ(prefilled, QString()) << "\"Untitled\" is not offered as a name";
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("Enter a name for the template."));
    fill_template_form(nullptr);
    window->save_as_template();
    EXPECT_TRUE(saved_templates().empty());
    EXPECT_FALSE(QFileInfo::exists(templates_directory(location())));
}

// With the templates folder read-only, saving must fail with "Template not saved", leave the
// folder empty, and keep the document dirty and unchanged.
TEST_F(TemplateFlows, AFailedTemplateWriteChangesNothing)
{
    auto window = make_window();
    ASSERT_TRUE(window->install_project(new_project("document"), std::nullopt, false));
    type(*window, QStringLiteral("unsaved"));
    const QString folder = templates_directory(location());
    QDir().mkpath(folder);
    {
        ReadOnlyFolder read_only(folder);
        if (!read_only.active())
            GTEST_SKIP() << "cannot make a folder read-only here";
        const QString name = QStringLiteral("Mine");
        fill_template_form(&name);
        window->save_as_template();
    }
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Template not saved"));
    EXPECT_TRUE(prompter.texts.last().startsWith(QStringLiteral("Ombrine could not save this template.\n\n")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(window->session->dirty);
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("unsaved"));
}

// None writes no recovery copy. Later and Recover write one and press the recovery dialog's
// matching button.
enum class Recovery { None, Later, Recover };

struct WelcomeCase
{
    const char *name;
    Recovery recovery;
    bool with_arguments;
    // The dialog titles the welcome must show, in order.
    QStringList dialogs;
};

class Welcome : public TemplateFlows, public ::testing::WithParamInterface<WelcomeCase>
{
};

// At start, recovery copies are offered before anything else. The gallery follows only when
// nothing was recovered and the program was started without arguments. Here the gallery is always
// cancelled, so the initial project must stay open and clean unless the lost words were recovered.
TEST_P(Welcome, OffersRecoveryFirstThenTheGalleryForAnUntouchedStart)
{
    const WelcomeCase &row = GetParam();
    Project lost = new_project("document");
    lost.blocks.push_back(paragraph("lost words"));
    if (row.recovery != Recovery::None) {
        // The copy is checkpointed with an empty path, as for a document that was never saved.
        RecoveryStore(recovery_dir()).checkpoint(lost, QString());
        prompter.dialogs.push_back([recover = row.recovery == Recovery::Recover](QDialog &dialog) {
            auto &offer = dynamic_cast<RecoveryDialog &>(dialog);
            (recover ? offer.recover_button() : offer.later_button())->click();
            return dialog.result();
        });
    }
    choose_in_gallery("");
    auto window = make_window();
    const std::string initial = project_id(*window);
    window->welcome(row.with_arguments);
    EXPECT_EQ(prompter.titles, row.dialogs);
    if (row.recovery == Recovery::Recover) {
        EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("lost words"));
    } else {
        EXPECT_EQ(project_id(*window), initial) << "cancelling the gallery keeps the untitled book";
        EXPECT_FALSE(window->session->dirty);
    }
}

INSTANTIATE_TEST_SUITE_P(Start, Welcome,
    ::testing::Values(WelcomeCase { "NothingToRecover", Recovery::None, false, { GALLERY } },
        WelcomeCase { "RecoveryLater", Recovery::Later, false, { QStringLiteral("Recovery copies"), GALLERY } },
        WelcomeCase { "RecoveryRecovered", Recovery::Recover, false, { QStringLiteral("Recovery copies") } },
        WelcomeCase { "StartedWithADocument", Recovery::None, true, {} }),
    [](const auto &info) { return std::string(info.param.name); });

// Issue 23: the open document's own live slot was offered as a copy from an
// earlier session, and recovering it put an older state over the writer's text.
TEST_F(TemplateFlows, RecoveryCopiesLeaveOutTheDocumentsOpenNow)
{
    auto window = make_window();
    type(*window, QStringLiteral("typed here"));
    // The live document must have its own recovery slot before the menu is checked.
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    const std::string id = project_id(*window);
    type(*window, QStringLiteral(" and more"));
    // Stopping the idle timer keeps " and more" out of the slot, so recovering the slot would put
    // back older text.
    window->session->idle.stop();

    // With only the open document's slot present, the command shows no dialog at all.
    window->command(QStringLiteral("Recovery copies…"))->trigger();
    EXPECT_FALSE(prompter.titles.contains(QStringLiteral("Recovery copies"))) << "nothing from an earlier session";

    Project earlier = new_project("book");
    earlier.manifest["title"] = "Yesterday";
    earlier.blocks.push_back(paragraph("from yesterday"));
    RecoveryStore(recovery_dir()).checkpoint(earlier, QString());
    QStringList rows;
    prompter.dialogs.push_back([&rows](QDialog &dialog) {
        auto &offer = dynamic_cast<RecoveryDialog &>(dialog);
        for (int i = 0; i < offer.list()->count(); ++i)
            rows << offer.list()->item(i)->text();
        // Later closes the dialog without changing the editor, so its text can be compared
        // afterwards.
        return int(RecoveryDialog::Later);
    });
    window->command(QStringLiteral("Recovery copies…"))->trigger();
    ASSERT_EQ(rows.size(), 1);
    // Only the earlier project is listed, and each row's text starts with the project's title on
    // its own line.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Yesterday\n")));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("typed here and more"));
    EXPECT_TRUE(RecoveryStore(recovery_dir()).unresolved(id).has_value()) << "the live slot stays protected";
}

} // namespace
} // namespace ombrine::test

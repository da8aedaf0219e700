/*
 * Exercises the publishing wizard screen by screen. Each test queues callbacks on the fake
 * prompter through `on` or `on_start`, in the order the dialogs should appear. Each callback fills
 * widgets and presses buttons, then the test runs the wizard from a named step and checks the
 * saved sections, draft files and prompter messages. The content and quality check sections store
 * a fingerprint of the editor document, so rewriting the text through `write` makes those checks
 * stale. Parametrized suites cover quality warnings, cover validation, and the order in which
 * required answers are asked for.
 */
#include "../app_fixture.h"
#include "fake_account_service.h"
#include "support/picture_bytes.h"

#include "app/publish_check_screens.h"
#include "app/publish_draft.h"
#include "app/publish_edition_screens.h"
#include "app/publish_final_check.h"
#include "app/publish_form_screens.h"
#include "app/publish_wizard.h"
#include "common/atomic_file.h"
#include "common/hashing.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/publication_package.h"
#include "publishing/read_edition_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

#include <atomic>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Saves what a screen looks like when OMBRINE_WIZARD_SHOTS names a folder.
void shoot(QWidget &screen, const QString &name)
{
    // The variable is read on every call, so screenshots are taken only when a folder is named. An
    // empty value returns before the screen is shown, so it never appears on screen.
    const QString folder = qEnvironmentVariable("OMBRINE_WIZARD_SHOTS");
    if (folder.isEmpty())
        return;
    // Showing the screen and processing events lets it lay out and paint before `grab`, so the
    // saved image is not blank.
    screen.show();
    QCoreApplication::processEvents();
    // The file is named after the screen, e.g. "rights" becomes rights.png in the named folder.
    screen.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Selects by item data rather than visible text. When `value` is absent, `findData` gives -1 and
// the assertion returns from this helper only, so the calling test keeps running with the old
// selection.
void choose(QComboBox &box, const char *value)
{
    const int index = box.findData(QString::fromUtf8(value));
    ASSERT_GE(index, 0) << value;
    box.setCurrentIndex(index);
}

// The first-line indent the preview gives the paragraph that starts with `text`.
qreal indent_of(const QTextBrowser &preview, const QString &text)
{
    // Walks paragraphs from the start of the preview document, and the first one whose text begins
    // with `text` wins. The prefix must therefore not also start an earlier paragraph.
    for (QTextBlock block = preview.document()->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(text))
            return block.blockFormat().textIndent();
    // The -1 returned after recording a failure makes the callers' comparisons against 0 fail as
    // well.
    ADD_FAILURE() << "no paragraph " << text.toStdString();
    return -1;
}

// Fixture shared by the wizard tests. Each test gets a new author window holding a two-chapter
// manuscript, and uses one verified account JSON handed to every wizard run.
class PublishWizardTest : public WindowTest
{
protected:
    std::unique_ptr<MainWindow> window;
    Json account = Json { { "accountId", "acct-1" }, { "email", "writer@example.com" }, { "emailVerified", true } };

    void SetUp() override
    {
        // Recreated for each test, so sections, session state and the manuscript never carry over
        // between tests.
        window = make_author_window(true);
        // This text is what the default fingerprint and the quality checks see, unless a test
        // rewrites it.
        write(QStringLiteral("Chapter 1\nThe lamps were lit along the harbour wall.\nChapter 2\nRain came."));
    }

    // Selecting the whole document before inserting replaces every block, so the fingerprint
    // afterwards reflects only `text`. An empty string leaves an empty document.
    void write(const QString &text)
    {
        QTextCursor cursor(window->editor()->document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }

    // Draft files are named by this id, and a loaded draft must carry the same id to be resumed.
    std::string project_id() const { return window->project().manifest["projectId"].get<std::string>(); }
    QString drafts() const { return publishing_drafts_folder(window->location); }
    // Computed from the live editor document on each call, so a value taken after `write` no
    // longer matches one stored before it.
    std::string fingerprint() const
    {
        return publishing::manuscript_fingerprint(*window->editor()->document).toStdString();
    }

    // Saves the window's current publish sections as a draft whose saved place is `step`, using a
    // throwaway wizard. Callers assert the result, because a failed save would make the later
    // resume checks meaningless.
    bool persist(const QString &step)
    {
        PublishWizard wizard { *window, account };
        return wizard.persist(step, window.get());
    }

    // The next screen shown is handed to `act`, which fills it and presses a
    // button; whatever it leaves open ends the wizard.
    template <class Screen> void on(std::function<void(Screen &)> act)
    {
        prompter.dialogs.push_back([act](QDialog &dialog) {
            auto *screen = dynamic_cast<Screen *>(&dialog);
            EXPECT_NE(screen, nullptr) << dialog.windowTitle().toStdString();
            if (screen)
                act(*screen);
            return dialog.result();
        });
    }
    // The start dialog is matched by its window title rather than by type, and `act` gets the
    // plain `QDialog` to find buttons by object name.
    void on_start(std::function<void(QDialog &)> act)
    {
        prompter.dialogs.push_back([act](QDialog &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Publish with Ombrine"));
            act(dialog);
            return dialog.result();
        });
    }
    // `findChildren` searches recursively, so labels inside group boxes and layouts are included,
    // in the order Qt reports them.
    static QStringList labels(QWidget &widget)
    {
        QStringList texts;
        for (const QLabel *label : widget.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Every section complete and checked against the manuscript as it is now.
    void complete_sections()
    {
        // The project id is set to match the fixture project, so the sections count as belonging
        // to this manuscript.
        PublishSections &sections = window->publish_sections;
        window->publish_project = project_id();
        // The cover bytes and the `sha256` stored in the cover section come from the same picture,
        // so a resumed draft finds the cover unchanged.
        sections.cover_bytes = picture_bytes("PNG", Qt::darkBlue, 160, 240);
        // Both check sections store the current fingerprint and the quality check has no errors,
        // so the final check sees every check as up to date until the text is edited.
        sections.sections = {
            { "authorProfile", { { "name", "Ada Writer" } } },
            { "workDetails",
                { { "title", "The Harbour Lamps" }, { "blurb", "Lamps at dusk." }, { "genre", "Drama" },
                    { "subgenre", "Family Drama" }, { "ageRange", "young_adult" } } },
            { "contentDeclaration",
                { { "authorConfirmed", true },
                    { "contentCheck", { { "ran", true }, { "manuscriptFingerprint", fingerprint() } } } } },
            { "qualityCheck",
                { { "ran", true }, { "errors", Json::array() }, { "authorReviewed", true },
                    { "stats", { { "words", 1234 } } }, { "manuscriptFingerprint", fingerprint() } } },
            { "cover",
                { { "filename", "cover.png" }, { "rightsConfirmed", true }, { "safetyConfirmed", true },
                    { "aiDeclaration", "none" }, { "sha256", sha256_hex(sections.cover_bytes).toStdString() } } },
            { "pricing", { { "saleType", "free" }, { "availability", "immediate" } } },
            { "rights",
                { { "authority", "owner" }, { "territory", "worldwide" }, { "authorityConfirmed", true },
                    { "licenseConfirmed", true }, { "accuracyConfirmed", true } } },
            { "readEdition", publishing::theme_settings("Classic") },
        };
    }
};

TEST_F(PublishWizardTest, SaveAndExitAtRightsResumesThereWithTheSavedValues)
{
    // Only the license box is ticked and only the second territory is chosen. Resuming must bring
    // back exactly these values, not defaults or every box.
    on<RightsScreen>([](RightsScreen &screen) {
        choose(*screen.authority, "authorized");
        choose(*screen.territory, "selected");
        screen.territories[1]->setChecked(true); // Canada
        choose(*screen.prior_publication, "self_published");
        screen.license_confirmed->setChecked(true);
        shoot(screen, QStringLiteral("rights"));
        // Saving and exiting writes the draft file with "rights" as the saved place, and closes
        // the wizard.
        screen.save_and_exit();
    });
    run_publish_wizard(*window, account, QStringLiteral("rights"));
    ASSERT_TRUE(QFile::exists(publish_draft_files(drafts(), project_id()).draft));

    // Clearing the in-memory sections forces the resumed values to come from the draft file on
    // disk.
    window->publish_sections = PublishSections {}; // as after a restart
    on_start([&](QDialog &start) {
        shoot(start, QStringLiteral("start"));
        EXPECT_TRUE(labels(start).contains(QStringLiteral("This manuscript has an unfinished Ombrine Read publication "
                                                          "draft. Your saved place is: Rights.")));
        EXPECT_TRUE(labels(start).contains(QStringLiteral("You're signed in as writer@example.com.")));
        // A resumable draft offers both choices; the test then resumes.
        ASSERT_NE(start.findChild<QPushButton *>(QStringLiteral("Start Over")), nullptr);
        start.findChild<QPushButton *>(QStringLiteral("Resume"))->click();
    });
    bool reopened = false;
    on<RightsScreen>([&](RightsScreen &screen) {
        reopened = true;
        EXPECT_EQ(screen.authority->currentData().toString(), QStringLiteral("authorized"));
        EXPECT_EQ(screen.territory->currentData().toString(), QStringLiteral("selected"));
        EXPECT_FALSE(screen.territories_group->isHidden());
        EXPECT_TRUE(screen.territories[1]->isChecked());
        // The first territory was never ticked, so it must stay unticked after the reload.
        EXPECT_FALSE(screen.territories[0]->isChecked());
        EXPECT_EQ(screen.prior_publication->currentData().toString(), QStringLiteral("self_published"));
        EXPECT_TRUE(screen.license_confirmed->isChecked());
        // Never ticked before saving, so it must come back unticked rather than defaulting to
        // confirmed.
        EXPECT_FALSE(screen.authority_confirmed->isChecked());
    });
    show_publish_start(*window, account);
    EXPECT_TRUE(reopened);
}

TEST_F(PublishWizardTest, ADraftOfAnotherProjectIsIgnored)
{
    // The drafts folder may not exist yet; it must exist before the foreign draft can be written
    // into it.
    QDir().mkpath(drafts());
    const Json foreign = { { "version", 1 }, { "currentStep", "rights" }, { "projectId", "another-book" },
        { "authorProfile", { { "name", "Someone Else" } } } };
    // The draft sits at this project's draft path but names another project inside. The start
    // screen must treat it as absent rather than resume it.
    write_file_atomically(publish_draft_files(drafts(), project_id()).draft, encoded(foreign));
    on_start([](QDialog &start) {
        EXPECT_EQ(start.findChild<QPushButton *>(QStringLiteral("Resume")), nullptr);
        EXPECT_TRUE(labels(start).contains(QStringLiteral("Publish your work directly to Ombrine Read.")));
        start.findChild<QPushButton *>(QStringLiteral("Get Started"))->click();
    });
    on<AuthorProfileScreen>([](AuthorProfileScreen &screen) {
        EXPECT_TRUE(screen.name->text().isEmpty());
        // The first screen of a fresh start has no Back button.
        EXPECT_EQ(screen.back, nullptr);
    });
    show_publish_start(*window, account);
    // The foreign draft's author profile must not leak into the window's sections.
    EXPECT_TRUE(window->publish_sections.sections.empty());
}

TEST_F(PublishWizardTest, AnEditAfterTheContentCheckMakesTheDeclarationStale)
{
    on<ContentDeclarationScreen>([](ContentDeclarationScreen &screen) {
        EXPECT_EQ(screen.result_text->text(), QStringLiteral("Content check has not been run yet."));
        // Running the check records the current fingerprint in the section. Together with ticking
        // the confirmation, this is what lets Continue succeed.
        screen.run_check();
        EXPECT_TRUE(screen.result_text->text().startsWith(QStringLiteral("No indicators from Ombrine's")));
        screen.confirmed->setChecked(true);
        screen.go_on();
    });
    run_publish_wizard(*window, account, QStringLiteral("content_declaration"));
    const Json saved = window->publish_sections.sections["contentDeclaration"];
    EXPECT_TRUE(saved["authorConfirmed"].get<bool>());
    EXPECT_EQ(saved["contentCheck"]["manuscriptFingerprint"], fingerprint());

    // Only the second line changes, yet the fingerprint no longer matches the one the check
    // stored.
    write(QStringLiteral("Chapter 1\nA different first line.\nChapter 2\nRain came."));
    bool refused = false;
    on<ContentDeclarationScreen>([&](ContentDeclarationScreen &screen) {
        EXPECT_EQ(screen.result_text->text(),
            QStringLiteral("The manuscript has changed. Run Content Check again to review current passages."));
        EXPECT_FALSE(screen.confirmed->isChecked());
        EXPECT_TRUE(screen.view->isHidden());
        // Ticking the confirmation again is not enough, because Continue checks the fingerprint as
        // well as the box.
        screen.confirmed->setChecked(true);
        screen.go_on();
        refused = screen.result() != QDialog::Accepted;
    });
    run_publish_wizard(*window, account, QStringLiteral("content_declaration"));
    EXPECT_TRUE(refused);
    EXPECT_EQ(
        prompter.texts.last(), QStringLiteral("Run the Content Check on the current manuscript before continuing."));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Content Declaration & Check"));
}

TEST_F(PublishWizardTest, FindingsAreReviewedInTheManuscriptAndTheDeclarationComesBack)
{
    // Violent wording makes the check report findings, which unhides the findings view.
    write(QStringLiteral("He drew the knife and stabbed the guard, and blood ran over the stones."));
    on<ContentDeclarationScreen>([](ContentDeclarationScreen &screen) {
        screen.run_check();
        ASSERT_FALSE(screen.view->isHidden()) << screen.result_text->text().toStdString();
        EXPECT_TRUE(screen.result_text->text().contains(QStringLiteral("• Violence: ")));
        EXPECT_TRUE(screen.result_text->text().contains(QStringLiteral(" — currently declared None")));
        screen.notes->setPlainText(QStringLiteral("A duel in chapter one."));
        shoot(screen, QStringLiteral("content_declaration"));
        // Leaves the wizard for the manuscript. The session keeps a review state and the typed
        // notes, so the declaration screen can be rebuilt later.
        screen.view_in_manuscript();
    });
    run_publish_wizard(*window, account, QStringLiteral("content_declaration"));
    ASSERT_TRUE(window->session->publishing_review.has_value());
    EXPECT_FALSE(window->session->publishing_notes.empty());

    on<ContentDeclarationScreen>([](ContentDeclarationScreen &screen) {
        EXPECT_EQ(screen.notes->toPlainText(), QStringLiteral("A duel in chapter one."));
        EXPECT_TRUE(screen.result_text->text().startsWith(QStringLiteral("Possible content to review:")));
    });
    // Returning reopens the declaration screen with the saved notes and findings, and clears the
    // review state.
    return_to_content_declaration(*window);
    EXPECT_FALSE(window->session->publishing_review.has_value());
    // An empty queue shows the reopened screen consumed the handler queued above.
    EXPECT_TRUE(prompter.dialogs.empty());
}

// One quality-check scenario: a test name, the manuscript text, and one warning that must appear
// in the warnings list.
struct QualityCase
{
    const char *name;
    QString text;
    QString warning; // a warning that must be listed
};

class PublishWizardQuality : public PublishWizardTest, public ::testing::WithParamInterface<QualityCase>
{
};

TEST_P(PublishWizardQuality, WarningsNeedTheReviewConfirmationButNoError)
{
    const QualityCase manuscript = GetParam();
    write(manuscript.text);
    // Warnings alone leave Continue enabled. The first press is refused until the review box is
    // ticked, and the second moves on to the cover step.
    on<QualityCheckScreen>([manuscript](QualityCheckScreen &screen) {
        EXPECT_TRUE(screen.warnings->text().contains(manuscript.warning)) << screen.warnings->text().toStdString();
        EXPECT_EQ(screen.errors->text(), QStringLiteral("No blocking technical errors were found."));
        EXPECT_TRUE(screen.primary->isEnabled());
        shoot(screen, QStringLiteral("quality_check"));
        screen.go_on();
        EXPECT_NE(screen.result(), QDialog::Accepted);
        screen.reviewed->setChecked(true);
        screen.go_on();
        EXPECT_EQ(screen.next_step(), QStringLiteral("cover"));
    });
    run_publish_wizard(*window, account, QStringLiteral("quality_check"));
    // `value(0)` returns an empty string when nothing was prompted, so a missing prompt fails the
    // comparison instead of crashing.
    EXPECT_EQ(prompter.texts.value(0),
        QStringLiteral("Review the warnings and suggestions, then confirm that you want to continue."));
    const Json saved = window->publish_sections.sections["qualityCheck"];
    EXPECT_TRUE(saved["authorReviewed"].get<bool>());
    EXPECT_EQ(saved["manuscriptFingerprint"], fingerprint());
}

// Alternates "lamp" and "harbour" and ends with a period, e.g. words(3) is "lamp harbour lamp.". A
// count of 0 gives just ".".
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << (i % 2 ? QStringLiteral("harbour") : QStringLiteral("lamp"));
    return list.join(QLatin1Char(' ')) + QLatin1Char('.');
}

INSTANTIATE_TEST_SUITE_P(Manuscripts, PublishWizardQuality,
    ::testing::Values(QualityCase { "EightyWords", QStringLiteral("Chapter 1\n") + words(78),
                          QStringLiteral("This manuscript currently contains about 80 words.") },
        QualityCase { "ChaptersOutOfSequence",
            QStringLiteral("Chapter 1\n%1\nChapter 2\n%1\nChapter 4\n%1").arg(words(60)),
            QStringLiteral("Numbered chapter headings may be out of sequence: 1, 2, 4") }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PublishWizardTest, AnEmptyManuscriptBlocksTheQualityCheck)
{
    // An empty string leaves the editor document with no text at all.
    write(QString());
    on<QualityCheckScreen>([](QualityCheckScreen &screen) {
        EXPECT_EQ(screen.errors->text(), QStringLiteral("• The manuscript is empty."));
        // A blocking error disables the primary button. `go_on` is still called to check that it
        // refuses and explains why.
        EXPECT_FALSE(screen.primary->isEnabled());
        screen.go_on();
    });
    run_publish_wizard(*window, account, QStringLiteral("quality_check"));
    EXPECT_EQ(prompter.texts.value(0), QStringLiteral("Resolve the blocking error before continuing to publication."));
}

// Input bytes and file name for `check_cover`, with the expected validity and the exact message
// text.
struct CoverCase
{
    const char *name;
    QByteArray bytes;
    QString file;
    bool valid;
    QString text;
};

class PublishWizardCover : public ::testing::TestWithParam<CoverCase>
{
};

TEST_P(PublishWizardCover, ValidatesThePicture)
{
    // `check_cover` is called directly, without a window or wizard, so only its own rules are
    // tested.
    const CoverCheck check = check_cover(GetParam().bytes, GetParam().file);
    EXPECT_EQ(check.valid, GetParam().valid);
    EXPECT_EQ(check.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Covers, PublishWizardCover,
    ::testing::Values(CoverCase { "None", {}, {}, false, QStringLiteral("Choose a cover to run validation.") },
        CoverCase { "Undecodable", QByteArray("not a picture"), QStringLiteral("cover.png"), false,
            QStringLiteral("Error: Ombrine could not read this image.") },
        CoverCase { "WrongExtension", picture_bytes("PNG", Qt::red, 1600, 2400), QStringLiteral("cover.webp"), false,
            QStringLiteral("Error: Cover must be a JPEG or PNG image.") },
        CoverCase { "SquareAndSmall", picture_bytes("PNG", Qt::red, 2000, 2000), QStringLiteral("cover.png"), true,
            QStringLiteral("Warning: the cover is not portrait orientation.\nWarning: 2000 × 2000 px is below the "
                           "recommended 1600 × 2400 px.") },
        CoverCase { "Ready", picture_bytes("JPEG", Qt::red, 1600, 2400), QStringLiteral("Cover.JPG"), true,
            QStringLiteral("Ready: 1600 × 2400 px JPEG cover.") }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PublishWizardTest, ASquareCoverIsStoredWithItsChecksum)
{
    const QByteArray square = picture_bytes("PNG", Qt::red, 2000, 2000);
    on<CoverScreen>([&](CoverScreen &screen) {
        // Setting the cover runs validation at once, so the warning is visible before Continue is
        // pressed.
        screen.set_cover(square, QStringLiteral("square.png"));
        shoot(screen, QStringLiteral("cover"));
        EXPECT_TRUE(screen.validation->text().startsWith(QStringLiteral("Warning: the cover is not portrait")));
        // The first Continue is refused until the rights box is ticked. Both the AI declaration
        // and the safety confirmation are filled before the second press.
        screen.go_on();
        EXPECT_EQ(
            prompter.texts.last(), QStringLiteral("Confirm that you have the right to use and publish this cover."));
        screen.rights->setChecked(true);
        choose(*screen.ai_declaration, "none");
        screen.safety->setChecked(true);
        screen.go_on();
    });
    run_publish_wizard(*window, account, QStringLiteral("cover"));
    // The saved cover section records decoded facts (width, format) and a checksum of the exact
    // bytes, while the window keeps the raw bytes.
    const Json cover = window->publish_sections.sections["cover"];
    EXPECT_EQ(cover["width"], 2000);
    EXPECT_EQ(cover["format"], "PNG");
    EXPECT_EQ(cover["sha256"], sha256_hex(square).toStdString());
    EXPECT_EQ(window->publish_sections.cover_bytes, square);
}

TEST_F(PublishWizardTest, AResumedDraftWhoseCoverChangedAsksForTheCoverAgain)
{
    complete_sections();
    // The draft is saved at "pricing" with a cover whose checksum was recorded from the 160 × 240
    // picture.
    ASSERT_TRUE(persist(QStringLiteral("pricing")));
    // Replacing the draft's cover file with another picture makes its checksum differ from the
    // stored one.
    write_file_atomically(publish_draft_files(drafts(), project_id()).cover, picture_bytes("PNG", Qt::green, 20, 30));
    on_start([](QDialog &start) { start.findChild<QPushButton *>(QStringLiteral("Resume"))->click(); });
    on<CoverScreen>([](CoverScreen &screen) {
        EXPECT_EQ(screen.file_name->text(), QStringLiteral("No file selected"));
        EXPECT_EQ(screen.validation->text(), QStringLiteral("Choose a cover to run validation."));
    });
    // On resume the checksum mismatch clears the cover and opens the cover screen instead of the
    // saved place. The user is told why.
    show_publish_start(*window, account);
    EXPECT_TRUE(window->publish_sections.cover_bytes.isEmpty());
    EXPECT_TRUE(prompter.texts.contains(
        QStringLiteral("The saved cover file is missing or has changed since it was chosen. Choose the cover again.")));
}

TEST_F(PublishWizardTest, APaidPriceIsRoundedToCents)
{
    on<PricingScreen>([](PricingScreen &screen) {
        // The price field stays disabled until the sale type is paid. The first Continue, with no
        // sale type chosen, asks for one.
        EXPECT_FALSE(screen.price->isEnabled());
        screen.go_on();
        choose(*screen.sale_type, "paid");
        EXPECT_TRUE(screen.price->isEnabled());
        // This rounds to 0.00 cents, so it is refused as not greater than zero.
        screen.price->setText(QStringLiteral("$0.004"));
        screen.go_on();
        // The dollar sign and the thousands comma are stripped, and 1000.456 rounds to 1000.46.
        // The field is rewritten with the rounded value.
        screen.price->setText(QStringLiteral("$1,000.456"));
        screen.go_on();
        EXPECT_EQ(screen.price->text(), QStringLiteral("1000.46"));
    });
    run_publish_wizard(*window, account, QStringLiteral("pricing"));
    // Exactly two prompts: the accepted third press adds none.
    EXPECT_EQ(prompter.texts,
        (QStringList { QStringLiteral("Choose whether this title will be free or paid."),
            QStringLiteral("Enter a valid price greater than $0.00.") }));
    const Json pricing = window->publish_sections.sections["pricing"];
    EXPECT_DOUBLE_EQ(pricing["price"].get<double>(), 1000.46);
    EXPECT_EQ(pricing["saleType"], "paid");
    EXPECT_EQ(pricing["currency"], "USD");
}

// Each case fills the first `filled` requirements of a screen, in order, and
// expects the message of the next one.
struct OrderCase
{
    const char *name;
    const char *step;
    int filled;
    const char *message;
};

class PublishWizardOrder : public PublishWizardTest, public ::testing::WithParamInterface<OrderCase>
{
};

void fill_work(WorkDetailsScreen &screen, int filled)
{
    // The steps follow the order in which the screen checks its requirements, so filling the first
    // `filled` leaves the next one missing.
    const std::function<void()> steps[] = {
        [&] { screen.title->setText(QStringLiteral("The Harbour Lamps")); },
        [&] { screen.blurb->setPlainText(QStringLiteral("Lamps at dusk.")); },
        [&] { choose(*screen.genre, "Mystery"); },
        [&] { choose(*screen.age_range, "adult"); },
        [&] { choose(*screen.editing_status, "self_edited"); },
        [&] { choose(*screen.ai_declaration, "none"); },
        [&] { screen.confirmed->setChecked(true); },
    };
    for (int i = 0; i < filled; ++i)
        steps[i]();
}

void fill_rights(RightsScreen &screen, int filled)
{
    // Territory is set to "selected" before any step is run. The second step's checkbox is
    // therefore the territory answer the screen requires; picking a territory mode never counts as
    // a step.
    choose(*screen.territory, "selected");
    const std::function<void()> steps[] = {
        [&] { choose(*screen.authority, "owner"); },
        [&] { screen.territories.last()->setChecked(true); },
        [&] { choose(*screen.prior_publication, "unpublished"); },
        [&] { screen.authority_confirmed->setChecked(true); },
        [&] { screen.license_confirmed->setChecked(true); },
        [&] { screen.accuracy_confirmed->setChecked(true); },
    };
    for (int i = 0; i < filled; ++i)
        steps[i]();
}

TEST_P(PublishWizardOrder, ContinueNamesTheFirstMissingAnswer)
{
    const OrderCase &order = GetParam();
    // Sentinel kept when the screen refuses; it is replaced by the next step only on acceptance.
    QString next = QStringLiteral("(stayed)");
    if (QLatin1String(order.step) == QLatin1String("work_details"))
        on<WorkDetailsScreen>([&](WorkDetailsScreen &screen) {
            fill_work(screen, order.filled);
            shoot(screen, QStringLiteral("work_details"));
            screen.go_on();
            if (screen.result() == QDialog::Accepted)
                next = screen.next_step();
        });
    else
        on<RightsScreen>([&](RightsScreen &screen) {
            fill_rights(screen, order.filled);
            screen.go_on();
            if (screen.result() == QDialog::Accepted)
                next = screen.next_step();
        });
    run_publish_wizard(*window, account, QString::fromLatin1(order.step));
    // An empty message string signals the complete case, where no prompt may appear.
    if (*order.message) {
        EXPECT_EQ(prompter.texts, QStringList { QString::fromUtf8(order.message) });
        // The prompt's title names the screen that refused, so it shows which screen raised the
        // message.
        EXPECT_EQ(prompter.titles.last(),
            QLatin1String(order.step) == QLatin1String("rights") ? QStringLiteral("Rights")
                                                                 : QStringLiteral("Tell Us About Your Work"));
        EXPECT_EQ(next, QStringLiteral("(stayed)"));
    } else {
        EXPECT_TRUE(prompter.texts.isEmpty()) << prompter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_NE(next, QStringLiteral("(stayed)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PublishWizardOrder,
    ::testing::Values(OrderCase { "WorkTitle", "work_details", 0, "Enter the title of your work." },
        OrderCase { "WorkDescription", "work_details", 1, "Enter a description of your work." },
        OrderCase { "WorkGenre", "work_details", 2, "Choose a genre." },
        OrderCase { "WorkAgeRange", "work_details", 3, "Choose an age range." },
        OrderCase { "WorkEditingStatus", "work_details", 4, "Choose an editing status." },
        OrderCase { "WorkAiDeclaration", "work_details", 5, "Complete the AI writing declaration." },
        OrderCase {
            "WorkConfirmation", "work_details", 6, "Confirm that the information is accurate before continuing." },
        OrderCase { "WorkComplete", "work_details", 7, "" },
        OrderCase { "RightsAuthority", "rights", 0, "Choose your publishing authority." },
        OrderCase {
            "RightsTerritory", "rights", 1, "Select at least one territory where you have distribution rights." },
        OrderCase { "RightsPriorPublication", "rights", 2, "Choose the work's prior-publication status." },
        OrderCase { "RightsAuthorityConfirmed", "rights", 3,
            "Confirm that you have the authority needed to publish this work." },
        OrderCase { "RightsLicense", "rights", 4,
            "Confirm that you understand the distribution permission granted to Ombrine." },
        OrderCase { "RightsAccuracy", "rights", 5, "Confirm that the rights information is accurate." },
        OrderCase { "RightsComplete", "rights", 6, "" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PublishWizardTest, AThemeResetsEveryControlAndThePreviewShowsTheTextAsWritten)
{
    // The manuscript contains markup-like text. The preview must show those characters literally
    // instead of interpreting them.
    write(QStringLiteral("Chapter 1\n<img src=\"file:///etc/passwd\"> & <b>bold</b>\nThe end."));
    on<ReadEditionScreen>([](ReadEditionScreen &screen) {
        EXPECT_EQ(screen.theme->currentText(), QStringLiteral("Classic"));
        EXPECT_TRUE(
            screen.preview->toPlainText().contains(QStringLiteral("<img src=\"file:///etc/passwd\"> & <b>bold</b>")))
            << screen.preview->toPlainText().toStdString();
        // A font chosen by hand is overwritten when the theme changes. The later check expects the
        // theme's own font.
        choose(*screen.font, "Roboto");
        const QString first = QStringLiteral("<img src");
        // Under Classic, the first paragraph after a heading has no indent. Traditional gives it a
        // positive indent, and switching back to Classic removes it again.
        EXPECT_EQ(indent_of(*screen.preview, first), 0);
        choose(*screen.theme, "Traditional");
        EXPECT_GT(indent_of(*screen.preview, first), 0);
        EXPECT_EQ(screen.first_paragraph->currentText(), QStringLiteral("Indent like body text"));
        EXPECT_EQ(screen.font->currentText(), QStringLiteral("Libre Baskerville"));
        EXPECT_EQ(screen.ornament->currentData().toString(), QStringLiteral("* * *"));
        choose(*screen.theme, "Classic");
        EXPECT_EQ(screen.first_paragraph->currentText(), QStringLiteral("No indent after heading"));
        // Returning to Classic also resets the ornament that Traditional had set.
        EXPECT_EQ(screen.ornament->currentData().toString(), QStringLiteral("None"));
        EXPECT_EQ(indent_of(*screen.preview, first), 0);
        choose(*screen.ornament, "fleuron");
        shoot(screen, QStringLiteral("read_edition"));
        screen.go_on();
        EXPECT_EQ(screen.next_step(), QStringLiteral("preview"));
    });
    run_publish_wizard(*window, account, QStringLiteral("read_edition"));
    // Only the ornament changed after the last theme choice, so the saved settings are the Classic
    // defaults plus that one field.
    Json expected = publishing::theme_settings("Classic");
    expected["ornament"] = "fleuron";
    EXPECT_EQ(window->publish_sections.sections["readEdition"], expected);
}

TEST_F(PublishWizardTest, TheStoreListingShowsTheSectionsAsPlainText)
{
    complete_sections();
    // Markup in the title must reach the label as literal text, not formatting.
    window->publish_sections.sections["workDetails"]["title"] = "<b>Bold</b> Lamps";
    window->publish_sections.sections["pricing"]
        = { { "saleType", "paid" }, { "price", 4.5 }, { "availability", "unreleased" } };
    // A "none" rating is left out of the content information. "self_harm" is shown as "Self Harm"
    // and listed before "Violence".
    window->publish_sections.sections["contentDeclaration"]["ratings"]
        = { { "violence", "mild" }, { "self_harm", "strong" }, { "nudity", "none" } };
    on<PreviewScreen>([](PreviewScreen &screen) {
        // In Qt button text "&&" stands for a literal ampersand rather than a shortcut marker.
        EXPECT_EQ(screen.save_exit->text(), QStringLiteral("Save Draft && Close"));
        shoot(screen, QStringLiteral("preview"));
        EXPECT_TRUE(labels(screen).contains(QStringLiteral("<b>Bold</b> Lamps")));
        EXPECT_EQ(screen.listing->text(),
            QStringLiteral("by Ada Writer\nDrama · Family Drama · Young Adult\n$4.50\nNot yet released"));
        EXPECT_EQ(screen.content_information->text(), QStringLiteral("Self Harm: strong\nViolence: mild"));
    });
    run_publish_wizard(*window, account, QStringLiteral("preview"));
}

TEST_F(PublishWizardTest, AStaleCheckLocksPublishingAndOffersToRerunTheChecks)
{
    complete_sections();
    // Editing after `complete_sections` invalidates the fingerprints stored by both checks.
    write(QStringLiteral("Chapter 1\nChanged after the checks."));
    on<FinalCheckScreen>([](FinalCheckScreen &screen) {
        EXPECT_FALSE(screen.primary->isEnabled());
        EXPECT_FALSE(screen.rerun->isHidden());
        EXPECT_EQ(screen.integrity->text(),
            QStringLiteral("The manuscript is not ready for publication because the Content Check is missing or out "
                           "of date and the Quality Check is missing or out of date. Re-run the checks before "
                           "publishing."));
        EXPECT_TRUE(screen.groups.at(QStringLiteral("Manuscript"))
                        ->text()
                        .contains(QStringLiteral("Content Check: re-run required")));
        // Re-running the checks starts again at the content declaration screen.
        screen.rerun->click();
    });
    // The empty handler lets that screen open and close untouched; an empty queue afterwards shows
    // it was reached.
    on<ContentDeclarationScreen>([](ContentDeclarationScreen &) {});
    run_publish_wizard(*window, account, QStringLiteral("final_check"));
    EXPECT_TRUE(prompter.dialogs.empty());
}

TEST_F(PublishWizardTest, PublishingClearsTheDraftOnceTheServiceConfirms)
{
    FakeHttpsServer server;
    auto protector = std::make_shared<FakeProtector>();
    const QString vault = file(QStringLiteral("vault.dat"));
    // The vault is seeded with refresh token "R0". Each token exchange then returns a numbered
    // pair, R1/ID1, R2/ID2 and so on.
    AccountVault(vault, protector).save(std::string("R0"));
    script_signed_in_account(server, verified_account());
    std::atomic_int posts = 0;
    // The exchange counter is a shared pointer owned by the handler's init-capture, so it lives as
    // long as the handler.
    server.set_handler([&, exchanges = std::make_shared<std::atomic_int>(0)](
                           const FakeRequest &request) -> std::optional<FakeResponse> {
        if (request.path == QStringLiteral("/v1/token")) {
            const int n = ++*exchanges;
            return FakeResponse::json(
                Json { { "refresh_token", QStringLiteral("R%1").arg(n).toStdString() },
                    { "id_token", QStringLiteral("ID%1").arg(n).toStdString() } });
        }
        // Any other path gets no response from this handler.
        if (request.path != QStringLiteral("/v1/publications"))
            return std::nullopt;
        if (request.method == "GET")
            return FakeResponse::json(Json { { "publications", Json::array() } });
        ++posts;
        // The posted package is base64 in the JSON body. Validating it yields the manifest whose
        // id and version the fake response echoes back.
        const Json manifest = publishing::validate_package(
            QByteArray::fromBase64(QByteArray::fromStdString(request.json()["package"].get<std::string>())));
        return FakeResponse::json(Json { { "publication",
            { { "publicationId", manifest["publicationId"] }, { "version", manifest["version"] },
                { "visibility", "test" }, { "availability", "private" }, { "packageSha256", "abc" },
                { "publishedAt", "2026-12-15T18:00:00+00:00" } } } });
    });
    // The factory makes the wizard talk to the fake server through the seeded vault. It is reset
    // after the run so later tests do not reuse this server.
    set_publish_client_factory([&](const QString &) {
        return std::make_shared<OmbrineAccountClient>(
            account_config(server), std::make_shared<AccountVault>(vault, protector));
    });
    complete_sections();
    // Saving at "preview" leaves a draft file on disk, so the test can show that a confirmed
    // publish deletes it.
    ASSERT_TRUE(persist(QStringLiteral("preview")));
    on<FinalCheckScreen>([](FinalCheckScreen &screen) {
        EXPECT_TRUE(screen.primary->isEnabled());
        EXPECT_TRUE(screen.rerun->isHidden());
        EXPECT_TRUE(screen.locked->isHidden());
        EXPECT_EQ(screen.introduction->text(),
            QStringLiteral("Review the publication setup for “The Harbour Lamps” by Ada Writer. This is a private test "
                           "publication, accessible only to your account. Ombrine also verifies that the manuscript "
                           "has not changed since its checks."));
        shoot(screen, QStringLiteral("final_check"));
        screen.primary->click();
        EXPECT_TRUE(screen.published());
    });
    run_publish_wizard(*window, account, QStringLiteral("final_check"));
    set_publish_client_factory({});
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Published successfully")));
    // After the service confirms, the draft file is gone and the sections are emptied. A package
    // named after the publication id with the ".omr" extension is left in the drafts folder.
    EXPECT_FALSE(QFile::exists(publish_draft_files(drafts(), project_id()).draft));
    EXPECT_TRUE(window->publish_sections.sections.empty());
    EXPECT_TRUE(QFile::exists(QDir(drafts()).filePath(
        QString::fromStdString(publishing::publication_id(project_id())) + QStringLiteral(".omr"))));
}

TEST_F(PublishWizardTest, AFailedDraftSaveKeepsTheScreenOpen)
{
    // The parent folder must exist for the file below to be written at the drafts path.
    QDir().mkpath(location());
    // A plain file now occupies the path where the drafts folder belongs, so saving the draft
    // cannot create the folder and fails.
    write_file_atomically(drafts(), "a file where the folder belongs");
    on<AuthorProfileScreen>([](AuthorProfileScreen &screen) {
        screen.name->setText(QStringLiteral("Ada Writer"));
        screen.save_and_exit();
        // On a failed save the screen stays open instead of closing.
        EXPECT_NE(screen.result(), QDialog::Accepted);
    });
    run_publish_wizard(*window, account, QStringLiteral("author_profile"));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unable to save publishing progress"));
    EXPECT_TRUE(prompter.texts.last().startsWith(QStringLiteral("Ombrine could not save the publishing draft.\n\n")));
    // The entered name is kept in the window's sections even though writing it to disk failed.
    EXPECT_EQ(window->publish_sections.sections["authorProfile"]["name"], "Ada Writer");
}

} // namespace

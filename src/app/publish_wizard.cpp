/*
 * Drives the publish wizard as a loop of modal screens. show_publish_start loads any saved draft
 * for the project and offers resume, start over or a fresh start, then hands a step id to
 * run_publish_wizard. That loop builds one screen per step, runs it through the window's prompter
 * and opens whatever step the screen names next, stopping on cancel or an empty next step.
 * Gathered sections live in the window's publish_sections, keyed by publish_project, so they
 * survive between screens and between runs. A declaration that asks for a review leaves the
 * wizard, and it comes back through return_to_content_declaration.
 */
#include "app/publish_wizard.h"

#include "app/content_review.h"
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/prompter.h"
#include "app/publish_check_screens.h"
#include "app/publish_draft.h"
#include "app/publish_edition_screens.h"
#include "app/publish_final_check.h"
#include "app/publish_form_screens.h"
#include "app/publish_upload.h"
#include "app/publish_wizard_screen.h"

#include "common/errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace ombrine {
namespace {

// Maps a step id to its screen. Any id not matched here opens the author profile screen, so a bad
// saved step never leaves the wizard without a screen. That includes author_profile itself, an
// unknown id and an empty one.
std::unique_ptr<WizardScreen> make_screen(PublishWizard &wizard, const QString &step, QWidget *parent)
{
    if (step == QLatin1String("work_details"))
        return std::make_unique<WorkDetailsScreen>(wizard, parent);
    if (step == QLatin1String("content_declaration"))
        return std::make_unique<ContentDeclarationScreen>(wizard, parent);
    if (step == QLatin1String("quality_check"))
        return std::make_unique<QualityCheckScreen>(wizard, parent);
    if (step == QLatin1String("cover"))
        return std::make_unique<CoverScreen>(wizard, parent);
    if (step == QLatin1String("pricing"))
        return std::make_unique<PricingScreen>(wizard, parent);
    if (step == QLatin1String("rights"))
        return std::make_unique<RightsScreen>(wizard, parent);
    if (step == QLatin1String("read_edition"))
        return std::make_unique<ReadEditionScreen>(wizard, parent);
    if (step == QLatin1String("preview"))
        return std::make_unique<PreviewScreen>(wizard, parent);
    if (step == QLatin1String("final_check"))
        return std::make_unique<FinalCheckScreen>(wizard, parent);
    return std::make_unique<AuthorProfileScreen>(wizard, parent);
}

// The return button of the notes panel reopens the declaration once the
// writer has looked at the findings.
void connect_return(MainWindow &window)
{
    // Without a panel there is nothing to connect, and the review has no button that leads back.
    NotesPanel *panel = window.notes ? window.notes->panel() : nullptr;
    // The property marks a button that is already wired, so repeated reviews do not stack extra
    // clicked connections that would reopen the declaration several times per click.
    if (!panel || panel->return_button->property("publishWizard").toBool())
        return;
    panel->return_button->setProperty("publishWizard", true);
    // The window is the connection's context object, so the connection ends with the window that
    // the lambda refers to.
    QObject::connect(
        panel->return_button, &QPushButton::clicked, &window, [&window] { return_to_content_declaration(window); });
}

// Sections of another manuscript never leak into this one's wizard.
void adopt_project(MainWindow &window, const std::string &project_id)
{
    // For the same project this keeps what was gathered, including cover bytes that the stored
    // draft does not hold.
    if (window.publish_project == project_id)
        return;
    // A different project resets all sections and cover bytes before any part of the new draft is
    // applied.
    window.publish_sections = PublishSections {};
    window.publish_project = project_id;
}

} // namespace

void run_publish_wizard(MainWindow &window, const Json &account, const QString &first)
{
    // The wizard lives only for this loop. Screens hold a reference to it, and each screen is
    // destroyed at the end of its iteration, before the wizard.
    PublishWizard wizard { window, account };
    QString step = first;
    while (!step.isEmpty()) {
        // Each step gets a fresh screen parented to the window, and the unique_ptr deletes it when
        // the iteration ends.
        const std::unique_ptr<WizardScreen> screen = make_screen(wizard, step, &window);
        wizard.prompter().run(*screen);
        // Cancel or closing the dialog ends the wizard without saving. Continue, Back and Save &
        // Exit all accept, and they are told apart only by next_step.
        if (screen->result() != QDialog::Accepted)
            return;
        // A declaration screen that requests a review hands the current sections and the check's
        // locations to the content review, with an empty array when none are recorded. It then
        // leaves the loop, and the wizard resumes only through return_to_content_declaration.
        if (const auto *content = dynamic_cast<const ContentDeclarationScreen *>(screen.get());
            content && content->review_requested()) {
            content_review::enter_review(window, account, window.publish_sections.sections,
                value_or(content->content_check(), "locations", Json::array()));
            connect_return(window);
            return;
        }
        // An empty next step ends the loop. It comes from Save & Exit, or from Continue on
        // final_check.
        step = screen->next_step();
    }
}

void return_to_content_declaration(MainWindow &window)
{
    // Nothing happens unless a review was open and returned its saved state.
    const std::optional<Json> review = content_review::return_to_content(window);
    if (!review)
        return;
    // Only an object replaces the sections. A missing or non-object member keeps what the window
    // already holds.
    if (const Json *sections = member_or_null(*review, "sections"); sections && sections->is_object())
        window.publish_sections.sections = *sections;
    // Restarts at the declaration with the account stored by the review, or an empty object when
    // it has none.
    run_publish_wizard(window, value_or(*review, "account", Json::object()), QStringLiteral("content_declaration"));
}

void show_publish_start(MainWindow &window, const Json &account)
{
    PublishWizard wizard { window, account };
    // The id is empty when the manifest lacks a string projectId, and it is used as is.
    const std::string project_id = wizard.project_id();
    Json draft;
    // If loading fails, the error is reported and the start screen is never shown.
    try {
        publish_draft_files(wizard.drafts_folder(), project_id);
        draft = load_publish_draft(wizard.drafts_folder(), project_id);
    } catch (const std::exception &error) {
        wizard.prompter().warning(&window, QStringLiteral("Publish with Ombrine"), error_text(error));
        return;
    }
    // Runs only after the draft has loaded, so a failure leaves the previous project's sections in
    // place.
    adopt_project(window, project_id);
    // Only a non-empty object counts as something to resume; a null or empty draft gives the
    // first-time texts.
    const bool resumable = draft.is_object() && !draft.empty();
    bool cover_dropped = false;
    if (resumable) {
        // Copied before apply_publish_draft fills the window's sections from the draft.
        const Json saved_cover = value_or(draft, "cover", Json::object());
        apply_publish_draft(window.publish_sections, draft, wizard.drafts_folder(), project_id);
        // A saved cover that records a sha256 but has no bytes after applying counts as dropped. A
        // saved cover without a sha256 never does.
        cover_dropped = saved_cover.is_object() && saved_cover.contains("sha256")
            && window.publish_sections.cover_bytes.isEmpty();
    }
    // A missing or non-string currentStep leaves the step empty.
    const Json saved_step = value_or(draft, "currentStep", "");
    const QString step = saved_step.is_string() ? QString::fromStdString(saved_step.get<std::string>()) : QString();

    QDialog start(&window);
    start.setWindowTitle(QStringLiteral("Publish with Ombrine"));
    start.setModal(true);
    start.setMinimumWidth(520);
    apply_wizard_style(start);
    auto *layout = new QVBoxLayout(&start);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("Publish with Ombrine"));
    heading->setObjectName(QStringLiteral("wizardHeading"));
    layout->addWidget(heading);
    const QString signed_in = QStringLiteral("You're signed in as %1.").arg(wizard.email());
    // An unknown or empty saved step is named as the generic setup rather than shown as an empty
    // title.
    const QString place = step_title(step).isEmpty() ? QStringLiteral("Publishing setup") : step_title(step);
    const QStringList texts = resumable
        ? QStringList { signed_in,
              QStringLiteral("This manuscript has an unfinished Ombrine Read publication draft. Your saved place "
                             "is: %1.")
                  .arg(place),
              QStringLiteral("Resume where you left off, or start the publishing setup over.") }
        : QStringList { QStringLiteral("Publish your work directly to Ombrine Read."), signed_in,
              QStringLiteral("This build lets you prepare and preview an Ombrine Read publication draft. Save your "
                             "draft to return to it later.") };
    for (const QString &text : texts)
        layout->addWidget(wrapped_plain_label(text));
    layout->addSpacing(8);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &start, &QDialog::reject);
    // Set by whichever action button was clicked; it stays empty when the dialog closes through
    // Cancel.
    QString next;
    // Each button stores its target in next and accepts. The lambda holds start and next by
    // reference, which is sound because the dialog runs modally inside this function.
    const auto add = [&](const QString &label, const QString &target, bool primary) {
        auto *button = new QPushButton(label);
        button->setObjectName(label);
        if (primary) {
            mark_wizard_primary(*button);
            button->setDefault(true);
        }
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &start, [&start, &next, target] {
            next = target;
            start.accept();
        });
    };
    if (resumable) {
        add(QStringLiteral("Start Over"), QStringLiteral("start_over"), false);
        add(QStringLiteral("Resume"), QStringLiteral("resume"), true);
    } else {
        add(QStringLiteral("Get Started"), QStringLiteral("author_profile"), true);
    }
    layout->addLayout(row);

    // Rejecting, or accepting without a target, leaves the draft and the sections untouched.
    if (wizard.prompter().run(start) != QDialog::Accepted || next.isEmpty())
        return;
    // Starting over removes the saved draft, the session's content findings and the gathered
    // sections before the first screen opens.
    if (next == QLatin1String("start_over")) {
        clear_publish_draft(wizard.drafts_folder(), project_id);
        content_review::clear_findings(*window.session);
        window.publish_sections = PublishSections {};
        next = QStringLiteral("author_profile");
    } else if (next == QLatin1String("resume")) {
        // An unknown saved step resumes at the author profile.
        next = step_title(step).isEmpty() ? QStringLiteral("author_profile") : step;
        // The saved picture changed on disk: it is not the one the writer
        // confirmed, so the cover is chosen again before going further.
        const auto index = [](const QString &id) {
            // Gives the position in PUBLISH_STEPS; an unknown id gives the array's size, after
            // every real step.
            return std::find(std::begin(PUBLISH_STEPS), std::end(PUBLISH_STEPS), id.toStdString())
                - std::begin(PUBLISH_STEPS);
        };
        // Only steps after the cover are redirected. With a dropped cover, a draft saved at
        // pricing (index 5, the cover is 4) resumes at the cover, while one saved at quality_check
        // (index 3) resumes there.
        if (cover_dropped && index(next) > index(QStringLiteral("cover"))) {
            wizard.prompter().information(&window, QStringLiteral("Cover"),
                QStringLiteral("The saved cover file is missing or has changed since it was chosen. Choose the cover "
                               "again."));
            next = QStringLiteral("cover");
        }
    }
    // Every path that reaches here has a step; Get Started arrives with next already set to
    // author_profile.
    run_publish_wizard(window, account, next);
}

} // namespace ombrine

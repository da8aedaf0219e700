/*
 * Shows the last wizard step. It checks that the manuscript still matches what its Content and
 * Quality Checks were run on, summarises every wizard section in a two-column grid, and enables
 * publishing only when all required pieces are current and confirmed. The primary button is
 * rewired to publish(), which assembles a PublishContext from the wizard and hands it to
 * publish_private. The client factory used by that upload is a shared, replaceable object guarded
 * by a mutex and read once per publish. After a successful publish, the draft, content findings
 * and wizard sections are cleared and the wizard is left.
 */
#include "app/publish_final_check.h"

#include "app/account_dialog.h"
#include "app/app_paths.h"
#include "app/content_review.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/publish_check_screens.h"
#include "app/publish_draft.h"
#include "app/publish_edition_screens.h"
#include "app/publish_private.h"
#include "app/publish_upload.h"

#include "accounts/account_client.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/read_edition_settings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

namespace ombrine {
namespace {

// Guards replacement of the shared factory against reads from publish(), which copies it under
// this same lock.
std::mutex factory_lock;
// Function-local static, so the default factory is created on first use, and every later call
// returns the same object that set_publish_client_factory overwrites. The default builds an
// account client from the application root and the given data location.
PublishClientFactory &client_factory()
{
    static PublishClientFactory factory
        = [](const QString &data_location) { return make_account_client(application_root(), data_location); };
    return factory;
}

// Used in the summary for empty fields, so a blank reads "Not set" rather than leaving a bare
// label.
QString or_missing(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("Not set") : text;
}

} // namespace

// Replaces the factory for every later publish; a publish already under way keeps the copy it
// took.
void set_publish_client_factory(PublishClientFactory factory)
{
    const std::lock_guard guard(factory_lock);
    client_factory() = std::move(factory);
}

FinalCheckScreen::FinalCheckScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("final_check"), QStringLiteral("Final Check"), parent)
{
    setMinimumSize(760, 700);
    primary->setText(QStringLiteral("Publish to Ombrine Read"));
    // Fingerprint of the document as it is now, passed with each check's stored data to
    // check_current to decide whether that check still applies to the current text.
    const QByteArray fingerprint = publishing::manuscript_fingerprint(wizard.document());
    const Json work = wizard.section("workDetails");
    const Json profile = wizard.section("authorProfile");
    const Json declaration = wizard.section("contentDeclaration");
    const Json quality = wizard.section("qualityCheck");
    const Json cover = wizard.section("cover");
    const Json pricing = wizard.section("pricing");
    const Json rights = wizard.section("rights");
    const Json edition = edition_settings(wizard.section("readEdition"));
    const QString title = text_of(work, "title");
    const QString author = text_of(profile, "name");

    QString intro = QStringLiteral("Review the publication setup for “%1”").arg(title);
    intro += author.isEmpty() ? QStringLiteral(".") : QStringLiteral(" by %1.").arg(author);
    intro += QStringLiteral(" This is a private test publication, accessible only to your account. Ombrine also "
                            "verifies that the manuscript has not changed since its checks.");
    introduction = wrapped_plain_label(intro);
    body->addWidget(introduction);

    // A missing contentCheck defaults to an empty object, which check_current then judges like any
    // other.
    const bool content_current = check_current(value_or(declaration, "contentCheck", Json::object()), fingerprint);
    const bool quality_current = check_current(quality, fingerprint);
    // An errors value that is not an array does not count as error-free, so malformed data keeps
    // publishing locked.
    const Json quality_errors = value_or(quality, "errors", Json::array());
    const bool quality_errors_free = quality_errors.is_array() && quality_errors.empty();
    const bool quality_clear = quality_current && quality_errors_free && flag_of(quality, "authorReviewed");
    QStringList reasons;
    if (!content_current)
        reasons << QStringLiteral("the Content Check is missing or out of date");
    // Quality problems form a chain: only the first of stale, erroneous or unconfirmed is named.
    // With a stale Content Check and a blocking quality error, the text reads "…because the
    // Content Check is missing or out of date and the Quality Check contains a blocking error."
    if (!quality_current)
        reasons << QStringLiteral("the Quality Check is missing or out of date");
    else if (!quality_errors_free)
        reasons << QStringLiteral("the Quality Check contains a blocking error");
    else if (!flag_of(quality, "authorReviewed"))
        reasons << QStringLiteral("the Quality Check has not been confirmed");
    integrity = wrapped_plain_label(reasons.isEmpty()
            ? QStringLiteral("✓ The active manuscript matches the version that passed the Content Check and "
                             "Quality Check.")
            : QStringLiteral("The manuscript is not ready for publication because ")
                + reasons.join(QStringLiteral(" and ")) + QStringLiteral(". Re-run the checks before publishing."));
    integrity->setStyleSheet(reasons.isEmpty() ? QStringLiteral("color: #2e7d32; font-weight: 600;")
                                               : QStringLiteral("color: #b3261e; font-weight: 600;"));
    body->addWidget(integrity);

    const Json stats = value_or(quality, "stats", Json::object());
    const Json words = value_or(stats, "words", nullptr);
    // The cover counts as ready whenever any cover bytes are present; they are not decoded here.
    const bool cover_ready = !wizard.sections().cover_bytes.isEmpty();
    const bool cover_confirmed = flag_of(cover, "rightsConfirmed") && flag_of(cover, "safetyConfirmed");
    // All three rights confirmations are needed; any one missing shows "Confirmations: review
    // required" and keeps publishing locked.
    const bool rights_confirmed = flag_of(rights, "authorityConfirmed") && flag_of(rights, "licenseConfirmed")
        && flag_of(rights, "accuracyConfirmed");
    const Json price = value_or(pricing, "price", nullptr);
    QString price_text = QStringLiteral("Price not set");
    if (value_or(pricing, "saleType", nullptr) == Json("free"))
        price_text = QStringLiteral("Free");
    else if (price.is_number())
        price_text = QStringLiteral("$") + QString::number(price.get<double>(), 'f', 2);
    // For "selected", the label is replaced by the chosen names, keeping only string entries; for
    // any other value, key_words of the stored key is shown.
    QString territory = key_words(text_of(rights, "territory"));
    if (text_of(rights, "territory") == QLatin1String("selected")) {
        QStringList names;
        for (const Json &name : value_or(rights, "selectedTerritories", Json::array()))
            if (name.is_string())
                names << QString::fromStdString(name.get<std::string>());
        territory = QStringLiteral("Selected territories: ") + names.join(QStringLiteral(", "));
    }
    // An ornament stored as an image id is shown by its image name; text ornaments show as stored.
    QString ornament = text_of(edition, "ornament");
    if (const auto *image = publishing::find_image_ornament(ornament.toStdString()))
        ornament = QString::fromUtf8(image->name);

    // Each entry is a group title and its lines. The word count must be a whole number: a count
    // stored as a float, or missing, shows "not counted", and 85000 shows as "85,000" through the
    // English locale.
    const std::pair<const char *, QStringList> summary[] = {
        { "Manuscript",
            { QStringLiteral("Words: ")
                    + (words.is_number_integer() ? QLocale(QLocale::English).toString(words.get<qlonglong>())
                                                 : QStringLiteral("not counted")),
                content_current ? QStringLiteral("Content Check: current")
                                : QStringLiteral("Content Check: re-run required"),
                quality_current ? QStringLiteral("Quality Check: current")
                                : QStringLiteral("Quality Check: re-run required") } },
        { "Listing",
            { QStringLiteral("Title: ") + or_missing(title), QStringLiteral("Author: ") + or_missing(author),
                QStringLiteral("Genre: ") + or_missing(text_of(work, "genre")) + QStringLiteral(" / ")
                    + or_missing(text_of(work, "subgenre")),
                QStringLiteral("Age range: ") + or_missing(key_words(text_of(work, "ageRange"))) } },
        { "Cover",
            { cover_ready ? QStringLiteral("Cover: ready") : QStringLiteral("Cover: missing"),
                cover_confirmed ? QStringLiteral("Rights: confirmed") : QStringLiteral("Rights: review required"),
                QStringLiteral("AI declaration: ") + or_missing(key_words(text_of(cover, "aiDeclaration"))) } },
        { "Pricing & Availability",
            { QStringLiteral("Price: ") + price_text,
                value_or(pricing, "availability", nullptr) == Json("unreleased")
                    ? QStringLiteral("Keep unavailable until released")
                    : QStringLiteral("Available when published") } },
        { "Rights",
            { QStringLiteral("Authority: ") + or_missing(key_words(text_of(rights, "authority"))),
                QStringLiteral("Territory: ") + or_missing(territory),
                rights_confirmed ? QStringLiteral("Confirmations: complete")
                                 : QStringLiteral("Confirmations: review required") } },
        { "Read Edition",
            { QStringLiteral("Style: ") + text_of(edition, "theme"),
                QStringLiteral("Chapter alignment: ") + text_of(edition, "alignment"),
                QStringLiteral("Heading font: ") + text_of(edition, "font"), QStringLiteral("Ornament: ") + ornament,
                QStringLiteral("Scene break: ") + text_of(edition, "sceneBreak"),
                QStringLiteral("First paragraph: ") + text_of(edition, "firstParagraph") } },
    };
    // Groups alternate between two columns by position, so Manuscript, Cover and Rights go left,
    // and Listing, Pricing & Availability and Read Edition go right.
    auto *grid = new QHBoxLayout;
    QVBoxLayout *columns[2] = { new QVBoxLayout, new QVBoxLayout };
    int index = 0;
    for (const auto &[name, lines] : summary) {
        // Group titles take "&" as a mnemonic mark.
        auto *group = new QGroupBox(QString::fromUtf8(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        auto *layout = new QVBoxLayout(group);
        QLabel *label = wrapped_plain_label(lines.join(QLatin1Char('\n')));
        layout->addWidget(label);
        // Keyed by the unescaped title, so the pricing group is found as "Pricing & Availability"
        // even though its box title was given "&&".
        groups[QString::fromUtf8(name)] = label;
        columns[index++ % 2]->addWidget(group);
    }
    for (QVBoxLayout *column : columns) {
        column->addStretch(1);
        grid->addLayout(column, 1);
    }
    body->addLayout(grid);

    // The upload also wants the declaration confirmed; never offer a button that would refuse.
    const bool ready = content_current && flag_of(declaration, "authorConfirmed") && quality_clear && cover_ready
        && rights_confirmed;
    // Shown whenever any ready condition fails, including an unconfirmed content declaration,
    // which has no line of its own in the integrity message.
    locked = note_label(QStringLiteral("Publishing stays locked until every item above is current and complete."));
    locked->setVisible(!ready);
    body->addWidget(locked);
    rerun = new QPushButton(QStringLiteral("Re-run Checks"));
    // Offered only for stale checks; a check that is current but failing or unconfirmed gets no
    // re-run button. Clicking returns to the content_declaration step.
    rerun->setVisible(!content_current || !quality_current);
    body->addWidget(rerun, 0, Qt::AlignLeft);
    body->addStretch(1);
    // The same condition drives the button and the locked note, so the note is visible exactly
    // when the button is disabled.
    primary->setEnabled(ready);
    connect(rerun, &QPushButton::clicked, this, [this] { leave(QStringLiteral("content_declaration")); });
    // Publishing replaces Continue: there is no step after this one.
    disconnect(primary, &QPushButton::clicked, this, nullptr);
    // Connected after the disconnect above, so publish is the only handler this screen has on the
    // button.
    connect(primary, &QPushButton::clicked, this, &FinalCheckScreen::publish);
}

// Gathers everything the upload needs from the wizard into a PublishContext, then runs
// publish_private with the wizard's account. The context holds pointers to the wizard's document
// and sections, so those must stay alive until publish_private returns.
void FinalCheckScreen::publish()
{
    MainWindow &window = wizard.window;
    PublishContext context;
    context.document = &wizard.document();
    context.project_id = wizard.project_id();
    context.sections = &wizard.sections();
    context.drafts_folder = wizard.drafts_folder();
    context.ornaments_directory = wizard.ornaments_directory();
    context.prompter = &wizard.prompter();
    context.authenticate = [](QWidget *parent) { return show_account_dialog(parent, application_root(), true); };
    context.persist = [this](const QString &step) { return wizard.persist(step, this); };
    // The factory is copied under the lock, and make_client captures that copy together with the
    // window's data location, so a later set_publish_client_factory cannot change it mid-upload.
    PublishClientFactory factory;
    {
        const std::lock_guard guard(factory_lock);
        factory = client_factory();
    }
    context.make_client = [factory, location = window.location] { return factory(location); };
    // On failure nothing below runs: the draft, findings and sections are left as they were.
    if (!publish_private(context, wizard.account, this))
        return;
    m_published = true;
    clear_publish_draft(context.drafts_folder, context.project_id);
    content_review::clear_findings(*window.session);
    // Reset only after publish_private has finished with context.sections, which points at this
    // same object.
    wizard.sections() = PublishSections {};
    wizard.prompter().information(this, QStringLiteral("Published successfully"),
        QStringLiteral("Your private test publication is available to this account in Ombrine Read. Sign in with "
                       "the same account on your phone and refresh My Test Publications."));
    // An empty step name is passed when leaving after a successful publish.
    leave({});
}

} // namespace ombrine

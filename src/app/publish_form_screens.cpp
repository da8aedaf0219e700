/*
 * Holds the wizard form screens for the author profile, work details, pricing and rights. Each
 * follows the same cycle. The constructor reads its wizard section and fills the controls.
 * validate checks required fields and shows a message. capture writes the controls back into the
 * section. Combo boxes made with choice_box pair a shown label with a stored key as item data, so
 * saved values are keys. Text is trimmed before saving. WorkDetailsScreen starts from its existing
 * section, so keys it does not set survive, while the other screens replace their sections whole.
 */
#include "app/publish_form_screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ombrine {
namespace {

// A genre and its subgenres, read when the subgenre box is refilled.
struct Genre
{
    const char *name;
    std::initializer_list<const char *> subgenres;
};

// Some subgenres appear under more than one genre, such as Police Procedural under Crime and
// Mystery. refill_subgenres matches by text, so such a choice is kept when the genre changes
// between them.
const Genre GENRES[] = {
    { "Action & Adventure",
        { "Action", "Adventure", "Military Adventure", "Sea Adventure", "Survival", "Western Adventure" } },
    { "Christian & Inspirational",
        { "Biblical Fiction", "Christian Contemporary", "Christian Fantasy", "Christian Historical",
            "Christian Romance", "Inspirational Fiction" } },
    { "Classics", { "Classic Fiction", "Classic Literature" } },
    { "Contemporary Fiction",
        { "Coming of Age", "Domestic Fiction", "Family Life", "Friendship", "Humorous Fiction", "Women's Fiction" } },
    { "Crime",
        { "Detective", "Heist", "Legal Thriller", "Organized Crime", "Police Procedural", "Private Investigator" } },
    { "Drama", { "Family Drama", "Historical Drama", "Psychological Drama", "Romantic Drama" } },
    { "Dystopian", { "Apocalyptic", "Post-Apocalyptic", "Social Dystopia", "Young Adult Dystopian" } },
    { "Fantasy",
        { "Contemporary Fantasy", "Dark Fantasy", "Epic Fantasy", "Fairy Tales & Folklore", "High Fantasy",
            "Historical Fantasy", "Magical Realism", "Mythic Fantasy", "Paranormal Fantasy", "Portal Fantasy",
            "Romantic Fantasy", "Urban Fantasy" } },
    { "Historical Fiction",
        { "Ancient", "Medieval", "Regency", "Renaissance", "Victorian", "World War I", "World War II" } },
    { "Horror",
        { "Body Horror", "Cosmic Horror", "Folk Horror", "Gothic Horror", "Occult Horror", "Paranormal Horror",
            "Psychological Horror", "Supernatural Horror" } },
    { "Humor & Satire", { "Comedy", "Dark Comedy", "Parody", "Satire" } },
    { "Literary Fiction",
        { "Contemporary Literary", "Experimental Fiction", "Historical Literary", "Upmarket Fiction" } },
    { "Mystery",
        { "Amateur Sleuth", "Cozy Mystery", "Detective Mystery", "Historical Mystery", "Locked-Room Mystery",
            "Police Procedural", "Private Investigator", "Whodunit" } },
    { "Paranormal", { "Ghosts", "Psychics", "Shapeshifters", "Supernatural", "Vampires", "Werewolves", "Witches" } },
    { "Romance",
        { "Contemporary Romance", "Dark Romance", "Fantasy Romance", "Historical Romance", "Holiday Romance",
            "Paranormal Romance", "Regency Romance", "Romantic Comedy", "Romantic Suspense", "Science Fiction Romance",
            "Sports Romance", "Western Romance" } },
    { "Science Fiction",
        { "Alternate History", "Cyberpunk", "Dystopian Science Fiction", "First Contact", "Hard Science Fiction",
            "Military Science Fiction", "Post-Apocalyptic", "Space Exploration", "Space Opera", "Steampunk",
            "Time Travel" } },
    { "Thriller & Suspense",
        { "Conspiracy Thriller", "Espionage", "Legal Thriller", "Medical Thriller", "Political Thriller",
            "Psychological Thriller", "Techno-Thriller" } },
    { "Western", { "Contemporary Western", "Historical Western", "Western Romance" } },
};

// Names are saved verbatim into selectedTerritories and matched back exactly when the screen is
// rebuilt, so renaming an entry leaves earlier selections of it unchecked.
const char *const TERRITORIES[] = { "United States", "Canada", "Mexico", "Central America", "South America",
    "United Kingdom", "Ireland", "European Union / EEA", "Switzerland", "Other Europe", "Australia", "New Zealand",
    "Japan", "South Korea", "India", "Other Asia", "Middle East", "Africa", "Caribbean", "Other territories" };

// A single-line field capped at limit characters; QLineEdit truncates longer text to the limit,
// including the saved text given here.
QLineEdit *line(const QString &text, int limit)
{
    auto *edit = new QLineEdit(text);
    edit->setMaxLength(limit);
    return edit;
}

// A multi-line field where Tab moves to the next control instead of inserting a tab character.
QPlainTextEdit *text_box(const QString &text, int height)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setTabChangesFocus(true);
    edit->setMinimumHeight(height);
    return edit;
}

// Both overloads trim surrounding whitespace before saving, so a field of only spaces is stored as
// empty.
std::string trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed().toStdString();
}

std::string trimmed(const QPlainTextEdit *edit)
{
    return edit->toPlainText().trimmed().toStdString();
}

} // namespace

// Prefills from the saved profile; the name field gets focus, as it is the only required field.
AuthorProfileScreen::AuthorProfileScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("author_profile"), QStringLiteral("How should readers know you?"), parent)
{
    resize(620, 600);
    add_text(QStringLiteral("This is the public identity readers will see with your work in Ombrine Read. It does "
                            "not need to match the name on your account: a pen name is welcome."));
    add_text(QStringLiteral("Signed in as %1").arg(wizard.email()));
    const Json profile = wizard.section("authorProfile");
    name = line(text_of(profile, "name"), 120);
    bio = text_box(text_of(profile, "bio"), 140);
    website = line(text_of(profile, "website"), 500);
    website->setPlaceholderText(QStringLiteral("https://"));
    QFormLayout *form = add_form();
    form->addRow(QStringLiteral("Author / Pen Name *"), name);
    form->addRow(QStringLiteral("Bio"), bio);
    form->addRow(QStringLiteral("Website"), website);
    body->addWidget(note_label(QStringLiteral("Profile photos will come in a later version of Ombrine.")));
    body->addStretch(1);
    name->setFocus();
}

// Replaces the whole authorProfile section with the three trimmed fields, so any other keys in it
// are dropped.
void AuthorProfileScreen::capture()
{
    wizard.set_section(
        "authorProfile", Json { { "name", trimmed(name) }, { "bio", trimmed(bio) }, { "website", trimmed(website) } });
}

// Only the name is required, and a name of only spaces counts as empty.
bool AuthorProfileScreen::validate()
{
    if (!name->text().trimmed().isEmpty())
        return true;
    inform(QStringLiteral("Enter the author or pen name readers should see."));
    name->setFocus();
    return false;
}

// Loads each control from the saved section. The genre gets its saved value before the subgenre
// list is filled, and the refill connection is made only after both are set, so loading does not
// wipe the saved subgenre.
WorkDetailsScreen::WorkDetailsScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("work_details"), QStringLiteral("Tell us about your work"), parent)
{
    resize(650, 720);
    const Json work = wizard.section("workDetails");
    type = choice_box({ { "Novel", "novel" }, { "Novella", "novella" }, { "Short Story", "short_story" },
                          { "Serial", "serial" }, { "Poetry", "poetry" }, { "Essay", "essay" },
                          { "Letter / Correspondence", "letter" }, { "Other", "other" } },
        false);
    select_value(*type, value_or(work, "type", nullptr));
    title = line(text_of(work, "title"), 250);
    subtitle = line(text_of(work, "subtitle"), 250);
    // Shown read-only from the author profile section, so the name can be changed only on the
    // profile screen.
    author = new QLineEdit(text_of(wizard.section("authorProfile"), "name"));
    author->setReadOnly(true);
    series = line(text_of(work, "series"), 250);
    series_number = line(text_of(work, "seriesNumber"), 20);
    series_number->setPlaceholderText(QStringLiteral("such as 1 or 2.5"));
    blurb = text_box(text_of(work, "blurb"), 120);
    genre = new QComboBox;
    // The placeholder carries no data, so validate sees an invalid value until a real genre is
    // chosen.
    genre->addItem(QStringLiteral("Select one…"), QVariant());
    for (const Genre &entry : GENRES)
        genre->addItem(QString::fromUtf8(entry.name), QString::fromUtf8(entry.name));
    select_value(*genre, value_or(work, "genre", nullptr));
    subgenre = new QComboBox;
    refill_subgenres();
    select_value(*subgenre, value_or(work, "subgenre", nullptr));
    connect(genre, &QComboBox::currentIndexChanged, this, [this] { refill_subgenres(); });
    age_range = choice_box({ { "Children", "children" }, { "Middle Grade", "middle_grade" },
                               { "Young Adult", "young_adult" }, { "New Adult", "new_adult" }, { "Adult", "adult" } },
        true);
    select_value(*age_range, value_or(work, "ageRange", nullptr));
    language = choice_box({ { "English", "en" }, { "Other", "other" } }, false);
    select_value(*language, value_or(work, "language", nullptr));
    editing_status = choice_box({ { "Draft / lightly reviewed", "draft" }, { "Self-edited", "self_edited" },
                                    { "Beta read and revised", "beta_readers" }, { "Proofread", "proofread" },
                                    { "Professionally edited", "professionally_edited" },
                                    { "Professionally edited and proofread", "professionally_edited_proofread" } },
        true);
    select_value(*editing_status, value_or(work, "editingStatus", nullptr));
    ai_declaration = choice_box({ { "No generative AI was used to write this work", "none" },
                                    { "Generative AI was used in part of this work", "partial" },
                                    { "Generative AI was used substantially in this work", "substantial" } },
        true);
    select_value(*ai_declaration, value_or(work, "aiWritingDeclaration", nullptr));

    QFormLayout *form = add_form();
    form->addRow(QStringLiteral("Type of work *"), type);
    form->addRow(QStringLiteral("Title *"), title);
    form->addRow(QStringLiteral("Subtitle"), subtitle);
    form->addRow(QStringLiteral("Author"), author);
    form->addRow(QStringLiteral("Series"), series);
    form->addRow(QStringLiteral("Series number"), series_number);
    form->addRow(QStringLiteral("Description / Blurb *"), blurb);
    form->addRow(QStringLiteral("Genre *"), genre);
    form->addRow(QStringLiteral("Subgenre *"), subgenre);
    form->addRow(QStringLiteral("Age range *"), age_range);
    form->addRow(QStringLiteral("Language *"), language);
    form->addRow(QStringLiteral("Editing status *"), editing_status);
    form->addRow(QStringLiteral("AI writing declaration *"), ai_declaration);
    confirmed = add_confirmation(
        *body, QStringLiteral("I confirm that these details are accurate to the best of my knowledge."));
    confirmed->setChecked(flag_of(work, "detailsConfirmed"));
    body->addStretch(1);
    title->setFocus();
}

// Rebuilds the subgenre list for the chosen genre and keeps the previous subgenre when the new
// list has the same text; switching Crime to Mystery keeps Private Investigator. Otherwise the
// first subgenre becomes current, because the first addItem into an empty box selects it.
void WorkDetailsScreen::refill_subgenres()
{
    const QString current = subgenre->currentText();
    subgenre->clear();
    for (const Genre &entry : GENRES)
        if (genre->currentData().toString() == QLatin1String(entry.name))
            for (const char *name : entry.subgenres)
                subgenre->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
    // An empty list, as for the placeholder genre, disables the box so it cannot be opened with
    // nothing to choose.
    subgenre->setEnabled(subgenre->count() > 0);
    const int kept = subgenre->findText(current);
    if (kept >= 0)
        subgenre->setCurrentIndex(kept);
}

// Starts from the stored section, so keys not set here stay.
void WorkDetailsScreen::capture()
{
    Json work = wizard.section("workDetails");
    work["type"] = chosen_value(*type);
    work["title"] = trimmed(title);
    work["subtitle"] = trimmed(subtitle);
    // The author profile section is stored inside the work details as it stands at capture time.
    work["authorProfile"] = wizard.section("authorProfile");
    work["series"] = trimmed(series);
    work["seriesNumber"] = trimmed(series_number);
    work["blurb"] = trimmed(blurb);
    work["genre"] = chosen_value(*genre);
    // currentText matches the item data, because each subgenre is added with the same string for
    // both. An empty list is saved as null.
    work["subgenre"] = subgenre->count() ? Json(subgenre->currentText().toStdString()) : Json(nullptr);
    work["ageRange"] = chosen_value(*age_range);
    work["language"] = chosen_value(*language);
    work["editingStatus"] = chosen_value(*editing_status);
    work["aiWritingDeclaration"] = chosen_value(*ai_declaration);
    // Stored so the box comes back checked when the screen is rebuilt.
    work["detailsConfirmed"] = confirmed->isChecked();
    wizard.set_section("workDetails", std::move(work));
}

// Each entry pairs a condition with the message shown when it is false.
bool WorkDetailsScreen::validate()
{
    return require({
        { !title->text().trimmed().isEmpty(), "Enter the title of your work." },
        { !blurb->toPlainText().trimmed().isEmpty(), "Enter a description of your work." },
        { genre->currentData().isValid(), "Choose a genre." },
        { age_range->currentData().isValid(), "Choose an age range." },
        { editing_status->currentData().isValid(), "Choose an editing status." },
        { ai_declaration->currentData().isValid(), "Complete the AI writing declaration." },
        { confirmed->isChecked(), "Confirm that the information is accurate before continuing." },
    });
}

// Accepts typed prices with a dollar sign and thousands commas, rounds to cents, and rejects
// anything that is not a positive finite number. For example, "$1,234.567" parses as 1234.567 and
// rounds to 1234.57; "0.004" rounds to 0 and is rejected, as are "-5" and "abc".
std::optional<double> normalised_price(const QString &typed)
{
    QString text = typed;
    text.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Rounding before the zero test means an amount that would show as $0.00 never passes.
    const double cents = std::round(value * 100.0) / 100.0;
    if (cents <= 0)
        return std::nullopt;
    return cents;
}

// A stored price is shown with two decimals, so 4.5 loads as "4.50". sale_type_changed runs once
// at the end, so the price field starts enabled or cleared to match the saved sale type.
PricingScreen::PricingScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("pricing"), QStringLiteral("Pricing & Availability"), parent)
{
    resize(640, 640);
    const Json pricing = wizard.section("pricing");
    sale_type = choice_box({ { "Free", "free" }, { "Paid", "paid" } }, true);
    select_value(*sale_type, value_or(pricing, "saleType", nullptr));
    price = new QLineEdit;
    price->setPlaceholderText(QStringLiteral("0.00"));
    // Only a numeric saved price fills the field; null, as stored for Free or an invalid amount,
    // leaves it empty with its 0.00 placeholder.
    if (const Json value = value_or(pricing, "price", nullptr); value.is_number())
        price->setText(QString::number(value.get<double>(), 'f', 2));
    availability = choice_box(
        { { "Available when published", "immediate" }, { "Keep unavailable until I release it", "unreleased" } },
        false);
    select_value(*availability, value_or(pricing, "availability", nullptr));

    add_text(QStringLiteral("Publishing directly to Ombrine Read is free."));
    QFormLayout *form = add_form();
    form->addRow(QStringLiteral("Reader price *"), sale_type);
    form->addRow(QStringLiteral("Price (USD) *"), price);
    body->addWidget(note_label(QStringLiteral(
        "Paid titles earn authors 90% of net receipts after taxes and payment or store fees, so proceeds are not "
        "simply 90% of the list price.")));
    QFormLayout *second = add_form();
    second->addRow(QStringLiteral("Availability *"), availability);
    body->addWidget(note_label(QStringLiteral(
        "Available when published: readers can open the title as soon as it is published. Keep unavailable until I "
        "release it: the title is published but stays hidden until you release it.")));
    body->addWidget(note_label(QStringLiteral("Marketing tools, such as promotions and pre-orders, are managed after "
                                              "publication.")));
    body->addStretch(1);
    connect(sale_type, &QComboBox::currentIndexChanged, this, [this] { sale_type_changed(); });
    sale_type_changed();
}

// The field is enabled only for Paid. Choosing Free also clears it, while no choice disables it
// but keeps any text.
void PricingScreen::sale_type_changed()
{
    const bool paid = chosen_value(*sale_type) == Json("paid");
    price->setEnabled(paid);
    if (chosen_value(*sale_type) == Json("free"))
        price->clear();
}

// The price is stored only for Paid with a valid amount, and as null otherwise; the currency is
// always USD, and the whole pricing section is replaced.
void PricingScreen::capture()
{
    const Json sale = chosen_value(*sale_type);
    // A price typed while the sale type is Free or unset is discarded.
    const std::optional<double> value = sale == Json("paid") ? normalised_price(price->text()) : std::nullopt;
    wizard.set_section("pricing",
        Json { { "saleType", sale }, { "currency", "USD" }, { "price", value ? Json(*value) : Json(nullptr) },
            { "availability", chosen_value(*availability) } });
}

// For Paid, the normalised amount is written back into the field, so "$1,234.567" is shown as
// "1234.57" and capture reads the same value.
bool PricingScreen::validate()
{
    const Json sale = chosen_value(*sale_type);
    if (sale.is_null()) {
        inform(QStringLiteral("Choose whether this title will be free or paid."));
        return false;
    }
    if (sale == Json("paid")) {
        const std::optional<double> value = normalised_price(price->text());
        if (!value) {
            inform(QStringLiteral("Enter a valid price greater than $0.00."));
            price->setFocus();
            return false;
        }
        price->setText(QString::number(*value, 'f', 2));
    }
    return true;
}

// Territories are laid out two per row in TERRITORIES order and checked when their name appears in
// the saved list; territory_changed then shows the group only for Selected.
RightsScreen::RightsScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("rights"), QStringLiteral("Rights"), parent)
{
    resize(680, 720);
    const Json rights = wizard.section("rights");
    authority = choice_box(
        { { "I own the publishing rights", "owner" }, { "I am authorized by the rights holder", "authorized" },
            { "This work is in the public domain", "public_domain" } },
        true);
    select_value(*authority, value_or(rights, "authority", nullptr));
    territory = choice_box({ { "Worldwide", "worldwide" }, { "Selected territories only", "selected" } }, false);
    select_value(*territory, value_or(rights, "territory", nullptr));
    prior_publication = choice_box({ { "No, this work has not been published before", "unpublished" },
                                       { "Yes, I previously self-published it", "self_published" },
                                       { "Yes, it was previously published by another publisher", "publisher" },
                                       { "Yes, another publication history applies", "other" } },
        true);
    select_value(*prior_publication, value_or(rights, "priorPublication", nullptr));

    QFormLayout *form = add_form();
    form->addRow(QStringLiteral("Publishing authority *"), authority);
    form->addRow(QStringLiteral("Territory *"), territory);
    territories_group = new QGroupBox(QStringLiteral("Selected territories"));
    auto *grid = new QGridLayout(territories_group);
    const Json chosen = value_or(rights, "selectedTerritories", Json::array());
    for (int i = 0; i < int(std::size(TERRITORIES)); ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(TERRITORIES[i]));
        // A saved list that is not an array leaves every box unchecked.
        box->setChecked(
            chosen.is_array() && std::find(chosen.begin(), chosen.end(), Json(TERRITORIES[i])) != chosen.end());
        // Index i goes to row i/2, column i%2: twenty names fill ten rows, with Canada at row 0,
        // column 1.
        grid->addWidget(box, i / 2, i % 2);
        territories << box;
    }
    body->addWidget(territories_group);
    QFormLayout *second = add_form();
    second->addRow(QStringLiteral("Previously published? *"), prior_publication);

    auto *allowing = new QGroupBox(QStringLiteral("What you are allowing Ombrine to do"));
    auto *allowing_layout = new QVBoxLayout(allowing);
    auto *explanation = new QLabel(QStringLiteral(
        "You keep ownership of your work and its copyright. By publishing, you authorise Ombrine to store, display, "
        "deliver and distribute this reading edition to readers through Ombrine Read, in the territories you "
        "chose."));
    explanation->setWordWrap(true);
    allowing_layout->addWidget(explanation);
    body->addWidget(allowing);

    authority_confirmed = add_confirmation(*body,
        QStringLiteral(
            "I confirm that I have the rights or authorization needed to publish this work through Ombrine."));
    license_confirmed = add_confirmation(*body,
        QStringLiteral("I understand that I retain my copyright and am granting Ombrine permission to distribute this "
                       "edition."));
    accuracy_confirmed
        = add_confirmation(*body, QStringLiteral("I confirm that the rights information I provided is accurate."));
    // Confirmations are restored from the saved section, so once ticked they stay ticked until the
    // author clears them.
    authority_confirmed->setChecked(flag_of(rights, "authorityConfirmed"));
    license_confirmed->setChecked(flag_of(rights, "licenseConfirmed"));
    accuracy_confirmed->setChecked(flag_of(rights, "accuracyConfirmed"));
    body->addStretch(1);
    connect(territory, &QComboBox::currentIndexChanged, this, [this] { territory_changed(); });
    // Run once after connecting, so the group's visibility matches the saved territory before any
    // change.
    territory_changed();
}

// The territory group is hidden and disabled unless Selected is chosen; its boxes keep their check
// state either way.
void RightsScreen::territory_changed()
{
    const bool selected = chosen_value(*territory) == Json("selected");
    territories_group->setVisible(selected);
    territories_group->setEnabled(selected);
}

// Territory names are collected only for Selected, so boxes left checked under Worldwide are not
// saved. The rights section is replaced whole.
void RightsScreen::capture()
{
    const bool selected = chosen_value(*territory) == Json("selected");
    Json names = Json::array();
    if (selected)
        for (const QCheckBox *box : territories)
            if (box->isChecked())
                names.push_back(box->text().toStdString());
    wizard.set_section("rights",
        Json { { "authority", chosen_value(*authority) }, { "territory", chosen_value(*territory) },
            { "selectedTerritories", names }, { "priorPublication", chosen_value(*prior_publication) },
            { "authorityConfirmed", authority_confirmed->isChecked() },
            { "licenseConfirmed", license_confirmed->isChecked() },
            { "accuracyConfirmed", accuracy_confirmed->isChecked() } });
}

// The territory rule applies only to Selected: with Worldwide, any_territory is ignored.
bool RightsScreen::validate()
{
    const bool limited = chosen_value(*territory) == Json("selected");
    const bool any_territory
        = std::any_of(territories.begin(), territories.end(), [](const QCheckBox *box) { return box->isChecked(); });
    return require({
        { authority->currentData().isValid(), "Choose your publishing authority." },
        { !limited || any_territory, "Select at least one territory where you have distribution rights." },
        { prior_publication->currentData().isValid(), "Choose the work's prior-publication status." },
        { authority_confirmed->isChecked(), "Confirm that you have the authority needed to publish this work." },
        { license_confirmed->isChecked(),
            "Confirm that you understand the distribution permission granted to Ombrine." },
        { accuracy_confirmed->isChecked(), "Confirm that the rights information is accurate." },
    });
}

} // namespace ombrine

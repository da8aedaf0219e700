/*
 * Builds the two wizard screens that deal with the reading edition. On the first, the author picks
 * heading, ornament and scene-break styles and sees them rendered live. The second previews the
 * store listing and the finished reading text. edition_settings turns a saved readEdition section
 * into a full settings object by starting from a theme and laying saved values over it, and both
 * screens pass such an object to show_reading_preview. ReadEditionScreen keeps its controls,
 * preview and saved section in step: show_settings loads values into the controls, settings reads
 * them back, render redraws, and capture merges them into the wizard; PreviewScreen reads wizard
 * sections only while it is built.
 */
#include "app/publish_edition_screens.h"

#include "app/publish_upload.h"

#include "publishing/read_edition_settings.h"
#include "publishing/reading_preview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ombrine {
namespace {

// Heading font choices; each name is both the shown text and the item data, so the saved "font"
// value is the family name itself.
const char *const FONTS[] = { "EB Garamond", "Lora", "Libre Baskerville", "Crimson Text", "Merriweather",
    "Source Serif 4", "Inter", "Roboto", "Open Sans" };
// Text ornaments, listed before the image ornaments; the saved value is the text itself, so "None"
// is stored as the string "None".
const char *const TEXT_ORNAMENTS[] = { "None", "◆", "◇", "❦", "❧", "☙", "✦", "✧", "✤", "✥", "✶", "⁂", "• • •", "◆ ◆ ◆",
    "◇ ◇ ◇", "✦ ✦ ✦", "— ◆ —", "— ❦ —", "— ✦ —", "* * *", "—" };
// Size of the drawn image-ornament icons; also set as the combo box icon size, so each icon is
// shown at the size it was drawn.
const QSize ORNAMENT_ICON(72, 24);

// Makes a combo box whose item data equals its label, so settings() saves exactly the visible
// text.
QComboBox *texts_box(std::initializer_list<const char *> items)
{
    auto *box = new QComboBox;
    for (const char *item : items)
        box->addItem(QString::fromUtf8(item), QString::fromUtf8(item));
    return box;
}

// Draws an SVG ornament into a transparent 72×24 pixmap, scaled to fit and centred. An unreadable
// or missing file leaves the pixmap blank rather than failing, so the ornament still appears in
// the list by its name.
QPixmap ornament_icon(const QString &svg_path)
{
    QPixmap pixmap(ORNAMENT_ICON);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg_path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        QSizeF size = renderer.defaultSize();
        // Fitting keeps proportions: a 100×50 drawing scales to 48×24, and the corner below
        // becomes (12, 0), leaving equal empty bands on the left and right.
        size.scale(ORNAMENT_ICON, Qt::KeepAspectRatio);
        const QPointF corner((ORNAMENT_ICON.width() - size.width()) / 2, (ORNAMENT_ICON.height() - size.height()) / 2);
        renderer.render(&painter, QRectF(corner, size));
    }
    return pixmap;
}

} // namespace

// Starts from the named theme's settings and copies over each saved value whose key the theme also
// has and whose JSON type matches, so unknown keys and wrongly typed values never reach the
// renderer.
Json edition_settings(const Json &saved)
{
    // A theme that is not a string, such as a number, also falls back to Classic on the next line.
    const Json theme = value_or(saved, "theme", "Classic");
    Json settings = publishing::theme_settings(theme.is_string() ? theme.get<std::string>() : std::string("Classic"));
    if (saved.is_object())
        for (const auto &[key, value] : saved.items())
            if (settings.contains(key) && key != "theme" && value.type() == settings[key].type())
                settings[key] = value;
    return settings;
}

// Splits the wizard's document into preview blocks and hands them, the settings and the ornaments
// directory to reading_preview_html; the resulting HTML replaces the view's whole contents on each
// call.
void show_reading_preview(QTextBrowser &view, const PublishWizard &wizard, const Json &settings)
{
    view.setHtml(publishing::reading_preview_html(
        publishing::preview_blocks(wizard.document()), settings, wizard.ornaments_directory()));
}

// Controls are built and filled first, then the saved settings are loaded, then signals are
// connected, and only then does the first render run. Because loading happens before the
// connections exist, it triggers no handlers, and the single render() at the end draws the first
// preview.
ReadEditionScreen::ReadEditionScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("read_edition"), QStringLiteral("Design Your Ombrine Read Edition"), parent)
{
    setMinimumSize(980, 720);
    primary->setText(QStringLiteral("Continue to Preview"));

    // Theme names come from the publishing library and double as item data, so the value saved
    // under "theme" is the same name that theme_chosen passes back to theme_settings.
    theme = new QComboBox;
    for (const char *name : publishing::theme_names())
        theme->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
    alignment = texts_box({ "Center", "Left" });
    font = new QComboBox;
    for (const char *name : FONTS)
        font->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
    number_style = texts_box({ "CHAPTER ONE", "Chapter 1", "One", "1" });
    show_number = new QCheckBox(QStringLiteral("Show chapter number"));
    show_title = new QCheckBox(QStringLiteral("Show chapter title"));
    title_size = texts_box({ "Medium", "Large", "Extra Large" });
    spacing = texts_box({ "Compact", "Standard", "Spacious" });
    ornament = new QComboBox;
    ornament->setIconSize(ORNAMENT_ICON);
    for (const char *text : TEXT_ORNAMENTS)
        ornament->addItem(QString::fromUtf8(text), QString::fromUtf8(text));
    // Image ornaments carry an icon and a display name, but their item data is the ornament id.
    // The saved "ornament" value is therefore an id for these and the text itself for text
    // ornaments.
    for (const publishing::ImageOrnament &image : publishing::image_ornaments())
        ornament->addItem(QIcon(ornament_icon(publishing::ornament_svg_path(wizard.ornaments_directory(), image.id))),
            QString::fromUtf8(image.name), QString::fromUtf8(image.id));
    first_paragraph = texts_box({ "No indent after heading", "Indent like body text" });
    scene_break = texts_box({ "* * *", "◆", "• • •", "—", "Whitespace" });

    auto *columns = new QHBoxLayout;
    auto *controls = new QVBoxLayout;
    auto *style_group = new QGroupBox(QStringLiteral("Edition Style"));
    auto *style_form = new QFormLayout(style_group);
    style_form->addRow(QStringLiteral("Starting style"), theme);
    auto *openings = new QGroupBox(QStringLiteral("Chapter Openings"));
    auto *openings_form = new QFormLayout(openings);
    openings_form->addRow(QStringLiteral("Alignment"), alignment);
    openings_form->addRow(QStringLiteral("Heading font"), font);
    openings_form->addRow(QStringLiteral("Number style"), number_style);
    openings_form->addRow(QString(), show_number);
    openings_form->addRow(QString(), show_title);
    openings_form->addRow(QStringLiteral("Title size"), title_size);
    openings_form->addRow(QStringLiteral("Opening space"), spacing);
    openings_form->addRow(QStringLiteral("Heading ornament"), ornament);
    openings_form->addRow(QStringLiteral("First paragraph"), first_paragraph);
    auto *breaks = new QGroupBox(QStringLiteral("Scene Breaks"));
    auto *breaks_form = new QFormLayout(breaks);
    breaks_form->addRow(QStringLiteral("Appearance"), scene_break);
    controls->addWidget(style_group);
    controls->addWidget(openings);
    controls->addWidget(breaks);
    controls->addStretch(1);
    auto *controls_widget = new QWidget;
    controls_widget->setLayout(controls);
    controls_widget->setFixedWidth(400);
    columns->addWidget(controls_widget);

    auto *preview_group = new QGroupBox(QStringLiteral("Live Reading Preview"));
    auto *preview_layout = new QVBoxLayout(preview_group);
    preview = new QTextBrowser;
    // Links in the preview are not followed, so clicking one cannot navigate the view away from
    // the rendered sample.
    preview->setOpenLinks(false);
    preview->setMinimumHeight(520);
    preview->setStyleSheet(QStringLiteral("QTextBrowser { background: #fffdf8; }"));
    preview_layout->addWidget(preview);
    columns->addWidget(preview_group, 1);
    body->addLayout(columns, 1);

    // The saved section goes through edition_settings first, so every control gets a value from
    // the theme even when the author saved nothing.
    show_settings(edition_settings(wizard.section("readEdition")));
    // Picking a theme replaces every other choice with that theme's defaults; changing any other
    // control only redraws the preview.
    connect(theme, &QComboBox::currentIndexChanged, this, [this] { theme_chosen(); });
    for (QComboBox *box :
        { alignment, font, number_style, title_size, spacing, ornament, first_paragraph, scene_break })
        connect(box, &QComboBox::currentIndexChanged, this, [this] { render(); });
    for (QCheckBox *box : { show_number, show_title })
        connect(box, &QCheckBox::toggled, this, [this] { render(); });
    render();
}

// Pushes settings into every control with m_showing raised. The currentIndexChanged and toggled
// signals fired along the way then neither re-enter theme_chosen nor render once per control.
// Callers render afterwards themselves.
void ReadEditionScreen::show_settings(const Json &settings)
{
    m_showing = true;
    select_value(*theme, value_or(settings, "theme", nullptr));
    select_value(*alignment, value_or(settings, "alignment", nullptr));
    select_value(*font, value_or(settings, "font", nullptr));
    select_value(*number_style, value_or(settings, "numberStyle", nullptr));
    select_value(*title_size, value_or(settings, "titleSize", nullptr));
    select_value(*spacing, value_or(settings, "spacing", nullptr));
    select_value(*ornament, value_or(settings, "ornament", nullptr));
    select_value(*first_paragraph, value_or(settings, "firstParagraph", nullptr));
    select_value(*scene_break, value_or(settings, "sceneBreak", nullptr));
    // Only an explicit false unchecks the box: a missing key, null or any other value leaves it
    // checked.
    show_number->setChecked(value_or(settings, "showNumber", true) != Json(false));
    show_title->setChecked(value_or(settings, "showTitle", true) != Json(false));
    m_showing = false;
}

// Ignored while show_settings is itself setting the theme box, which would otherwise reload the
// theme in the middle of loading. When the user picks a theme, its full settings overwrite the
// other controls, then one render draws the result.
void ReadEditionScreen::theme_chosen()
{
    if (m_showing)
        return;
    show_settings(publishing::theme_settings(theme->currentData().toString().toStdString()));
    render();
}

// Reads each combo box's item data as a string, so an image ornament yields its id rather than its
// shown name, and a box with no valid data yields an empty string. The two check boxes give
// booleans.
Json ReadEditionScreen::settings() const
{
    const auto value = [](const QComboBox *box) { return box->currentData().toString().toStdString(); };
    return Json { { "theme", value(theme) }, { "font", value(font) }, { "alignment", value(alignment) },
        { "numberStyle", value(number_style) }, { "titleSize", value(title_size) }, { "spacing", value(spacing) },
        { "ornament", value(ornament) }, { "sceneBreak", value(scene_break) },
        { "firstParagraph", value(first_paragraph) }, { "showNumber", show_number->isChecked() },
        { "showTitle", show_title->isChecked() } };
}

// Skipped during show_settings, so loading all eleven values draws the preview once instead of
// once per change.
void ReadEditionScreen::render()
{
    if (m_showing)
        return;
    show_reading_preview(*preview, wizard, settings());
}

// Writes the current choices over the saved readEdition section instead of replacing it, so any
// other keys already stored there survive.
void ReadEditionScreen::capture()
{
    Json saved = wizard.section("readEdition");
    const Json chosen = settings();
    for (const auto &[key, value] : chosen.items())
        saved[key] = value;
    wizard.set_section("readEdition", std::move(saved));
}

// Built once from the wizard's sections. Nothing here is connected to later edits, so the screen
// shows the data as it was when the screen was created.
PreviewScreen::PreviewScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("preview"), QStringLiteral("Preview"), parent)
{
    setMinimumSize(820, 720);
    save_exit->setText(QStringLiteral("Save Draft && Close"));
    primary->setText(QStringLiteral("Continue to Final Check"));
    const Json work = wizard.section("workDetails");
    const Json pricing = wizard.section("pricing");
    const QString title = text_of(work, "title");
    const QString author = text_of(wizard.section("authorProfile"), "name");

    tabs = new QTabWidget;
    auto *store = new QWidget;
    auto *store_row = new QHBoxLayout(store);
    cover = new QLabel(QStringLiteral("No cover"));
    cover->setAlignment(Qt::AlignCenter);
    cover->setMinimumSize(250, 375);
    cover->setMaximumSize(290, 435);
    cover->setStyleSheet(QStringLiteral("background: #f3efea; border-radius: 6px; color: #8a837c;"));
    QPixmap picture;
    // The cover label keeps its "No cover" text when there are no cover bytes or they do not
    // decode as an image; otherwise the picture is scaled to fit 290×435, keeping its shape.
    if (!wizard.sections().cover_bytes.isEmpty() && picture.loadFromData(wizard.sections().cover_bytes))
        cover->setPixmap(picture.scaled(QSize(290, 435), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    store_row->addWidget(cover, 0, Qt::AlignTop);

    auto *details = new QVBoxLayout;
    auto *title_label = wrapped_plain_label(title.isEmpty() ? QStringLiteral("Untitled") : title);
    title_label->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    details->addWidget(title_label);
    QStringList lines;
    if (const QString subtitle = text_of(work, "subtitle"); !subtitle.isEmpty())
        lines << subtitle;
    if (!author.isEmpty())
        lines << QStringLiteral("by ") + author;
    // The series number is optional: "Tides" with "2" shows "Tides · Book 2", and with no number
    // just "Tides".
    if (const QString series = text_of(work, "series"); !series.isEmpty()) {
        const QString number = text_of(work, "seriesNumber");
        lines << (number.isEmpty() ? series : series + QStringLiteral(" · Book ") + number);
    }
    QStringList classification;
    for (const char *key : { "genre", "subgenre" })
        if (const QString text = text_of(work, key); !text.isEmpty())
            classification << text;
    // The age range passes through key_words before it joins genre and subgenre on one line,
    // separated by " · ".
    if (const QString age = text_of(work, "ageRange"); !age.isEmpty())
        classification << key_words(age);
    if (!classification.isEmpty())
        lines << classification.join(QStringLiteral(" · "));
    const Json price = value_or(pricing, "price", nullptr);
    // A free sale wins over any stored price. Otherwise a numeric price shows with two decimals,
    // so 4.5 becomes "$4.50", and anything else shows "Price not set".
    if (value_or(pricing, "saleType", nullptr) == Json("free"))
        lines << QStringLiteral("Free");
    else if (price.is_number())
        lines << QStringLiteral("$") + QString::number(price.get<double>(), 'f', 2);
    else
        lines << QStringLiteral("Price not set");
    if (value_or(pricing, "availability", nullptr) == Json("unreleased"))
        lines << QStringLiteral("Not yet released");
    listing = wrapped_plain_label(lines.join(QLatin1Char('\n')));
    details->addWidget(listing);
    auto *about_heading = wrapped_plain_label(QStringLiteral("About this work"));
    about_heading->setStyleSheet(QStringLiteral("font-weight: 600; margin-top: 10px;"));
    details->addWidget(about_heading);
    const QString blurb = text_of(work, "blurb");
    about = wrapped_plain_label(blurb.isEmpty() ? QStringLiteral("No description provided.") : blurb);
    details->addWidget(about);
    auto *content_heading = wrapped_plain_label(QStringLiteral("Content information"));
    content_heading->setStyleSheet(QStringLiteral("font-weight: 600; margin-top: 10px;"));
    details->addWidget(content_heading);
    const Json declaration = wizard.section("contentDeclaration");
    QStringList content;
    // A ratings value that is not an object is treated as empty, so a malformed declaration shows
    // no ratings instead of being iterated as something else.
    Json ratings = value_or(declaration, "ratings", Json::object());
    if (!ratings.is_object())
        ratings = Json::object();
    for (const auto &[key, level] : ratings.items()) {
        const QString shown = level.is_string() ? QString::fromStdString(level.get<std::string>()) : QString();
        // Only string levels count, and empty, "none" and "not_present" are left out, so the list
        // names just the ratings that apply.
        if (!shown.isEmpty() && shown != QLatin1String("none") && shown != QLatin1String("not_present"))
            content << key_words(QString::fromStdString(key)) + QStringLiteral(": ") + shown;
    }
    if (const QString notes = text_of(declaration, "additionalNotes"); !notes.isEmpty())
        content << notes;
    content_information = wrapped_plain_label(content.join(QLatin1Char('\n')));
    details->addWidget(content_information);
    details->addStretch(1);
    store_row->addLayout(details, 1);
    tabs->addTab(store, QStringLiteral("Store Listing"));

    auto *reading_tab = new QWidget;
    auto *reading_layout = new QVBoxLayout(reading_tab);
    auto *heading = wrapped_plain_label((title.isEmpty() ? QStringLiteral("Untitled") : title)
        + (author.isEmpty() ? QString() : QStringLiteral(" by ") + author));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    reading_layout->addWidget(heading);
    reading_layout->addWidget(note_label(QStringLiteral(
        "Typography on readers' devices may differ slightly: fonts, sizes and line breaks follow each device.")));
    reading = new QTextBrowser;
    reading->setOpenLinks(false);
    reading->setStyleSheet(QStringLiteral("QTextBrowser { background: #fffdf8; }"));
    const Json saved = wizard.section("readEdition");
    // With no saved reading-edition design, the tab shows the manuscript as plain text. Once a
    // design exists, it is rendered through edition_settings, the same path ReadEditionScreen
    // uses.
    if (saved.empty())
        reading->setPlainText(wizard.document().toPlainText());
    else
        show_reading_preview(*reading, wizard, edition_settings(saved));
    reading_layout->addWidget(reading, 1);
    tabs->addTab(reading_tab, QStringLiteral("Reading Preview"));
    body->addWidget(tabs, 1);
}

} // namespace ombrine

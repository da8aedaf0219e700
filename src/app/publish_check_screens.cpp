/*
 * Three publishing wizard screens: a content declaration with a local content check, a quality
 * check and a cover choice. Each screen reads its saved section from the wizard when built, writes
 * it back in capture(), and blocks progress in validate() until its conditions hold. The content
 * and quality checks store a manuscript fingerprint with their result, and check_current compares
 * it with the live document. A confirmation made before the manuscript changed therefore no longer
 * counts. Cover bytes are checked both by content and by file name before the cover counts as
 * valid.
 */
#include "app/publish_check_screens.h"

#include "app/content_review.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/publish_draft.h"
#include "app/publish_upload.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/hashing.h"
#include "publishing/content_checker.h"
#include "publishing/manuscript_fingerprint.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ombrine {
namespace {

// This table's order is the order of the rating boxes: ratings[i] belongs to CATEGORIES[i] in
// render_result and capture, and result lines for known categories follow it.
constexpr ContentCategory CATEGORIES[] = {
    { "Violence", "violence" },
    { "Sexual content", "sexual_content" },
    { "Nudity", "nudity" },
    { "Strong language / profanity", "strong_language" },
    { "Alcohol / drug use", "substances" },
    { "Self-harm / suicide", "self_harm" },
    { "Abuse", "abuse" },
    { "Death / grief", "death_grief" },
    { "Horror / disturbing imagery", "disturbing_content" },
    { "Discrimination / hate themes", "discrimination" },
};

QString category_label(const std::string &key)
{
    for (const ContentCategory &category : CATEGORIES)
        if (key == category.key)
            return QString::fromUtf8(category.label);
    // Keys from the scan that are not in the table get a label built from the key itself.
    return key_words(QString::fromStdString(key));
}

QString bullets(const QStringList &items, const char *none)
{
    if (items.isEmpty())
        return QString::fromUtf8(none);
    QStringList lines;
    for (const QString &item : items)
        lines << QStringLiteral("• ") + item;
    // Items are separated by a blank line; an empty list shows the given sentence instead.
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace

std::span<const ContentCategory> content_categories()
{
    return CATEGORIES;
}

bool check_current(const Json &check, const QByteArray &fingerprint)
{
    // A check counts only when it ran and recorded the fingerprint of the current manuscript; a
    // missing fingerprint is null and never equals a string.
    return flag_of(check, "ran")
        && value_or(check, "manuscriptFingerprint", nullptr) == Json(fingerprint.toStdString());
}

ContentDeclarationScreen::ContentDeclarationScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(
        wizard_, QStringLiteral("content_declaration"), QStringLiteral("Content Declaration & Check"), parent)
{
    setMinimumSize(680, 720);
    const Json declaration = wizard.section("contentDeclaration");
    const Json saved_ratings = value_or(declaration, "ratings", Json::object());
    // A saved check that is not an object is ignored.
    if (const Json *check = member_or_null(declaration, "contentCheck"); check && check->is_object())
        m_check = *check;

    add_text(QStringLiteral("Tell readers what your work contains. These declarations appear with your listing; "
                            "the Ombrine Content Check helps you review the manuscript before you confirm them."));
    auto *information = new QGroupBox(QStringLiteral("Reader content information"));
    auto *form = new QFormLayout(information);
    // Builds one combo per category, in table order, and appends it to ratings; the later index
    // lookups rely on that order.
    for (const ContentCategory &category : CATEGORIES) {
        QComboBox *box = choice_box(
            { { "None", "none" }, { "Mild", "mild" }, { "Moderate", "moderate" }, { "Strong", "strong" } }, false);
        select_value(*box, value_or(saved_ratings, category.key, nullptr));
        box->setAccessibleName(QString::fromUtf8(category.label));
        form->addRow(QString::fromUtf8(category.label), box);
        ratings << box;
    }
    notes = new QPlainTextEdit(text_of(declaration, "additionalNotes"));
    notes->setTabChangesFocus(true);
    notes->setMaximumHeight(90);
    form->addRow(QStringLiteral("Additional themes or content notes"), notes);
    body->addWidget(information);

    auto *check_group = new QGroupBox(QStringLiteral("Ombrine Content Check"));
    auto *check_layout = new QVBoxLayout(check_group);
    auto *buttons = new QHBoxLayout;
    run = new QPushButton(QStringLiteral("Run Content Check"));
    view = new QPushButton(QStringLiteral("View in Manuscript"));
    view->hide();
    buttons->addWidget(run);
    buttons->addWidget(view);
    buttons->addStretch(1);
    check_layout->addLayout(buttons);
    result_text = wrapped_plain_label(QStringLiteral("Content check has not been run yet."));
    check_layout->addWidget(result_text);
    confirmed = add_confirmation(*check_layout,
        QStringLiteral(
            "I have reviewed these content declarations and confirm they are accurate to the best of my knowledge."));
    // A saved confirmation is restored only while its check still matches the manuscript.
    confirmed->setChecked(flag_of(declaration, "authorConfirmed") && current());
    body->addWidget(check_group);
    body->addStretch(1);
    connect(run, &QPushButton::clicked, this, &ContentDeclarationScreen::run_check);
    connect(view, &QPushButton::clicked, this, &ContentDeclarationScreen::view_in_manuscript);
    // A saved check that ran is shown again; render_result reports it as changed if the manuscript
    // moved on.
    if (flag_of(m_check, "ran"))
        render_result();
}

QByteArray ContentDeclarationScreen::fingerprint() const
{
    // Hashing a whole book takes a moment; the screen asks several times per click.
    const QTextDocument &document = wizard.document();
    // The cache is keyed on the document revision, so any edit forces a new hash; an empty cache
    // is also recomputed.
    if (m_fingerprint_revision != document.revision() || m_fingerprint.isEmpty()) {
        m_fingerprint = publishing::manuscript_fingerprint(document);
        m_fingerprint_revision = document.revision();
    }
    return m_fingerprint;
}

bool ContentDeclarationScreen::current() const
{
    return check_current(m_check, fingerprint());
}

void ContentDeclarationScreen::run_check()
{
    // Any earlier confirmation is dropped first because it referred to the previous result.
    confirmed->setChecked(false);
    const QTextDocument &document = wizard.document();
    // The new record carries the current fingerprint before scanning, so an empty manuscript still
    // counts as a current check with no findings.
    m_check = Json { { "ran", true }, { "method", "deterministic_local_lexicon" },
        { "manuscriptFingerprint", fingerprint().toStdString() },
        { "findings", Json::object() }, { "locations", Json::array() } };
    const QString text = document.toPlainText();
    // An empty manuscript clears any findings shown in the session and stops without scanning.
    if (text.trimmed().isEmpty()) {
        content_review::clear_findings(*wizard.window.session);
        view->hide();
        result_text->setText(QStringLiteral("Ombrine could not find manuscript text to scan. You can still continue "
                                            "using your own content declaration."));
        return;
    }
    Json scanned;
    try {
        scanned = publishing::default_checker().scan(text);
    } catch (const std::exception &error) {
        // A failed scan marks the check as not run, so validate() blocks until a scan succeeds.
        m_check = Json { { "ran", false } };
        view->hide();
        result_text->setText(QStringLiteral("Content check has not been run yet."));
        wizard.prompter().critical(this, QStringLiteral("Content Check"),
            QStringLiteral("Ombrine could not run the content check. Make sure content_safety_lexicon.json is "
                           "installed in publishing/resources.\n")
                + error_text(error));
        return;
    }
    Json counts = Json::object();
    const Json findings = value_or(scanned, "findings", Json::array());
    // Findings are summed per category; a missing or non-integer occurrenceCount counts as 1, and
    // anything below 1 is raised to 1. Two violence findings with counts 3 and 0 give violence: 4.
    for (const Json &finding : findings) {
        const std::string category = value_or(finding, "category", "").get<std::string>();
        const Json occurrences = value_or(finding, "occurrenceCount", 1);
        const int count = std::max(occurrences.is_number_integer() ? occurrences.get<int>() : 1, 1);
        counts[category] = value_or(counts, category, 0).get<int>() + count;
    }
    m_check["findings"] = counts;
    // The raw findings are kept as locations; render_result shows View in Manuscript only when
    // there are some.
    m_check["locations"] = findings;
    m_check["lexiconVersion"] = value_or(scanned, "lexiconVersion", "");
    m_check["youthReviewRequired"] = value_or(scanned, "youthReviewRequired", false);
    m_check["hardBlockPendingReview"] = value_or(scanned, "hardBlockPendingReview", false);
    // The same findings go to the content review before the result is drawn, then the confirmation
    // box is revealed.
    content_review::replace_findings(wizard.window, findings);
    render_result();
    reveal(confirmed);
}

void ContentDeclarationScreen::render_result()
{
    // Checked first, so counts from a stale check are never shown as current.
    if (!current()) {
        view->hide();
        result_text->setText(
            QStringLiteral("The manuscript has changed. Run Content Check again to review current passages."));
        return;
    }
    const Json counts = value_or(m_check, "findings", Json::object());
    // A current check with no counts, or with counts that are not an object, reports a clean scan.
    if (!counts.is_object() || counts.empty()) {
        view->hide();
        result_text->setText(QStringLiteral(
            "No indicators from Ombrine's content-safety lexicon were found. A clean scan is not a certification "
            "that the manuscript is safe for children or that it contains none of the listed content. Review your "
            "declaration yourself before continuing."));
        return;
    }
    view->setVisible(!value_or(m_check, "locations", Json::array()).empty());
    QStringList lines { QStringLiteral("Possible content to review:") };
    const auto line = [&](const std::string &key, const Json &count) {
        QString text = QStringLiteral("• %1: %2 indicator(s)").arg(category_label(key)).arg(count.dump().c_str());
        // Flags a category that has indicators but is rated None, found through the parallel
        // ratings list.
        for (int i = 0; i < int(std::size(CATEGORIES)); ++i)
            if (key == CATEGORIES[i].key && chosen_value(*ratings[i]) == Json("none"))
                text += QStringLiteral(" — currently declared None");
        lines << text;
    };
    // Known categories are listed first in table order, then any other keys in the order the JSON
    // object gives them.
    for (const ContentCategory &category : CATEGORIES)
        if (const Json *count = member_or_null(counts, category.key))
            line(category.key, *count);
    for (const auto &[key, count] : counts.items())
        if (std::none_of(std::begin(CATEGORIES), std::end(CATEGORIES),
                [&key = key](const ContentCategory &category) { return key == category.key; }))
            line(key, count);
    // A hard block outranks the youth review, so only one of the two notices appears.
    if (flag_of(m_check, "hardBlockPendingReview"))
        lines
            << QString()
            << QStringLiteral(
                   "Youth-safety review required: one or more high-risk indicators need human review before this work "
                   "should be treated as appropriate for children.");
    else if (flag_of(m_check, "youthReviewRequired"))
        lines << QString()
              << QStringLiteral("Youth-safety review recommended: review the highlighted passages carefully before "
                                "treating this work "
                                "as appropriate for younger readers.");
    lines << QString()
          << QStringLiteral(
                 "These are deterministic text-pattern matches, not conclusions or an automatic rating. Review the "
                 "manuscript and adjust your declaration only if appropriate.");
    result_text->setText(lines.join(QLatin1Char('\n')));
}

void ContentDeclarationScreen::view_in_manuscript()
{
    // A stale check is redrawn as changed, and nothing else happens.
    if (!current()) {
        render_result();
        return;
    }
    // Captures the declaration before leaving, with m_review set, so the wizard holds the current
    // ratings and notes when the screen is left for the review.
    capture();
    m_review = true;
    leave({});
}

void ContentDeclarationScreen::capture()
{
    Json ratings_record = Json::object();
    // Every category is written, by index, through the parallel ratings list.
    for (int i = 0; i < int(std::size(CATEGORIES)); ++i)
        ratings_record[CATEGORIES[i].key] = chosen_value(*ratings[i]);
    Json declaration = wizard.section("contentDeclaration");
    declaration["ratings"] = ratings_record;
    declaration["additionalNotes"] = notes->toPlainText().trimmed().toStdString();
    declaration["contentCheck"] = m_check;
    // A confirmation is recorded only while the check matches the manuscript, so an edit made
    // after confirming is saved as unconfirmed.
    declaration["authorConfirmed"] = confirmed->isChecked() && current();
    wizard.set_section("contentDeclaration", std::move(declaration));
}

bool ContentDeclarationScreen::validate()
{
    // This also covers a check that never ran or failed.
    if (!current()) {
        render_result();
        inform(QStringLiteral("Run the Content Check on the current manuscript before continuing."));
        return false;
    }
    if (!confirmed->isChecked()) {
        inform(QStringLiteral("Confirm that you have reviewed the content declaration before continuing."));
        return false;
    }
    return true;
}

QualityCheckScreen::QualityCheckScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("quality_check"), QStringLiteral("Quality Check"), parent)
{
    setMinimumSize(700, 680);
    add_text(QStringLiteral("Ombrine checks the manuscript for technical problems that readers would notice. "
                            "Errors must be fixed before publishing; warnings and suggestions are yours to judge."));
    auto *row = new QHBoxLayout;
    summary = wrapped_plain_label();
    summary->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto *again = new QPushButton(QStringLiteral("Run Again"));
    row->addWidget(summary, 1);
    row->addWidget(again);
    body->addLayout(row);
    // Each title is paired with the member that receives its label, so the loop fills errors,
    // warnings and suggestions in turn.
    for (auto [title, label] : { std::pair { "Errors", &errors }, std::pair { "Warnings", &warnings },
             std::pair { "Suggestions", &suggestions } }) {
        auto *group = new QGroupBox(QString::fromUtf8(title));
        auto *layout = new QVBoxLayout(group);
        *label = wrapped_plain_label();
        layout->addWidget(*label);
        body->addWidget(group);
    }
    reviewed
        = add_confirmation(*body, QStringLiteral("I have reviewed the warnings and suggestions and want to continue."));
    body->addStretch(1);
    connect(again, &QPushButton::clicked, this, &QualityCheckScreen::run_check);
    // The check runs during construction. The saved review flag is restored only afterwards,
    // because run_check clears the box and sets the fingerprint the comparison needs.
    run_check();
    const Json saved = wizard.section("qualityCheck");
    reviewed->setChecked(flag_of(saved, "authorReviewed") && check_current(saved, m_fingerprint));
}

void QualityCheckScreen::run_check()
{
    // This screen recomputes the fingerprint on every run, with no cache.
    m_fingerprint = publishing::manuscript_fingerprint(wizard.document());
    m_report = publishing::quality_check(wizard.document().toPlainText());
    const publishing::QualityReport &report = *m_report;
    // Word counts use English grouping, so 12345 words show as 12,345.
    summary->setText(QStringLiteral("%1 words checked · %2 error(s) · %3 warning(s) · %4 suggestion(s)")
                         .arg(QLocale(QLocale::English).toString(report.words))
                         .arg(report.errors.size())
                         .arg(report.warnings.size())
                         .arg(report.suggestions.size()));
    errors->setText(bullets(report.errors, "No blocking technical errors were found."));
    warnings->setText(bullets(report.warnings, "No warnings were found."));
    suggestions->setText(bullets(report.suggestions, "No additional preparation suggestions were found."));
    // Every new report needs a fresh confirmation.
    reviewed->setChecked(false);
    // The primary button stays disabled while any error remains.
    primary->setEnabled(report.errors.isEmpty());
}

void QualityCheckScreen::capture()
{
    // Nothing is saved before a report exists.
    if (!m_report)
        return;
    Json check = m_report->to_json();
    const bool quiet = m_report->warnings.isEmpty() && m_report->suggestions.isEmpty();
    // Review counts when there are no errors and either nothing needs review or the box is
    // checked; one warning with an unchecked box saves false.
    check["authorReviewed"] = m_report->errors.isEmpty() && (quiet || reviewed->isChecked());
    check["manuscriptFingerprint"] = m_fingerprint.toStdString();
    wizard.set_section("qualityCheck", std::move(check));
}

bool QualityCheckScreen::validate()
{
    if (!m_report) {
        inform(QStringLiteral("Run the Quality Check before continuing."));
        return false;
    }
    if (!m_report->errors.isEmpty()) {
        wizard.prompter().warning(
            this, windowTitle(), QStringLiteral("Resolve the blocking error before continuing to publication."));
        return false;
    }
    // Warnings and suggestions do not block, but they need the confirmation box.
    if ((!m_report->warnings.isEmpty() || !m_report->suggestions.isEmpty()) && !reviewed->isChecked()) {
        inform(QStringLiteral("Review the warnings and suggestions, then confirm that you want to continue."));
        return false;
    }
    return true;
}

// Validates cover bytes and file name together. Valid means readable and JPEG or PNG; size and
// orientation only add warnings.
CoverCheck check_cover(const QByteArray &bytes, const QString &file_name)
{
    CoverCheck check;
    if (bytes.isEmpty()) {
        check.text = QStringLiteral("Choose a cover to run validation.");
        return check;
    }
    // The reader works on the bytes in memory, and the format comes from the content, not the
    // name.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    const QSize size = reader.size();
    // An image whose size cannot be read, or that has zero width or height, is refused.
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        check.text = QStringLiteral("Error: Ombrine could not read this image.");
        return check;
    }
    const QString suffix = QFileInfo(file_name).suffix().toLower();
    const bool named
        = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png");
    // Name and content are checked separately: PNG bytes in a file named .jpg pass, while JPEG
    // bytes named .gif fail.
    if (!named || (format != "png" && format != "jpeg" && format != "jpg")) {
        check.text = QStringLiteral("Error: Cover must be a JPEG or PNG image.");
        return check;
    }
    check.valid = true;
    check.format = format == "png" ? QStringLiteral("PNG") : QStringLiteral("JPEG");
    check.width = size.width();
    check.height = size.height();
    QStringList lines;
    // A square cover counts as not portrait.
    if (check.width >= check.height)
        lines << QStringLiteral("Warning: the cover is not portrait orientation.");
    // Either side below the minimum triggers the warning: 1600 × 2399 px does.
    if (check.width < 1600 || check.height < 2400)
        lines << QStringLiteral("Warning: %1 × %2 px is below the recommended 1600 × 2400 px.")
                     .arg(check.width)
                     .arg(check.height);
    // The Ready line appears only when there are no warnings; a cover with warnings is still
    // valid.
    if (lines.isEmpty())
        lines << QStringLiteral("Ready: %1 × %2 px %3 cover.").arg(check.width).arg(check.height).arg(check.format);
    check.text = lines.join(QLatin1Char('\n'));
    return check;
}

QString cover_design_address()
{
    // Application settings can override the address; otherwise the built-in default is used.
    return QSettings()
        .value(QStringLiteral("publishing/coverDesignAddress"), QStringLiteral("https://ombrine.example/cover-design"))
        .toString();
}

CoverScreen::CoverScreen(PublishWizard &wizard_, QWidget *parent)
    : WizardScreen(wizard_, QStringLiteral("cover"), QStringLiteral("Cover"), parent)
{
    setMinimumSize(720, 720);
    const Json cover = wizard.section("cover");
    add_text(QStringLiteral("Your cover is the first thing readers see in Ombrine Read. Choose the final front "
                            "cover image of this work."));
    // The address is HTML-escaped because this label is switched to rich text and opens external
    // links.
    auto *help = add_text(QStringLiteral("Need a cover? <a href=\"%1\">Find cover design help</a>.")
                              .arg(cover_design_address().toHtmlEscaped()));
    help->setTextFormat(Qt::RichText);
    help->setOpenExternalLinks(true);

    auto *row = new QHBoxLayout;
    preview = new QLabel(QStringLiteral("No cover selected"));
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(270, 405);
    preview->setMaximumSize(320, 480);
    preview->setStyleSheet(
        QStringLiteral("background: #ffffff; border: 1px dashed #d8d0c7; border-radius: 8px; color: #8a837c;"));
    row->addWidget(preview);
    auto *side = new QVBoxLayout;
    choose = new QPushButton(QStringLiteral("Choose Cover…"));
    file_name = wrapped_plain_label(QStringLiteral("No file selected"));
    side->addWidget(choose, 0, Qt::AlignLeft);
    side->addWidget(file_name);
    side->addWidget(wrapped_plain_label(QStringLiteral("Accepted: JPEG or PNG")));
    side->addWidget(wrapped_plain_label(QStringLiteral("Recommended: portrait orientation and at least 1600 × 2400 pixels.")));
    validation = wrapped_plain_label();
    validation->setStyleSheet(QStringLiteral("font-weight: 600;"));
    side->addWidget(validation);
    side->addStretch(1);
    row->addLayout(side, 1);
    body->addLayout(row);

    rights = add_confirmation(*body, QStringLiteral("I own this cover or have permission to use and publish it."));
    rights->setChecked(flag_of(cover, "rightsConfirmed"));
    ai_declaration = choice_box({ { "No generative AI used", "none" }, { "Generative AI used in part", "partial" },
                                    { "Generative AI used substantially", "substantial" } },
        true);
    select_value(*ai_declaration, value_or(cover, "aiDeclaration", nullptr));
    QFormLayout *form = add_form();
    form->addRow(QStringLiteral("Cover artwork declaration *"), ai_declaration);
    safety = add_confirmation(
        *body, QStringLiteral("I confirm the cover does not contain pornographic or explicit sexual imagery."));
    safety->setChecked(flag_of(cover, "safetyConfirmed"));
    body->addStretch(1);
    connect(choose, &QPushButton::clicked, this, &CoverScreen::choose_cover);

    // Cover bytes are kept in the wizard's sections, outside the JSON; the saved file name is used
    // only when bytes were restored.
    m_bytes = wizard.sections().cover_bytes;
    m_file_name = m_bytes.isEmpty() ? QString() : text_of(cover, "filename");
    show_cover();
}

void CoverScreen::choose_cover()
{
    const QString path = wizard.prompter().open_file_name(
        this, QStringLiteral("Choose Ombrine Read Cover"), {}, QStringLiteral("Cover Images (*.jpg *.jpeg *.png)"));
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return;
    try {
        // The size limit is checked against the file's reported size before reading, so an
        // oversized file is never loaded.
        if (QFileInfo(path).size() > MAX_COVER_BYTES)
            throw UserError("The picture is too large to use as a cover.");
        set_cover(read_whole_file(path), QFileInfo(path).fileName());
    } catch (const std::exception &error) {
        // On any failure the previous cover stays in place.
        wizard.prompter().warning(this, QStringLiteral("Unable to open cover"), error_text(error));
    }
}

void CoverScreen::set_cover(const QByteArray &bytes, const QString &name)
{
    m_bytes = bytes;
    m_file_name = name;
    show_cover();
}

void CoverScreen::show_cover()
{
    m_check = check_cover(m_bytes, m_file_name);
    file_name->setText(m_file_name.isEmpty() ? QStringLiteral("No file selected") : m_file_name);
    validation->setText(m_check.text);
    QPixmap picture;
    // The preview needs both a valid check and bytes that QPixmap can load; it is scaled to fit
    // 320 × 480 while keeping its shape.
    if (m_check.valid && picture.loadFromData(m_bytes)) {
        preview->setPixmap(picture.scaled(QSize(320, 480), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        preview->setPixmap({});
        // The placeholder text is set again after the picture is cleared.
        preview->setText(QStringLiteral("No cover selected"));
    }
}

void CoverScreen::capture()
{
    Json cover = wizard.section("cover");
    // Old file details are removed first, so an invalid cover leaves none of them behind.
    for (const char *key : { "filename", "format", "width", "height", "sha256" })
        cover.erase(key);
    if (m_check.valid) {
        cover["filename"] = m_file_name.toStdString();
        cover["format"] = m_check.format.toStdString();
        cover["width"] = m_check.width;
        cover["height"] = m_check.height;
        // The hash covers the exact bytes kept in the sections.
        cover["sha256"] = sha256_hex(m_bytes).toStdString();
        wizard.sections().cover_bytes = m_bytes;
    } else {
        // An invalid cover also drops the stored bytes.
        wizard.sections().cover_bytes.clear();
    }
    cover["rightsConfirmed"] = rights->isChecked();
    cover["aiDeclaration"] = chosen_value(*ai_declaration);
    cover["safetyConfirmed"] = safety->isChecked();
    wizard.set_section("cover", std::move(cover));
}

bool CoverScreen::validate()
{
    // Each condition has its own message, and all four must hold before the screen can continue.
    return require({
        { m_check.valid, "Choose a valid JPEG or PNG cover before continuing." },
        { rights->isChecked(), "Confirm that you have the right to use and publish this cover." },
        { ai_declaration->currentData().isValid(), "Complete the cover artwork declaration before continuing." },
        { safety->isChecked(), "Confirm that the cover meets Ombrine's cover-content requirement before continuing." },
    });
}

} // namespace ombrine

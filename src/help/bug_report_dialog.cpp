/*
 * Implements the report-a-problem dialog. The user fills in two descriptions, an area and a
 * diagnostics choice, sees a plain-text preview, and can copy the report or submit it through the
 * feedback sender. Every edit refreshes the preview, clears the submitted state and restarts a 250
 * ms single-shot timer that writes the draft, so the draft file follows the form. Submission is
 * asynchronous: submit() saves, disables the inputs and sets m_busy, and finished() clears it when
 * the sender reports back. The report id, its content signature and the submitted flag are stored
 * in the draft, so they survive a restart.
 */
#include "help/bug_report_dialog.h"

#include "common/errors.h"
#include "common/ids.h"
#include "help/feedback_sender.h"
#include "help/help_style.h"
#include "help/submission_log.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace ombrine {
namespace {

// Default status text, shown again after every edit.
const char *const READY = "Review your report, then choose Submit Report to send it.";
// Appended after the shared privacy text in the intro label.
const char *const INTRO_TAIL = " A draft is saved on this computer. Only Submit Report sends it to Tarnwick through "
                               "Cloudflare. Reports are stored privately for review; no attachments are sent.";

bool description_fits(const QString &text)
{
    // Length limits apply to the trimmed text, and the untrimmed text may not exceed the maximum
    // either, so padding whitespace cannot carry a field past the limit.
    const qsizetype trimmed = text.trimmed().size();
    return trimmed >= BugReportDialog::MIN_DESCRIPTION && trimmed <= BugReportDialog::MAX_DESCRIPTION
        && text.size() <= BugReportDialog::MAX_DESCRIPTION;
}

} // namespace

BugReportDialog::BugReportDialog(
    QWidget *parent, const QString &theme, bool night, const QString &draft_path, FeedbackSender *sender, bool packaged)
    : QDialog(parent)
    , m_sender(sender)
    , m_log(std::make_unique<SubmissionLog>(submission_log_path(draft_path)))
    , m_save_path(draft_path)
    , m_facts(collect_diagnostics(theme, night, packaged))
    , m_id(QString::fromStdString(uid()))
{
    // The dialog takes ownership of the sender, which is deleted along with it.
    m_sender->setParent(this);
    setWindowTitle(QStringLiteral("Report a Problem — Ombrine"));
    setProperty("help_context", QStringLiteral("report_problem"));
    resize(620, 620);
    setStyleSheet(QLatin1String(STYLE));

    auto *intro = new QLabel(QString::fromUtf8(PRIVACY) + QString::fromUtf8(INTRO_TAIL));
    intro->setWordWrap(true);
    trying = new QLineEdit;
    trying->setAccessibleName(QStringLiteral("What were you trying to do?"));
    happened = new QPlainTextEdit;
    happened->setAccessibleName(QStringLiteral("What happened?"));
    // Tab moves focus instead of typing a tab character into the description.
    happened->setTabChangesFocus(true);
    happened->setMinimumHeight(90);
    area = new QComboBox;
    area->addItems(REPORT_AREAS);
    include = new QCheckBox(QStringLiteral("Include Ombrine diagnostic information"));
    include->setChecked(true);
    preview = new QPlainTextEdit;
    preview->setReadOnly(true);
    preview->setAccessibleName(QStringLiteral("Report preview"));
    preview->setTabChangesFocus(true);
    status = new QLabel(QString::fromUtf8(READY));
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);
    copy_button = new QPushButton(QStringLiteral("Copy Report"));
    submit_button = new QPushButton(QStringLiteral("Submit Report"));
    close_button = new QPushButton(QStringLiteral("Close"));
    // No button is auto-default, so Enter in a field never submits or closes the dialog.
    for (QPushButton *button : { copy_button, submit_button, close_button })
        button->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("What were you trying to do?"), trying);
    form->addRow(QStringLiteral("What happened?"), happened);
    form->addRow(QStringLiteral("Area"), area);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(copy_button);
    buttons->addStretch(1);
    buttons->addWidget(submit_button);
    buttons->addWidget(close_button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(include);
    layout->addWidget(preview, 1);
    layout->addWidget(status);
    layout->addLayout(buttons);

    save_timer = new QTimer(this);
    // Each edit restarts the timer, so a burst of typing leads to one save 250 ms after the last
    // keystroke.
    save_timer->setSingleShot(true);
    save_timer->setInterval(250);
    connect(save_timer, &QTimer::timeout, this, &BugReportDialog::save_now);

    // Restore runs before the edit signals are connected, so filling the fields from a draft does
    // not call edited(), which would clear the submitted flag and schedule a save.
    restore();
    refresh_preview();

    connect(trying, &QLineEdit::textChanged, this, &BugReportDialog::edited);
    connect(happened, &QPlainTextEdit::textChanged, this, &BugReportDialog::edited);
    connect(area, &QComboBox::currentIndexChanged, this, &BugReportDialog::edited);
    connect(include, &QCheckBox::toggled, this, &BugReportDialog::edited);
    connect(copy_button, &QPushButton::clicked, this, &BugReportDialog::copy_report);
    connect(submit_button, &QPushButton::clicked, this, &BugReportDialog::submit);
    connect(close_button, &QPushButton::clicked, this, &BugReportDialog::reject);
    // The sender reports the outcome of send() later through this signal.
    connect(m_sender, &FeedbackSender::finished, this, &BugReportDialog::finished);
}

BugReportDialog::~BugReportDialog() = default;

void BugReportDialog::restore()
{
    // With no draft file, the fresh id and diagnostics from the constructor stay in place.
    if (!QFileInfo::exists(m_save_path))
        return;
    QString why;
    // A readable draft replaces the fields, diagnostics, id, signature and submitted flag.
    if (const std::optional<FeedbackDraft> draft = read_draft(m_save_path, &why)) {
        apply(*draft);
        status->setText(m_submitted
                ? QStringLiteral("Your previous report was submitted.")
                : QStringLiteral("Your saved draft is restored. It has not been sent automatically."));
        return;
    }
    m_log->error(QStringLiteral("Could not restore the feedback draft: ") + why);
    // The unreadable draft stays as it is; writing continues in a recovered draft,
    // the newest readable one when an earlier session already made one.
    const QDir folder = QFileInfo(m_save_path).absoluteDir();
    // Recovered drafts are sorted newest first by modification time, and the first readable one is
    // reused.
    const QStringList recovered
        = folder.entryList({ QStringLiteral("draft-recovered-*.json") }, QDir::Files, QDir::Time);
    // Cleared so that an empty path after the loop means none was readable.
    m_save_path.clear();
    for (const QString &name : recovered) {
        if (const std::optional<FeedbackDraft> draft = read_draft(folder.filePath(name))) {
            m_save_path = folder.filePath(name);
            apply(*draft);
            break;
        }
    }
    // Otherwise a new, uniquely named file takes the writing, and the unreadable file is never the
    // save target again.
    if (m_save_path.isEmpty())
        m_save_path = folder.filePath(QStringLiteral("draft-recovered-%1.json").arg(QString::fromStdString(uid())));
    status->setText(QStringLiteral("The previous draft could not be read and was left untouched. New writing will be "
                                   "saved separately."));
}

void BugReportDialog::apply(const FeedbackDraft &draft)
{
    trying->setText(draft.trying);
    happened->setPlainText(draft.happened);
    // An area not in the list (index -1) selects the first one.
    area->setCurrentIndex(std::max(0, int(REPORT_AREAS.indexOf(draft.area))));
    include->setChecked(draft.include);
    // Diagnostics come from the draft, so a restored report keeps what was collected when it was
    // written.
    m_facts = draft.facts;
    m_id = draft.id;
    m_signature = draft.signature;
    m_submitted = draft.submitted;
    // A submitted report cannot be sent again until it is edited.
    submit_button->setEnabled(!m_submitted);
}

FeedbackDraft BugReportDialog::current() const
{
    FeedbackDraft draft;
    draft.trying = trying->text();
    draft.happened = happened->toPlainText();
    draft.area = area->currentText();
    draft.include = include->isChecked();
    draft.facts = m_facts;
    draft.id = m_id;
    draft.signature = m_signature;
    draft.submitted = m_submitted;
    return draft;
}

void BugReportDialog::edited()
{
    // Any change makes the report sendable again; while a send is in progress, the button stays
    // off until finished().
    m_submitted = false;
    if (!m_busy)
        submit_button->setEnabled(true);
    refresh_preview();
    status->setText(QString::fromUtf8(READY));
    save_timer->start();
}

void BugReportDialog::refresh_preview()
{
    // Diagnostics appear in the preview only when the box is ticked.
    const std::optional<Diagnostics> facts = include->isChecked() ? std::optional<Diagnostics>(m_facts) : std::nullopt;
    preview->setPlainText(format_report(area->currentText(), trying->text(), happened->toPlainText(), facts));
}

bool BugReportDialog::save_now()
{
    // Stopping the timer avoids writing the same state a second time when this is called directly.
    save_timer->stop();
    try {
        save_draft(m_save_path, draft_json(current()));
        return true;
    } catch (const std::exception &error) {
        m_log->error(QStringLiteral("Could not save the feedback draft: ") + error_text(error));
        status->setText(QStringLiteral("Could not save the draft on this computer. Keep this window open and use Copy "
                                       "Report to preserve your writing."));
        // Callers stop on false: submit() sends nothing and the window does not close, so unsaved
        // writing is not lost.
        return false;
    }
}

Json BugReportDialog::payload() const
{
    // Diagnostics become an empty object when excluded; submit() adds the id.
    return Json {
        { "schemaVersion", 1 },
        { "area", area->currentText().toStdString() },
        { "trying", trying->text().toStdString() },
        { "happened", happened->toPlainText().toStdString() },
        { "diagnostics", include->isChecked() ? diagnostics_json(m_facts) : Json::object() },
    };
}

void BugReportDialog::submit()
{
    // Ignores clicks while a send is in progress or after a success.
    if (m_busy || m_submitted)
        return;
    if (!description_fits(trying->text()) || !description_fits(happened->toPlainText())) {
        status->setText(
            QStringLiteral("Describe what you tried and what happened using 3–4000 characters in each field. "
                           "Your writing is kept."));
        return;
    }
    Json report = payload();
    // The signature is the encoded report without its id. Unchanged content keeps its id across
    // retries, even after a restart because the signature is saved, while any change gets a fresh
    // id.
    const QString signature = QString::fromUtf8(encoded(report));
    if (signature != m_signature) {
        m_id = QString::fromStdString(uid());
        m_signature = signature;
    }
    report["id"] = m_id.toStdString();
    // The size limit is checked with the id included, on the exact bytes that will be sent.
    if (encoded(report).size() > MAX_PAYLOAD_BYTES) {
        status->setText(
            QStringLiteral("This report is too large. Shorten the descriptions or use Copy Report and email ")
            + m_sender->config().support_email + QLatin1Char('.'));
        return;
    }
    // The draft, now holding the id and signature, is written before sending; if that fails,
    // nothing is sent.
    if (!save_now())
        return;
    m_busy = true;
    set_inputs_enabled(false);
    status->setText(QStringLiteral("Submitting report… Your draft is saved on this computer."));
    try {
        // A synchronous throw undoes the busy state here; otherwise finished() does.
        m_sender->send(report);
    } catch (const std::exception &error) {
        m_log->error(QStringLiteral("Could not submit the report: ") + error_text(error));
        m_busy = false;
        set_inputs_enabled(true);
        status->setText(
            QStringLiteral("Submission failed. Your report is kept. Try again or use Copy Report and email ")
            + m_sender->config().support_email + QLatin1Char('.'));
    }
}

void BugReportDialog::finished(bool ok, const QString &message)
{
    m_busy = false;
    m_submitted = ok;
    set_inputs_enabled(true);
    // Must follow set_inputs_enabled(true), which re-enables Submit; a success turns it back off.
    submit_button->setEnabled(!ok);
    QString shown = message;
    // Saving after a success records the submitted flag, so a reopened draft shows that the report
    // was sent.
    if (ok && !save_now())
        shown += QStringLiteral(" The local receipt could not be saved; keep this reference number.");
    status->setText(shown);
}

void BugReportDialog::set_inputs_enabled(bool enabled)
{
    // Copy and Close stay usable while sending.
    for (QWidget *input : std::initializer_list<QWidget *> { trying, happened, area, include, submit_button })
        input->setEnabled(enabled);
}

void BugReportDialog::copy_report()
{
    // Copies the preview as shown, so diagnostics are included only if ticked, and the report id
    // is not included.
    QGuiApplication::clipboard()->setText(preview->toPlainText());
    status->setText(QStringLiteral("Report copied to clipboard."));
}

bool BugReportDialog::may_close()
{
    // While a send is in progress the dialog stays open; otherwise closing requires a successful
    // save.
    if (m_busy) {
        status->setText(QStringLiteral("Please wait for submission to finish. Your draft is already saved."));
        return false;
    }
    return save_now();
}

void BugReportDialog::reject()
{
    // The Close button and Escape both end up here.
    if (may_close())
        QDialog::reject();
}

void BugReportDialog::closeEvent(QCloseEvent *event)
{
    // The window's close control ends up here; a failed save ignores the event and keeps the
    // window open.
    if (may_close())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace ombrine

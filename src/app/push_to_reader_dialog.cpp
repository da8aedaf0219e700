/*
 * Builds a two-step modal dialog that sends the open manuscript to chosen readers. The constructor
 * takes the manuscript text, the manifest fields and any selection into m_payload once. Step one
 * picks a push type, and step two lists readers from the controller's store with check boxes. push
 * copies the payload, submits preparation of snapshots to the controller's worker and starts a 100
 * ms timer. poll waits for that task, then finish asks the bridge to send each snapshot and
 * reports the outcome in the message label.
 */
#include "app/push_to_reader_dialog.h"

#include "app/add_reader_dialog.h"
#include "app/author_dialog_style.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_controller.h"
#include "app/reader_popup.h"
#include "app/reader_setup.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// Each pair holds a shown label and a stored type, in the order the radio buttons appear. The type
// string is what push_type returns and what the payload carries.
constexpr const char *TYPES[][2] = { { "Whole Document", "whole" }, { "Recent Changes", "recent" },
    { "Chapter(s)", "chapters" }, { "Scene(s)", "scenes" }, { "Selected Text", "selection" } };

// A missing or non-string member gives an empty string.
std::string manifest_text(const Json &manifest, const char *key)
{
    const Json *value = member_or_null(manifest, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

} // namespace

PushToReaderDialog::PushToReaderDialog(ReaderController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
{
    MainWindow &window = controller.window();
    PagedEditor *editor = window.editor();
    const Json &manifest = window.project().manifest;
    // The manifest's projectId fills both the document id and the project id of the payload.
    m_payload.document_id = manifest_text(manifest, "projectId");
    m_payload.project_id = m_payload.document_id;
    m_payload.title = manifest_text(manifest, "title");
    // The text is taken when the dialog opens, so edits made while it is open are not pushed.
    m_payload.content = editor->document->toPlainText().toStdString();
    m_payload.source_version = manifest_text(manifest, "revisionId");
    m_payload.author_name = manifest_text(manifest, "author");
    // The selection is recorded only here. Selected Text is enabled only if a selection existed
    // when the dialog opened.
    if (editor->cursor.hasSelection()) {
        m_has_selection = true;
        m_payload.selection_range = reader::Range(editor->cursor.selectionStart(), editor->cursor.selectionEnd());
    }

    setWindowTitle(QStringLiteral("Push to Reader — Ombrine"));
    setModal(true);
    resize(620, 390);
    setMinimumSize(560, 350);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 18);
    layout->setSpacing(10);
    steps = new QStackedWidget(this);
    layout->addWidget(steps, 1);

    auto *first = new QWidget;
    auto *first_layout = new QVBoxLayout(first);
    first_layout->setContentsMargins(0, 0, 0, 0);
    QLabel *step1 = section_label(QStringLiteral("STEP 1 OF 2  ·  CONTENT"), first);
    QLabel *question = plain_label(QStringLiteral("What would you like to push?"), first);
    mark_title(*question);
    first_layout->addWidget(step1);
    first_layout->addWidget(question);
    QVBoxLayout *choices = nullptr;
    QFrame *card = reader_card(first, &choices);
    types = new QButtonGroup(this);
    // Each radio button carries its type in the pushType property, which push_type reads back.
    for (const auto &[label, type] : TYPES) {
        auto *choice = new QRadioButton(QString::fromUtf8(label), card);
        choice->setProperty("pushType", QString::fromUtf8(type));
        types->addButton(choice);
        choices->addWidget(choice);
        if (QLatin1String(type) == QLatin1String("selection"))
            choice->setEnabled(m_has_selection);
        // Whole Document starts checked, so a type is chosen even if the writer changes nothing.
        if (QLatin1String(type) == QLatin1String("whole"))
            choice->setChecked(true);
    }
    first_layout->addWidget(card);
    first_layout->addStretch(1);
    steps->addWidget(first);

    auto *second = new QWidget;
    auto *second_layout = new QVBoxLayout(second);
    second_layout->setContentsMargins(0, 0, 0, 0);
    QLabel *step2 = section_label(QStringLiteral("STEP 2 OF 2  ·  READERS"), second);
    QLabel *choose = plain_label(QStringLiteral("Choose readers"), second);
    mark_title(*choose);
    second_layout->addWidget(step2);
    second_layout->addWidget(choose);
    readers = new QListWidget(second);
    readers->setAccessibleName(QStringLiteral("Readers"));
    second_layout->addWidget(readers, 1);
    auto *reader_buttons = new QHBoxLayout;
    add_readers = new QPushButton(QStringLiteral("Add Readers"), second);
    select_all = new QPushButton(QStringLiteral("Select all eligible readers"), second);
    reader_buttons->addWidget(add_readers);
    reader_buttons->addWidget(select_all);
    reader_buttons->addStretch(1);
    second_layout->addLayout(reader_buttons);
    recent_note = plain_label(QStringLiteral("Sends the current document with a report of changed/deleted passages, "
                                             "relative to each reader’s last receipt."),
        second);
    mark_subtitle(*recent_note);
    // Hidden until go_on knows the type; only Recent Changes shows it.
    recent_note->hide();
    second_layout->addWidget(recent_note);
    steps->addWidget(second);

    message = plain_label(QString(), this);
    message->setObjectName(QStringLiteral("pushMessage"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    continue_button = new QPushButton(QStringLiteral("Continue"), this);
    push_button = new QPushButton(QStringLiteral("Push to Reader"), this);
    mark_primary(*continue_button);
    mark_primary(*push_button);
    // Only Continue shows on step one, and go_on swaps it for Push.
    push_button->hide();
    row->addWidget(close);
    row->addWidget(continue_button);
    row->addWidget(push_button);
    layout->addLayout(row);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(continue_button, &QPushButton::clicked, this, &PushToReaderDialog::go_on);
    connect(push_button, &QPushButton::clicked, this, &PushToReaderDialog::push);
    // Checks every item in the list, whatever its current state.
    connect(select_all, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < readers->count(); ++i)
            readers->item(i)->setCheckState(Qt::Checked);
    });
    // After a reader is added the list is rebuilt, and reload_readers keeps the existing ticks.
    connect(add_readers, &QPushButton::clicked, this, [this] {
        AddReaderDialog dialog(m_controller.store(), m_controller.window().prompter(), this);
        if (m_controller.window().prompter().run(dialog) == QDialog::Accepted)
            reload_readers();
    });
    // The timer only polls the worker task: push starts it, and poll stops it once the task is
    // ready.
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &PushToReaderDialog::poll);
}

QString PushToReaderDialog::push_type() const
{
    QAbstractButton *chosen = types->checkedButton();
    // Falls back to whole when no button is checked.
    return chosen ? chosen->property("pushType").toString() : QStringLiteral("whole");
}

void PushToReaderDialog::go_on()
{
    const QString type = push_type();
    // Chapter and scene pushes are refused with a message, and the dialog stays on step one.
    if (type == QLatin1String("chapters") || type == QLatin1String("scenes")) {
        message->setText(QStringLiteral(
            "Chapter and scene selection will become available when document structure has been defined."));
        return;
    }
    // The type enters the stored payload only now, so push sends the choice made at Continue.
    m_payload.push_type = type.toStdString();
    steps->setCurrentIndex(1);
    continue_button->hide();
    push_button->show();
    recent_note->setVisible(type == QLatin1String("recent"));
    resize(660, 560);
    reload_readers();
}

void PushToReaderDialog::reload_readers()
{
    // Checked ids are collected before clearing so a reload keeps the writer's ticks; ids no
    // longer in the store drop out.
    std::vector<std::string> checked;
    for (int i = 0; i < readers->count(); ++i)
        if (readers->item(i)->checkState() == Qt::Checked)
            checked.push_back(readers->item(i)->data(Qt::UserRole).toString().toStdString());
    readers->clear();
    std::vector<reader::ReaderEntry> entries;
    try {
        entries = m_controller.store().readers();
    } catch (const std::exception &failure) {
        message->setText(error_text(failure));
        return;
    }
    for (const reader::ReaderEntry &entry : entries) {
        QString shown = QString::fromStdString(entry.name);
        // The email is appended only when present and different from the name, so a reader named
        // by address shows it once.
        if (!entry.email.empty() && entry.email != entry.name)
            shown += QStringLiteral(" · ") + QString::fromStdString(entry.email);
        auto *item = new QListWidgetItem(shown, readers);
        item->setData(Qt::UserRole, QString::fromStdString(entry.id));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(
            std::find(checked.begin(), checked.end(), entry.id) != checked.end() ? Qt::Checked : Qt::Unchecked);
    }
    message->setText(entries.empty() ? QStringLiteral("No readers have been added yet.")
                                     : QStringLiteral("Select recipients from your reader list."));
}

void PushToReaderDialog::push()
{
    if (busy())
        return;
    std::vector<std::string> recipients;
    for (int i = 0; i < readers->count(); ++i)
        if (readers->item(i)->checkState() == Qt::Checked)
            recipients.push_back(readers->item(i)->data(Qt::UserRole).toString().toStdString());
    if (recipients.empty()) {
        message->setText(QStringLiteral("Select at least one reader."));
        return;
    }
    // A copy, so the stored payload keeps its selection range for any later push.
    reader::PushPayload payload = m_payload;
    // Only a selection push keeps the range; every other type sends none.
    if (payload.push_type != "selection")
        payload.selection_range.reset();
    message->setText(QStringLiteral("Preparing immutable snapshots…"));
    push_button->setEnabled(false);
    reader::ReaderService *service = m_controller.setup().service();
    // The task captures the service pointer and copies of the payload and recipients, so it
    // touches no widget of the dialog.
    m_task = m_controller.worker().submit(
        [service, payload = std::move(payload), recipients] { return service->prepare(payload, recipients); });
    m_poll.start();
}

void PushToReaderDialog::poll()
{
    if (!m_task.ready())
        return;
    m_poll.stop();
    // The finished task is taken out of m_task before its result is handled.
    const Task<std::vector<reader::Snapshot>> task = m_task;
    m_task = {};
    if (task.failed()) {
        // A failed preparation re-enables Push so the writer can try again.
        message->setText(task.error() + QStringLiteral("\nSaved deliveries remain available in Reader Sync."));
        push_button->setEnabled(true);
        return;
    }
    finish(task.get());
}

void PushToReaderDialog::finish(const std::vector<reader::Snapshot> &snapshots)
{
    QString failure;
    // Every snapshot is sent even after a failure, but only the last error text is kept for the
    // message.
    for (const reader::Snapshot &snapshot : snapshots) {
        try {
            m_controller.setup().bridge()->send_snapshot(snapshot.snapshot_id);
        } catch (const std::exception &error) {
            failure = error_text(error);
        }
    }
    if (!failure.isEmpty()) {
        // Saved, but nothing can collect them until the connection runs.
        message->setText(QStringLiteral("%1 snapshot(s) saved, but the Reader connection could not start: %2\nSaved "
                                        "deliveries remain available in Reader Sync.")
                             .arg(snapshots.size())
                             .arg(failure));
        push_button->setEnabled(true);
        return;
    }
    // On success Push stays disabled and the controller refreshes. The count is the number of
    // snapshots that prepare returned.
    message->setText(QStringLiteral("%1 snapshot(s) queued. Receipt is confirmed when Reader syncs. See Reader Sync "
                                    "for status/retry.")
                         .arg(snapshots.size()));
    m_controller.refresh(true);
}

} // namespace ombrine

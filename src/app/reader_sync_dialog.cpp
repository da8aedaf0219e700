/*
 * Shows outgoing reader deliveries, refreshed every REFRESH_INTERVAL milliseconds, and retries the
 * selected one. reload rebuilds the list from three sources: the bridge's snapshot deliveries, its
 * comment action deliveries, and the review actions still flagged pending in the project settings.
 * Each item is tagged with a kind and an id under KIND_ROLE and ID_ROLE. retry reads those tags to
 * choose between resending through the bridge and handing a review action over again through the
 * notes controller, then reloads.
 */
#include "app/reader_sync_dialog.h"

#include "app/author_dialog_style.h"
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/reader_controller.h"
#include "app/reader_popup.h"
#include "app/reader_review.h"
#include "app/reader_setup.h"
#include "common/errors.h"
#include "reader_integration/local_wifi_reader_transport.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace ombrine {

namespace {

QString text_member(const Json &object, const char *key)
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

QString action_label(const QString &action)
{
    if (action == QLatin1String("reply"))
        return QStringLiteral("Reply");
    if (action == QLatin1String("resolve"))
        return QStringLiteral("Resolve");
    if (action == QLatin1String("dismiss"))
        return QStringLiteral("Dismiss");
    if (action == QLatin1String("reopen"))
        return QStringLiteral("Reopen");
    return QStringLiteral("Feedback action");
}

// Capitalises only the first letter, so "pending" shows as "Pending"; an empty state stays empty.
QString state_shown(const std::string &state)
{
    QString shown = QString::fromStdString(state);
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

} // namespace

ReaderSyncDialog::ReaderSyncDialog(ReaderController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
{
    setWindowTitle(QStringLiteral("Reader Sync — Ombrine"));
    setModal(true);
    resize(820, 560);
    setMinimumSize(700, 470);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);
    QLabel *title = plain_label(QStringLiteral("Reader Sync"), this);
    mark_title(*title);
    QLabel *subtitle = plain_label(QStringLiteral("Manuscript pushes and author feedback actions are retained until "
                                                  "Reader acknowledges them."),
        this);
    mark_subtitle(*subtitle);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    QLabel *section = plain_label(QStringLiteral("Pending and recent activity"), this);
    QFont bold = section->font();
    bold.setBold(true);
    section->setFont(bold);
    layout->addWidget(section);
    activity = new QListWidget(this);
    activity->setAccessibleName(QStringLiteral("Pending and recent activity"));
    layout->addWidget(activity, 1);
    auto *row = new QHBoxLayout;
    retry_button = new QPushButton(QStringLiteral("Retry selected item"), this);
    row->addWidget(retry_button);
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    mark_primary(*close);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(retry_button, &QPushButton::clicked, this, &ReaderSyncDialog::retry);
    // Polled rather than signalled, so state changes made by the bridge appear within two seconds
    // while the dialog is open.
    m_timer.setInterval(REFRESH_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &ReaderSyncDialog::reload);
    m_timer.start();
    // Filled once right away, so the list is not empty during the first interval.
    reload();
}

void ReaderSyncDialog::reload()
{
    // The selection is kept as a kind and id, because clear() below deletes the items and this
    // pointer with them.
    QListWidgetItem *current = activity->currentItem();
    const QString kept_kind = current ? current->data(KIND_ROLE).toString() : QString();
    const QString kept_id = current ? current->data(ID_ROLE).toString() : QString();
    std::map<std::string, QString> names;
    // Names are best effort: a failing store leaves the map empty.
    try {
        for (const reader::ReaderEntry &entry : m_controller.store().readers())
            names[entry.id] = QString::fromStdString(entry.name);
    } catch (const std::exception &) {
        // Unknown readers show as "Reader".
    }
    auto reader_name = [&names](const std::string &id) {
        const auto found = names.find(id);
        return found == names.end() || found->second.isEmpty() ? QStringLiteral("Reader") : found->second;
    };
    auto add = [this](const QString &text, const QString &error, const QString &kind, const QString &id) {
        auto *item = new QListWidgetItem(text, activity);
        // The error is escaped so that markup inside it is shown as text in the tooltip.
        item->setToolTip(error.toHtmlEscaped());
        item->setData(KIND_ROLE, kind);
        item->setData(ID_ROLE, id);
        return item;
    };
    activity->clear();
    try {
        reader::LocalWifiReaderTransport &bridge = *m_controller.setup().bridge();
        for (const reader::SnapshotDelivery &delivery : bridge.delivery_status()) {
            QString title = text_member(delivery.payload, "document_title");
            if (title.isEmpty())
                title = QStringLiteral("Untitled manuscript");
            add(title + QStringLiteral(" · ") + reader_name(delivery.reader) + QStringLiteral(" · Manuscript · ")
                    + state_shown(delivery.state) + QStringLiteral(" · ") + text_member(delivery.payload, "created_at"),
                QString::fromStdString(delivery.error), QStringLiteral("snapshot"),
                QString::fromStdString(delivery.id));
        }
        for (const reader::ActionDelivery &action : bridge.comment_action_status()) {
            add(reader_name(action.reader) + QStringLiteral(" · ") + action_label(text_member(action.payload, "action"))
                    + QStringLiteral(" · ") + state_shown(action.state) + QStringLiteral(" · ")
                    + text_member(action.payload, "created_at"),
                QString::fromStdString(action.error), QStringLiteral("action"), QString::fromStdString(action.id));
        }
    } catch (const std::exception &failure) {
        // This item carries an empty kind and id. retry matches no branch for it, and it is never
        // reselected.
        add(QStringLiteral("Reader Sync unavailable: ") + error_text(failure), {}, {}, {});
    }
    // The writer's actions that never reached the journal.
    std::map<std::string, QString> comment_readers;
    // Reader names for pending review actions come from notifications, keyed by comment id. A
    // later notification for the same comment overwrites the earlier name.
    for (const reader::Notification &each : m_controller.notifications())
        comment_readers[text_member(each.annotation, "comment_id").toStdString()]
            = text_member(each.annotation, "reader_name");
    for (const review::PendingAction &pending : review::pending(m_controller.window().project().settings)) {
        // operator[] inserts an empty name for an unknown id, which then falls back to "Reader".
        QString name = comment_readers[pending.comment_id];
        if (name.isEmpty())
            name = QStringLiteral("Reader");
        add(name + QStringLiteral(" · ") + action_label(QString::fromStdString(pending.action))
                + QStringLiteral(" · Not queued"),
            QString::fromStdString(pending.error), QStringLiteral("review"),
            QString::fromStdString(pending.comment_id));
    }
    for (int i = 0; i < activity->count(); ++i) {
        QListWidgetItem *item = activity->item(i);
        // An empty id never matches. When the old item is gone, the list is left with no
        // selection.
        if (item->data(KIND_ROLE).toString() == kept_kind && item->data(ID_ROLE).toString() == kept_id
            && !kept_id.isEmpty()) {
            activity->setCurrentItem(item);
            break;
        }
    }
}

void ReaderSyncDialog::retry()
{
    // With nothing selected, the function returns without reloading.
    QListWidgetItem *item = activity->currentItem();
    if (!item)
        return;
    const QString kind = item->data(KIND_ROLE).toString();
    const std::string id = item->data(ID_ROLE).toString().toStdString();
    try {
        reader::LocalWifiReaderTransport &bridge = *m_controller.setup().bridge();
        if (kind == QLatin1String("snapshot")) {
            bridge.send_snapshot(id);
        } else if (kind == QLatin1String("action")) {
            bridge.send_comment_action(id);
        } else if (kind == QLatin1String("review")) {
            // A failed hand-over becomes a UserError so it reaches the same warning as a bridge
            // failure.
            const CommentActionOutcome outcome = m_controller.window().notes->retry_reader_action(id);
            if (!outcome.handed_over)
                throw UserError(outcome.error);
        }
    } catch (const std::exception &failure) {
        reader_warning(
            m_controller.window().prompter(), this, QStringLiteral("Delivery unavailable"), error_text(failure));
    }
    // Reloaded even after a failure, so the row shows the state the retry left behind.
    reload();
}

} // namespace ombrine

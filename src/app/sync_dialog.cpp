/*
 * A modal dialog that drives the receiving side of write sync and the pairing screens. Discovery,
 * the pairing exchange and pulls run as tasks on a SerialWorker, and a 100 ms timer polls them and
 * finishes each on the GUI thread. look and start_sync start a search, pairing or pull only when
 * no pairing or pull is running. A new computer goes through start_sync, ask_code, a pairing task,
 * finish_pairing, pull and finish_pull, which hands the project to SyncController::apply.
 * allow_copying shows this computer's code while the peer keeps the pairing open.
 */
#include "app/sync_dialog.h"

#include "app/document_session.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_setup.h"
#include "app/sync_controller.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_store.h"

#include "common/errors.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <chrono>

namespace ombrine {

namespace {

// How long each discovery run listens before returning the peers found.
constexpr auto DISCOVERY_TIME = std::chrono::seconds(2);

// A changed identity takes precedence over "not paired yet". A paired, unchanged peer shows its
// name alone.
QString peer_text(const reader::DiscoveredPeer &peer, SyncController &controller)
{
    QString text = QString::fromStdString(peer.name);
    if (controller.client().changed(peer))
        text += QStringLiteral(" — identity changed, not trusted");
    else if (!controller.client().paired(peer.device_id))
        text += QStringLiteral(" — not paired yet");
    return text;
}

} // namespace

// Splits into groups of four characters joined by spaces, so "abcdefghij" becomes "abcd efgh ij".
// An empty fingerprint gives an empty string.
QString grouped_fingerprint(const std::string &fingerprint)
{
    QStringList groups;
    for (std::size_t at = 0; at < fingerprint.size(); at += 4)
        groups << QString::fromStdString(fingerprint.substr(at, 4));
    return groups.join(u' ');
}

SyncDialog::SyncDialog(SyncController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_worker(std::make_unique<SerialWorker>())
{
    setWindowTitle(QStringLiteral("Sync Document"));
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("FROM:")));
    sources = new QListWidget;
    sources->setObjectName(QStringLiteral("syncSources"));
    sources->setMinimumHeight(110);
    layout->addWidget(sources);
    layout->addWidget(new QLabel(QStringLiteral("TO: %1 (This Computer)").arg(controller.host_name())));
    status = new QLabel;
    status->setWordWrap(true);
    status->setObjectName(QStringLiteral("syncStatus"));
    layout->addWidget(status);

    layout->addWidget(new QLabel(QStringLiteral("Paired computers:")));
    paired = new QListWidget;
    paired->setMaximumHeight(80);
    layout->addWidget(paired);
    auto *paired_row = new QHBoxLayout;
    allow_button = new QPushButton(QStringLiteral("Allow another computer to copy from this one…"));
    forget_button = new QPushButton(QStringLiteral("Forget"));
    paired_row->addWidget(allow_button);
    paired_row->addStretch();
    paired_row->addWidget(forget_button);
    layout->addLayout(paired_row);

    auto *buttons = new QDialogButtonBox;
    sync_button = buttons->addButton(QStringLiteral("Sync"), QDialogButtonBox::AcceptRole);
    again_button = buttons->addButton(QStringLiteral("Look again"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // The Sync button has AcceptRole, but the dialog is not connected to accepted. The dialog
    // closes only when finish_pull calls accept.
    connect(sync_button, &QPushButton::clicked, this, [this] { start_sync(); });
    connect(again_button, &QPushButton::clicked, this, [this] { look(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(allow_button, &QPushButton::clicked, this, [this] { allow_copying(); });
    connect(forget_button, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = paired->currentItem()) {
            m_controller.forget(item->data(Qt::UserRole).toString().toStdString());
            fill_paired();
        }
    });
    // Forget needs a selected row.
    connect(paired, &QListWidget::currentRowChanged, this, [this](int row) { forget_button->setEnabled(row >= 0); });
    connect(sources, &QListWidget::currentRowChanged, this,
        [this](int row) { sync_button->setEnabled(row >= 0 && !m_pull && !m_pairing); });
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
    fill_paired();
    // Discovery starts as soon as the dialog is built.
    look();
}

// Clearing busy lets capture_now serve again once the dialog is gone.
SyncDialog::~SyncDialog()
{
    // A pull over a slow network finishes on its own; nothing waits for it,
    // and this computer serves again.
    if (m_pull)
        m_controller.busy = false;
    // Lets any running network task finish on its own instead of blocking the dialog's close.
    SerialWorker::release_without_waiting(std::move(m_worker));
}

void SyncDialog::fill_paired()
{
    paired->clear();
    for (const reader::WritePeerRecord &peer : m_controller.reader_setup().store()->write_peers()) {
        // Peers with role "source" are ones this computer pulls from; any other role is shown as
        // allowed to copy from here.
        auto *item = new QListWidgetItem(QStringLiteral("%1 — %2").arg(QString::fromStdString(peer.name),
            peer.role == "source" ? QStringLiteral("copies to this computer")
                                  : QStringLiteral("may copy from this computer")));
        // The device id rides in UserRole, so Forget can name the record.
        item->setData(Qt::UserRole, QString::fromStdString(peer.device));
        paired->addItem(item);
    }
    // Disabled until a row is chosen again.
    forget_button->setEnabled(false);
}

void SyncDialog::look()
{
    // Ignored while any task runs. The worker is serial, and m_found must not change under a
    // pairing or pull.
    if (m_search || m_pull || m_pairing)
        return;
    sources->clear();
    m_found.clear();
    sync_button->setEnabled(false);
    again_button->setEnabled(false);
    status->setText(QString::fromUtf8(SYNC_SEARCHING));
    // The id, targets and port are copied, so the task does not touch the controller from the
    // worker thread.
    const std::string own = m_controller.peer().device_id();
    const QList<QHostAddress> targets = m_controller.targets();
    const quint16 port = m_controller.discovery_port();
    m_search = m_worker->submit([own, targets, port] { return reader::discover(own, DISCOVERY_TIME, targets, port); });
    m_poll.start();
}

void SyncDialog::poll()
{
    if (m_search && m_search->ready()) {
        // The task is copied before the optional is reset.
        const Task<std::vector<reader::DiscoveredPeer>> search = *m_search;
        m_search.reset();
        // A failed search is shown as an empty result.
        m_found = search.failed() ? std::vector<reader::DiscoveredPeer>() : search.get();
        for (const reader::DiscoveredPeer &peer : m_found)
            sources->addItem(peer_text(peer, m_controller));
        again_button->setEnabled(true);
        status->setText(QLatin1String(m_found.empty() ? SYNC_NONE : SYNC_FOUND));
        if (!m_found.empty())
            sources->setCurrentRow(0);
    }
    if (m_pairing && m_pairing->ready())
        finish_pairing();
    if (m_pull && m_pull->ready())
        finish_pull();
    // The timer runs only while some task is pending.
    if (!m_search && !m_pull && !m_pairing)
        m_poll.stop();
}

std::optional<std::string> SyncDialog::ask_code(const reader::DiscoveredPeer &peer)
{
    QDialog ask(this);
    ask.setMinimumWidth(420);
    ask.setWindowTitle(QStringLiteral("Pair with %1").arg(QString::fromStdString(peer.name)));
    auto *layout = new QVBoxLayout(&ask);
    auto *intro = new QLabel(QStringLiteral("Type the code shown on %1 under \"Allow another computer to copy "
                                            "from this one…\". Check that it shows this fingerprint:")
                                 .arg(QString::fromStdString(peer.name)));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *fingerprint = new QLabel(grouped_fingerprint(peer.fingerprint));
    fingerprint->setWordWrap(true);
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprint->setStyleSheet(QStringLiteral("font-family: monospace;"));
    layout->addWidget(fingerprint);
    auto *code = new QLineEdit;
    code->setObjectName(QStringLiteral("pairingCode"));
    code->setMaxLength(8);
    // The validator accepts 0 to 8 digits, so the code returned may be shorter than eight digits,
    // or empty.
    code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), code));
    code->setPlaceholderText(QStringLiteral("Eight-digit code"));
    layout->addWidget(code);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Pair"));
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addWidget(buttons);
    if (m_controller.window().prompter().run(ask) != QDialog::Accepted)
        return std::nullopt;
    return code->text().trimmed().toStdString();
}

void SyncDialog::set_working(const QString &text)
{
    sync_button->setEnabled(false);
    again_button->setEnabled(false);
    status->setText(text);
    m_poll.start();
}

void SyncDialog::start_sync()
{
    const int row = sources->currentRow();
    // sources and m_found are filled together in poll, so a row indexes m_found directly.
    if (row < 0 || row >= int(m_found.size()) || m_pull || m_pairing)
        return;
    const reader::DiscoveredPeer peer = m_found[std::size_t(row)];
    reader::WriteSyncClient &client = m_controller.client();
    // A peer whose identity changed is refused outright, without asking for a code.
    if (client.changed(peer)) {
        status->setText(QLatin1String(SYNC_FAILED));
        return;
    }
    if (client.paired(peer.device_id)) {
        pull(peer);
        return;
    }
    const std::optional<std::string> code = ask_code(peer);
    if (!code)
        return;
    // The exchange may wait on the network; the dialog keeps answering meanwhile.
    m_pairing = m_worker->submit([exchange = client.exchange(), peer, code = *code] { exchange->pair(peer, code); });
    m_pairing_with = peer;
    set_working(QStringLiteral("Pairing with %1…").arg(QString::fromStdString(peer.name)));
}

void SyncDialog::finish_pairing()
{
    const Task<void> pairing = *m_pairing;
    m_pairing.reset();
    // The peer is remembered separately because the task itself returns nothing.
    const reader::DiscoveredPeer peer = *m_pairing_with;
    m_pairing_with.reset();
    again_button->setEnabled(true);
    // Buttons and status are restored before the outcome is known, so the dialog is usable even
    // after a failed pairing.
    sync_button->setEnabled(sources->currentRow() >= 0);
    status->setText(QLatin1String(m_found.empty() ? SYNC_NONE : SYNC_FOUND));
    if (pairing.failed()) {
        m_controller.window().prompter().warning(this, QStringLiteral("Pairing failed"), pairing.error());
        return;
    }
    try {
        // record can throw. The pairing then counts as failed, and no pull follows.
        m_controller.client().record(peer);
    } catch (const std::exception &error) {
        m_controller.window().prompter().warning(this, QStringLiteral("Pairing failed"), error_text(error));
        return;
    }
    fill_paired();
    // Every row for that device gets its "not paired yet" note removed.
    for (std::size_t row = 0; row < m_found.size(); ++row)
        if (m_found[row].device_id == peer.device_id)
            sources->item(int(row))->setText(peer_text(m_found[row], m_controller));
    // A successful pairing goes straight on to the pull.
    pull(peer);
}

void SyncDialog::pull(const reader::DiscoveredPeer &peer)
{
    // With no pinned identity the pull silently does not start.
    const std::optional<std::string> pinned = m_controller.client().pinned(peer.device_id);
    if (!pinned)
        return;
    DocumentSession *session = m_controller.window().session;
    // A dirty session must save first; a failed or refused save stops the pull.
    if (session && session->dirty && !session->save())
        return;
    m_pulling = peer;
    // While busy, capture_now refuses to serve this computer's document.
    m_controller.busy = true;
    m_pull = m_worker->submit(
        [exchange = m_controller.client().exchange(), peer, pinned = *pinned] { return exchange->pull(peer, pinned); });
    set_working(QString::fromUtf8(SYNC_RECEIVING));
}

void SyncDialog::finish_pull()
{
    const Task<Project> pull = *m_pull;
    m_pull.reset();
    again_button->setEnabled(true);
    QString outcome;
    if (pull.failed()) {
        outcome = QLatin1String(SYNC_FAILED);
    } else {
        try {
            // An exception from apply is shown as SYNC_FAILED.
            outcome = m_controller.apply(pull.get(), *m_pulling);
        } catch (const std::exception &) {
            outcome = QLatin1String(SYNC_FAILED);
        }
    }
    m_controller.busy = false;
    m_pulling.reset();
    // An empty outcome means the file was written, so the dialog closes.
    if (outcome.isEmpty()) {
        accept();
        return;
    }
    status->setText(outcome);
    sync_button->setEnabled(sources->currentRow() >= 0);
}

void SyncDialog::allow_copying()
{
    std::string code;
    try {
        // A failure to open the pairing or start the bridge shows SYNC_UNAVAILABLE, and no popup
        // opens.
        code = m_controller.allow_copying();
    } catch (const std::exception &) {
        m_controller.window().prompter().warning(
            this, QStringLiteral("Sync unavailable"), QLatin1String(SYNC_UNAVAILABLE));
        return;
    }
    QDialog popup(this);
    popup.setWindowTitle(QStringLiteral("Allow Copying"));
    popup.setMinimumWidth(420);
    auto *layout = new QVBoxLayout(&popup);
    auto *intro = new QLabel(QStringLiteral("On the other computer, open Sync Document, choose this computer and "
                                            "type this code. It works once, for five minutes."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The code is displayed split after its fourth character.
    auto *shown = new QLabel(QString::fromStdString(code.substr(0, 4) + " " + code.substr(4)));
    shown->setObjectName(QStringLiteral("pairingCode"));
    shown->setAlignment(Qt::AlignCenter);
    shown->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold; letter-spacing: 4px;"));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown);
    layout->addWidget(new QLabel(QStringLiteral("This computer: %1").arg(m_controller.host_name())));
    auto *fingerprint = new QLabel(
        QStringLiteral("Fingerprint: ") + grouped_fingerprint(m_controller.reader_setup().bridge()->fingerprint()));
    fingerprint->setWordWrap(true);
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fingerprint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    layout->addWidget(buttons);
    // Closing the popup ends the pairing, whether or not a computer paired.
    QTimer watch;
    watch.setInterval(500);
    // Every 500 ms, closes the popup once the peer no longer has a pairing open.
    connect(&watch, &QTimer::timeout, &popup, [this, &popup] {
        if (!m_controller.peer().pairing_open())
            popup.accept();
    });
    watch.start();
    m_controller.window().prompter().run(popup);
    // Runs after the popup closes, however it closed.
    m_controller.stop_allowing();
    // Refreshed so a computer that just paired appears in the list.
    fill_paired();
}

} // namespace ombrine

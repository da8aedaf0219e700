#include "app/sync_controller.h"

#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_setup.h"
#include "app/sync_dialog.h"
#include "history/revision_history.h"
#include "model/package.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_store.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include <chrono>

namespace ombrine {

namespace {

constexpr auto CAPTURE_WAIT = std::chrono::seconds(15);

} // namespace

// Owned jointly by the bridge thread that asked and the GUI side that
// answers, so an answer arriving after the asker gave up lands nowhere.
struct SyncController::CaptureRequest
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<Project> project;
};

struct SyncController::Shared
{
    std::mutex mutex;
    bool closed = false;
    SyncController *owner = nullptr;
};

SyncController::SyncController(MainWindow &window, ReaderSetup &reader)
    : m_window(window)
    , m_reader(reader)
    , m_shared(std::make_shared<Shared>())
    , m_discovery_port(quint16(reader::DISCOVERY_PORT))
{
    m_shared->owner = this;
    bool given = false;
    if (const int port = qEnvironmentVariableIntValue("OMBRINE_DISCOVERY_PORT", &given); given && port > 0)
        m_discovery_port = quint16(port);
    for (const QString &each : qEnvironmentVariable("OMBRINE_SYNC_TARGETS").split(u',', Qt::SkipEmptyParts))
        if (QHostAddress address(each.trimmed()); !address.isNull())
            m_targets.push_back(address);

    QMenu *file = nullptr;
    for (QAction *top : window.menuBar()->actions())
        if (top->text() == QStringLiteral("&File"))
            file = top->menu();
    QAction *command = window.action(file, QString::fromUtf8(SYNC_COMMAND), [this] { show(); });
    if (window.command_toolbar && window.command_toolbar->file_toolbar)
        window.command_toolbar->toolbar_button(window.command_toolbar->file_toolbar, QString::fromUtf8(SYNC_COMMAND),
            QStringLiteral("Sync"), 64, CommandToolbar::Face::IconAndText);
    if (!reader.bridge()) {
        command->setEnabled(false);
        return;
    }
    try {
        const std::string id = reader::write_device_id(window.location);
        std::shared_ptr<Shared> shared = m_shared;
        m_peer = std::make_shared<reader::WritePeer>(id, host_name().toStdString(), *reader.store(), [shared] {
            std::unique_lock lock(shared->mutex);
            if (shared->closed)
                return std::optional<Project>();
            SyncController *owner = shared->owner;
            lock.unlock();
            return owner->capture();
        });
        m_client = std::make_unique<reader::WriteSyncClient>(
            id, host_name().toStdString(), reader.bridge()->identity(), *reader.store());
        reader.bridge()->attach(m_peer);
    } catch (const std::exception &) {
        // Sync stays unavailable; everything else goes on.
        m_peer.reset();
        m_client.reset();
        command->setEnabled(false);
    }
}

SyncController::~SyncController()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    if (m_reader.bridge())
        m_reader.bridge()->attach(nullptr);
}

QString SyncController::host_name() const
{
    return QHostInfo::localHostName();
}

std::optional<Project> SyncController::capture()
{
    auto request = std::make_shared<CaptureRequest>();
    std::weak_ptr<CaptureRequest> weak = request;
    {
        // Posting under the lock: the controller cannot go away between the check and the post.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed)
            return std::nullopt;
        QMetaObject::invokeMethod(
            this,
            [this, weak] {
                std::optional<Project> project;
                try {
                    project = capture_now();
                } catch (const std::exception &) {
                }
                if (std::shared_ptr<CaptureRequest> waiting = weak.lock()) {
                    std::lock_guard lock(waiting->mutex);
                    waiting->project = std::move(project);
                    waiting->done = true;
                    waiting->answered.notify_all();
                }
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(request->mutex);
    request->answered.wait_for(lock, CAPTURE_WAIT, [&] { return request->done; });
    return std::move(request->project);
}

std::optional<Project> SyncController::capture_now()
{
    DocumentSession *session = m_window.session;
    if (busy || !session || session->closed || session->read_only())
        return std::nullopt;
    if (!session->dirty && session->path) {
        // A clean session serves its file, unless it changed outside the program.
        Project file = load(*session->path);
        if (file.manifest.value("projectId", "") != session->project().manifest.value("projectId", "")
            || !session->saved_revision || file.manifest.value("revisionId", "") != *session->saved_revision)
            return std::nullopt;
        return file;
    }
    return session->snapshot();
}

std::string SyncController::allow_copying()
{
    const std::string code = m_peer->begin_pairing();
    try {
        m_reader.bridge()->start();
    } catch (...) {
        m_peer->cancel_pairing();
        throw;
    }
    return code;
}

void SyncController::stop_allowing()
{
    m_peer->cancel_pairing();
    m_reader.update_bridge();
}

void SyncController::forget(const std::string &device_id)
{
    m_reader.store()->forget_write_peer(device_id);
    m_reader.update_bridge();
}

QString SyncController::apply(const Project &incoming, const reader::DiscoveredPeer &from)
{
    DocumentSession *session = m_window.session;
    const std::string project_id = incoming.manifest.value("projectId", "");
    if (m_window.document_in_use(project_id, session)) {
        m_window.prompter().warning(&m_window, QStringLiteral("Document already open"),
            QStringLiteral("Switch to the pane containing this document before syncing."));
        return QLatin1String(SYNC_CANCELLED);
    }
    if (session->history)
        session->history->flush();
    QString target;
    if (session->path && session->project().manifest.value("projectId", "") == project_id)
        target = *session->path;
    else {
        const QString folder = m_window.location + QStringLiteral("/Synced Documents");
        QDir().mkpath(folder);
        target = folder + u'/' + QString::fromStdString(project_id) + QStringLiteral(".omd");
    }
    if (m_window.path_in_use(target, session))
        return QLatin1String(SYNC_CANCELLED);
    std::optional<std::string> expected;
    if (QFileInfo::exists(target)) {
        const Project local = load(target);
        expected = local.manifest.value("revisionId", "");
        if (reader::older(incoming, local)
            && m_window.prompter().ask(&m_window, QMessageBox::Question, QStringLiteral("Sync older version?"),
                   QStringLiteral("The version on %1 appears older than the version on this computer.")
                       .arg(QString::fromStdString(from.name)),
                   QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
                != QMessageBox::Yes)
            return QLatin1String(SYNC_CANCELLED);
    }
    history::HistoryStore *store = session->history ? session->history->store() : nullptr;
    reader::apply_project(target, incoming, store, expected);
    try {
        if (!m_window.install_project(incoming, target))
            throw UserError("install");
    } catch (const std::exception &) {
        m_window.prompter().warning(&m_window, QStringLiteral("Document received"),
            QStringLiteral("The document was saved, but could not be reopened. Reopen it from Synced Documents or "
                           "its previous location. Any previous version remains in Revision History."));
        return {};
    }
    m_window.statusBar()->showMessage(QStringLiteral("Synced from %1.").arg(QString::fromStdString(from.name)), 10000);
    return {};
}

void SyncController::show()
{
    DocumentSession *session = m_window.session;
    if (session && session->read_only()) {
        m_window.prompter().warning(
            &m_window, QStringLiteral("Sync Document"), QStringLiteral("Return to your current draft before syncing."));
        return;
    }
    if (!available()) {
        m_window.prompter().warning(&m_window, QStringLiteral("Sync unavailable"), QLatin1String(SYNC_UNAVAILABLE));
        return;
    }
    SyncDialog dialog(*this, &m_window);
    m_window.prompter().run(dialog);
}

} // namespace ombrine

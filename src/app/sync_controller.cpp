/*
 * Connects a window's sync command to the reader bridge and serves or installs whole projects.
 * When a bridge exists, the constructor builds a WritePeer that answers captures and a
 * WriteSyncClient used for pulls. A bridge thread asks for the document through capture, which
 * posts capture_now to the GUI thread and waits on Shared for the answer. The destructor marks
 * Shared closed to release any waiter. apply installs a pulled project at the path target_for
 * picks, after checks for open panes, older versions and recovery data.
 */
#include "app/sync_controller.h"

#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_setup.h"
#include "app/sync_dialog.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "model/package.h"
#include "model/recovery.h"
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

// Longest time a bridge thread waits for the GUI thread. After it, capture returns whatever the
// request holds, which is nullopt when no answer arrived.
constexpr auto CAPTURE_WAIT = std::chrono::seconds(15);

} // namespace

// Answered on the GUI thread to a bridge thread that may have given up: the
// answer lands only while somebody still waits for it.
struct SyncController::CaptureRequest
{
    // Written only by the posted answer, and only while holding Shared::mutex.
    bool done = false;
    std::optional<Project> project;
};

// What bridge threads share with the controller. Closing wakes every thread
// still waiting for a capture, so none outlives the window's patience.
struct SyncController::Shared
{
    // Guards closed and the fields of every CaptureRequest.
    std::mutex mutex;
    std::condition_variable answered;
    bool closed = false;
    // Read by capture as the object to post the answer to. It is set once, in the constructor.
    SyncController *owner = nullptr;
};

// Shared lives in a shared_ptr, so the capture callback handed to the peer keeps it alive even
// after this controller is gone.
SyncController::SyncController(MainWindow &window, ReaderSetup &reader)
    : m_window(window)
    , m_reader(reader)
    , m_shared(std::make_shared<Shared>())
    , m_discovery_port(quint16(reader::DISCOVERY_PORT))
{
    m_shared->owner = this;
    bool given = false;
    // The environment port is used only when it is set and positive; otherwise the default
    // discovery port stays.
    if (const int port = qEnvironmentVariableIntValue("OMBRINE_DISCOVERY_PORT", &given); given && port > 0)
        m_discovery_port = quint16(port);
    // A comma-separated list of addresses. Entries that do not parse as a host address are
    // dropped.
    for (const QString &each : qEnvironmentVariable("OMBRINE_SYNC_TARGETS").split(u',', Qt::SkipEmptyParts))
        if (QHostAddress address(each.trimmed()); !address.isNull())
            m_targets.push_back(address);

    QMenu *file = nullptr;
    // The last top-level action whose text is "&File" provides the menu for the command.
    for (QAction *top : window.menuBar()->actions())
        if (top->text() == QStringLiteral("&File"))
            file = top->menu();
    QAction *command = window.action(file, QString::fromUtf8(SYNC_COMMAND), [this] { show(); });
    if (window.command_toolbar && window.command_toolbar->file_toolbar)
        window.command_toolbar->toolbar_button(window.command_toolbar->file_toolbar, QString::fromUtf8(SYNC_COMMAND),
            QStringLiteral("Sync"), 64, CommandToolbar::Face::IconAndText);
    // Without a bridge no peer is built, so available() is false and show() only warns.
    if (!reader.bridge()) {
        command->setEnabled(false);
        return;
    }
    try {
        const std::string id = reader::write_device_id(window.location);
        // The callback captures a copy of the shared state rather than this.
        std::shared_ptr<Shared> shared = m_shared;
        m_peer = std::make_shared<reader::WritePeer>(
            id, host_name().toStdString(), *reader.store(), [shared] { return capture(shared); });
        m_client = std::make_unique<reader::WriteSyncClient>(
            id, host_name().toStdString(), reader.bridge()->identity(), *reader.store());
        // The peer is attached only after both objects were built. A failure anywhere leaves both
        // reset, which keeps available() false.
        reader.bridge()->attach(m_peer);
    } catch (const std::exception &) {
        // Sync stays unavailable; everything else goes on.
        m_peer.reset();
        m_client.reset();
        command->setEnabled(false);
    }
}

// closed is set under the lock before notifying, so every waiting predicate sees it and capture
// returns at once.
SyncController::~SyncController()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->answered.notify_all();
    // Detaches the peer so the bridge no longer calls into this controller.
    if (m_reader.bridge())
        m_reader.bridge()->attach(nullptr);
}

QString SyncController::host_name() const
{
    return QHostInfo::localHostName();
}

std::optional<Project> SyncController::capture(const std::shared_ptr<Shared> &shared)
{
    // Only this thread owns the request. The posted answer holds a weak_ptr, so an answer that
    // arrives after the wait ends finds nothing and is dropped.
    auto request = std::make_shared<CaptureRequest>();
    std::unique_lock lock(shared->mutex);
    // The lock is held from here until wait_for releases it. The answer, which takes the same
    // lock, therefore cannot be written before waiting starts.
    if (shared->closed)
        return std::nullopt;
    // Posted to the controller: if it goes away first, the call goes with it.
    SyncController *owner = shared->owner;
    QMetaObject::invokeMethod(
        owner,
        [owner, shared, weak = std::weak_ptr<CaptureRequest>(request)] {
            std::optional<Project> project;
            // A capture that throws answers as nullopt.
            try {
                project = owner->capture_now();
            } catch (const std::exception &) {
            }
            std::lock_guard lock(shared->mutex);
            if (std::shared_ptr<CaptureRequest> waiting = weak.lock()) {
                waiting->project = std::move(project);
                waiting->done = true;
            }
            // Notifies even when nobody waits any longer.
            shared->answered.notify_all();
        },
        Qt::QueuedConnection);
    // Wakes on an answer, on closing, or after CAPTURE_WAIT. On closing or timeout, project is
    // still empty.
    shared->answered.wait_for(lock, CAPTURE_WAIT, [&] { return request->done || shared->closed; });
    return std::move(request->project);
}

std::optional<Project> SyncController::capture_now()
{
    DocumentSession *session = m_window.session;
    // busy is set during a pull from another computer, so nothing is served while this document
    // may be replaced.
    if (busy || !session || session->closed || session->read_only())
        return std::nullopt;
    // A clean, saved session serves the file on disk, but only if the file's projectId matches the
    // open project and its revisionId equals the saved revision.
    if (!session->dirty && session->path) {
        // A clean session serves its file, unless it changed outside the program.
        Project file = load(*session->path);
        if (file.manifest.value("projectId", "") != session->project().manifest.value("projectId", "")
            || !session->saved_revision || file.manifest.value("revisionId", "") != *session->saved_revision)
            return std::nullopt;
        return file;
    }
    // What leaves this computer unsaved is first protected here.
    Project live = session->snapshot();
    // Checkpoints the snapshot before it is returned for serving.
    session->checkpoint_now(live);
    return live;
}

std::string SyncController::allow_copying()
{
    // The pairing is opened before the bridge starts. If start throws, the pairing is cancelled
    // and the exception reaches the dialog, which shows a warning.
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
    // Removes the peer record, then asks ReaderSetup to update the bridge.
    m_reader.store()->forget_write_peer(device_id);
    m_reader.update_bridge();
}

// Dereferences the window's session, so it needs one. Load failures in the first and last branches
// reach the caller.
SyncController::Target SyncController::target_for(const std::string &project_id) const
{
    DocumentSession *session = m_window.session;
    if (session->path && session->project().manifest.value("projectId", "") == project_id)
        return { *session->path,
            QFileInfo::exists(*session->path) ? std::optional(load(*session->path)) : std::nullopt };
    // The history store may be absent; then only the open file or Synced Documents can be chosen.
    history::HistoryStore *store = session->history ? session->history->store() : nullptr;
    try {
        // Where this computer last kept that manuscript, if it is still that manuscript.
        if (const std::optional<QString> known = store ? store->document_path(project_id) : std::nullopt;
            known && QFileInfo::exists(*known)) {
            Project there = load(*known);
            if (there.manifest.value("projectId", "") == project_id)
                return { *known, std::move(there) };
        }
    } catch (const std::exception &) {
        // An unreadable record or file is no place to write.
    }
    // Fallback path: "<location>/Synced Documents/<projectId>.omd". mkpath creates the folder when
    // it is missing.
    const QString folder = m_window.location + QStringLiteral("/Synced Documents");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + QString::fromStdString(project_id) + QStringLiteral(".omd");
    return { path, QFileInfo::exists(path) ? std::optional(load(path)) : std::nullopt };
}

// Returns SYNC_CANCELLED when it stops before writing, so the dialog stays open. It returns an
// empty string once the file was written, even when reopening failed, which closes the dialog.
QString SyncController::apply(const Project &incoming, const reader::DiscoveredPeer &from)
{
    DocumentSession *session = m_window.session;
    const std::string project_id = incoming.manifest.value("projectId", "");
    if (m_window.document_in_use(project_id, session)) {
        m_window.prompter().warning(&m_window, QStringLiteral("Document already open"),
            QStringLiteral("Switch to the pane containing this document before syncing."));
        return QLatin1String(SYNC_CANCELLED);
    }
    // The history is flushed before target_for reads its store and apply_project writes to it.
    if (session->history)
        session->history->flush();
    const auto [target, local] = target_for(project_id);
    if (m_window.path_in_use(target, session))
        return QLatin1String(SYNC_CANCELLED);
    // Waits for session I/O before recovery data is read and the target is written.
    session->io->wait_idle();
    const std::optional<Project> recovered = session->recovery->unresolved(project_id);
    // The prompt appears when the incoming project is older than either the file on disk or an
    // unresolved recovery copy. Any answer but SYNC_ANYWAY cancels.
    const bool older = (local && reader::older(incoming, *local)) || (recovered && reader::older(incoming, *recovered));
    if (older
        && m_window.prompter().choose(&m_window, QMessageBox::Question, QStringLiteral("Sync older version?"),
               QStringLiteral("The version on %1 appears older than the version on this computer.")
                   .arg(QString::fromStdString(from.name)),
               { { QLatin1String(SYNC_ANYWAY), QMessageBox::AcceptRole },
                   { QStringLiteral("Cancel"), QMessageBox::RejectRole } },
               QStringLiteral("Cancel"))
            != QLatin1String(SYNC_ANYWAY))
        return QLatin1String(SYNC_CANCELLED);

    history::HistoryStore *store = session->history ? session->history->store() : nullptr;
    // The revision expected on disk is the one just read there, or nullopt when the target file
    // did not exist.
    const std::optional<std::string> expected
        = local ? std::optional<std::string>(local->manifest.value("revisionId", "")) : std::nullopt;
    // Outside the try block: a failure to write reaches finish_pull as a failed sync. Failures
    // after the file is written only produce a warning.
    reader::apply_project(target, incoming, store, expected, recovered);
    try {
        if (store)
            store->register_document(incoming, target, std::nullopt, true);
        session->recovery->clear(project_id);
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
    // Read-only sessions are refused before availability is checked.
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

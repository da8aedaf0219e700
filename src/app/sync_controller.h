#pragma once

#include "model/project.h"
#include "reader_integration/write_sync.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrine {

class MainWindow;
class ReaderSetup;

inline constexpr const char *SYNC_COMMAND = "Sync Document…";
inline constexpr const char *SYNC_ANYWAY = "Sync Anyway";

// Write sync of one window: serves the active document to paired
// installations and pulls another installation's document into this one.
// Live documents are touched on the GUI thread only; network work runs on
// the dialog's worker and on the bridge's threads.
class SyncController : public QObject
{
public:
    SyncController(MainWindow &window, ReaderSetup &reader);
    ~SyncController() override;

    bool available() const { return bool(m_peer); }
    void show();

    reader::WritePeer &peer() { return *m_peer; }
    reader::WriteSyncClient &client() { return *m_client; }
    ReaderSetup &reader_setup() { return m_reader; }
    MainWindow &window() { return m_window; }
    // Addresses asked instead of the broadcast, and the port they are asked on.
    const QList<QHostAddress> &targets() const { return m_targets; }
    quint16 discovery_port() const { return m_discovery_port; }
    void set_discovery(const QList<QHostAddress> &targets, quint16 port)
    {
        m_targets = targets;
        m_discovery_port = port;
    }
    QString host_name() const;

    // Opens the pairing that lets another installation copy from this one.
    std::string allow_copying();
    void stop_allowing();
    void forget(const std::string &device_id);

    // GUI thread: installs a pulled document; returns the status text to show.
    QString apply(const Project &incoming, const reader::DiscoveredPeer &from);
    // Where a pulled project is written, with what is there now: the open
    // file when it is that project, else the file the history last knew it
    // by, else "Synced Documents".
    struct Target
    {
        QString path;
        std::optional<Project> local;
    };
    Target target_for(const std::string &project_id) const;
    bool busy = false;

private:
    struct CaptureRequest;
    struct Shared;
    static std::optional<Project> capture(const std::shared_ptr<Shared> &shared); // on a bridge thread
    std::optional<Project> capture_now(); // on the GUI thread

    MainWindow &m_window;
    ReaderSetup &m_reader;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<reader::WritePeer> m_peer;
    std::unique_ptr<reader::WriteSyncClient> m_client;
    QList<QHostAddress> m_targets;
    quint16 m_discovery_port;
};

} // namespace ombrine

#pragma once

#include "reader_integration/bridge_endpoints.h"
#include "reader_integration/bridge_identity.h"
#include "reader_integration/bridge_server.h"
#include "reader_integration/reader_store.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace ombrine::reader {

class ReaderService;

inline constexpr quint16 BRIDGE_PORT = 47831;
inline constexpr int DISCOVERY_PORT = 47832;
inline constexpr const char *READER_DISCOVER = "CALDERINE_READER_DISCOVER_V1";

// The LAN bridge: a TLS server with its own pinned certificate that reader
// devices pair with and poll, and that paired installations copy from. It
// listens only while started; the owner starts it when something is paired,
// a pairing is open or work awaits delivery.
class LocalWifiReaderTransport
{
public:
    struct Options
    {
        quint16 port = BRIDGE_PORT; // 0: the system chooses
        int discovery_port = DISCOVERY_PORT; // negative: no discovery
        QString folder; // certificate folder; empty: the journal's folder
        PairingWindow::Clock clock; // monotonic seconds; empty: the steady clock
        std::chrono::milliseconds deadline = REQUEST_DEADLINE;
    };

    struct PairingInfo
    {
        std::string code;
        std::string fingerprint;
        QStringList addresses;
        QString name;
        QString discovery_error;
    };

    explicit LocalWifiReaderTransport(ReaderService &service);
    LocalWifiReaderTransport(ReaderService &service, Options options);
    ~LocalWifiReaderTransport();

    // Idempotent; throws UserError when the certificate or the port fails.
    void start();
    // Closes the sockets at once. Requests still being worked on finish on
    // their bridge threads and their answers are dropped; the destructor
    // waits for them, since they use the journal.
    void stop();
    bool running() const { return m_server != nullptr; }
    // True when something would need the bridge now: a paired device, an
    // installation that may copy from this one, or a delivery still waiting.
    bool needed() const;
    quint16 port() const { return m_port; }
    int discovery_port() const;
    // Connections accepted and not yet closed, handshakes included.
    int connections_in_progress() const;
    // Loads or makes the certificate without listening.
    const BridgeIdentity &identity();
    const std::string &fingerprint() { return identity().fingerprint; }

    PairingInfo begin_pairing(const std::string &reader_id);
    void cancel_pairing();
    std::vector<PairedDevice> devices() const;
    void revoke(const std::string &device_id);
    void send_snapshot(const std::string &snapshot_id);
    void send_comment_action(const std::string &action_id);
    std::vector<SnapshotDelivery> delivery_status();
    std::vector<ActionDelivery> comment_action_status();

    BridgeEndpoints &endpoints() { return m_endpoints; }
    void attach(std::shared_ptr<WriteSyncEndpoint> write_sync) { m_endpoints.attach(std::move(write_sync)); }

private:
    QByteArray discovery_answer(const QByteArray &packet, const QHostAddress &sender, int port) const;

    ReaderService &m_service;
    Options m_options;
    BridgeEndpoints m_endpoints;
    std::optional<BridgeIdentity> m_identity;
    QThreadPool m_pool; // request work; outlives each server it served
    std::unique_ptr<QThread> m_thread;
    BridgeServer *m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace ombrine::reader

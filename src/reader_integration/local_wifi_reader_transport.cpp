/*
 * Runs the LAN bridge. start loads the certificate and builds a BridgeServer on its own QThread.
 * It hands the server a responder, which checks each request's body as strict JSON with the right
 * protocol number before passing it to BridgeEndpoints, and a discovery callback that answers
 * probe packets. Opening and shutting happen on the bridge thread through blocking queued calls,
 * so an open failure travels back as text and is rethrown here. Request work runs in m_pool, which
 * the destructor drains after stop, since that work uses the endpoints and the journal. The
 * pairing, device and delivery methods forward to the endpoints or to the service's store, and
 * some of them start the server first.
 */
#include "reader_integration/local_wifi_reader_transport.h"

#include "reader_integration/bridge_server.h"
#include "reader_integration/http_request.h"
#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"
#include "reader_integration/strict_json.h"

#include "common/errors.h"
#include "common/json.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QThread>

#include <csignal>
#include <set>

namespace ombrine::reader {

namespace {

// One 400 answer, with the same message, for every body that is not strict JSON or does not carry
// the matching protocol number.
BridgeAnswer invalid()
{
    return { 400, Json { { "error", INVALID_ANSWER } } };
}

} // namespace

LocalWifiReaderTransport::LocalWifiReaderTransport(ReaderService &service)
    : LocalWifiReaderTransport(service, Options())
{
}

// m_endpoints is built from m_options.clock after the move. This works only because m_options is
// declared before m_endpoints and so is initialised first. Swapping those members would give the
// endpoints a moved-from clock.
LocalWifiReaderTransport::LocalWifiReaderTransport(ReaderService &service, Options options)
    : m_service(service)
    , m_options(std::move(options))
    , m_endpoints(service, m_options.clock)
{
    if (m_options.folder.isEmpty())
        m_options.folder = service.store().folder();
    // Caps concurrent request work at MAX_CONNECTIONS threads. Idle pool threads retire after 30
    // seconds.
    m_pool.setMaxThreadCount(MAX_CONNECTIONS);
    m_pool.setExpiryTimeout(30000);
}

LocalWifiReaderTransport::~LocalWifiReaderTransport()
{
    // stop comes first so the server takes no new connections before the pool is drained.
    stop();
    // Work in flight uses the endpoints and the journal, which go next.
    m_pool.waitForDone();
}

// Loaded once and cached for the transport's lifetime. The folder was fixed at construction, so
// later calls return the same identity.
const BridgeIdentity &LocalWifiReaderTransport::identity()
{
    if (!m_identity)
        m_identity = load_or_create_identity(m_options.folder);
    return *m_identity;
}

void LocalWifiReaderTransport::start()
{
    // Calling start while already running does nothing. Only a failed or stopped server leads to a
    // rebuild.
    if (m_server)
        return;
    // A peer vanishing mid-answer must never end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const BridgeIdentity &own = identity();
    // The responder captures the endpoints by raw pointer. This relies on the destructor waiting
    // for the pool before the endpoints are destroyed.
    BridgeEndpoints *endpoints = &m_endpoints;
    auto responder = [endpoints](const HttpRequest &request, const std::string &fingerprint,
                         const QHostAddress &sender) -> BridgeAnswer {
        BridgeCall call;
        try {
            call.body
                = parse_strict_json(std::string_view(request.body.constData(), request.body.size()), INVALID_ANSWER);
        } catch (const UserError &) {
            return invalid();
        }
        // A non-object body yields end(), so a missing member and a non-object body fail the same
        // way. The protocol must be a JSON integer: 1.0 is stored as a float and is rejected.
        const auto protocol = call.body.is_object() ? call.body.find("protocol") : call.body.end();
        if (protocol == call.body.end() || !protocol->is_number_integer() || *protocol != PROTOCOL)
            return invalid();
        call.path = request.path;
        call.authorization = request.header("authorization");
        call.client_fingerprint = fingerprint;
        call.sender = sender;
        return endpoints->respond(call);
    };
    // Captures this. The callback reads m_identity, which identity() has set above before the
    // server exists.
    auto discovery = [this](const QByteArray &packet, const QHostAddress &sender, int port) {
        return discovery_answer(packet, sender, port);
    };
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("bridge"));
    auto *server = new BridgeServer({ m_options.port, m_options.discovery_port, m_options.deadline }, own,
        std::move(responder), std::move(discovery), m_pool);
    // The server is moved before its thread starts, so its sockets and slots live on the bridge
    // thread from the first event.
    server->moveToThread(thread.get());
    thread->start();
    std::string failure;
    // Blocks until open has run on the bridge thread. That makes capturing failure by reference
    // sound. The UserError is caught there because an exception cannot cross the queued call.
    QMetaObject::invokeMethod(
        server,
        [server, &failure] {
            try {
                server->open();
            } catch (const UserError &error) {
                failure = error.what();
            }
        },
        Qt::BlockingQueuedConnection);
    // On failure the server is torn down here and no member is set. running() stays false, so a
    // later start tries again from scratch.
    if (!failure.empty()) {
        thread->quit();
        thread->wait();
        delete server;
        throw UserError(failure);
    }
    // Read after open, so a port option of 0 reports the port the system actually chose.
    m_port = server->serverPort();
    m_server = server;
    m_thread = std::move(thread);
}

void LocalWifiReaderTransport::stop()
{
    // The pairing is cancelled even when no server runs, so a window opened before a failed start
    // cannot linger.
    m_endpoints.cancel_pairing();
    if (!m_server)
        return;
    BridgeServer *server = m_server;
    // shut runs on the server's own thread. The server is deleted from this thread only after that
    // thread has finished its event loop.
    QMetaObject::invokeMethod(
        server, [server] { server->shut(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete server;
    m_server = nullptr;
    m_thread.reset();
    m_port = 0;
}

int LocalWifiReaderTransport::discovery_port() const
{
    // Negative when nothing runs. begin_pairing also reads a negative value, while discovery was
    // requested, as a failed discovery bind.
    return m_server ? m_server->discovery_port() : -1;
}

int LocalWifiReaderTransport::connections_in_progress() const
{
    if (!m_server)
        return 0;
    int count = 0;
    BridgeServer *server = m_server;
    // The connection count is read on the bridge thread, where the server's state is kept. The
    // caller blocks until that read is done.
    QMetaObject::invokeMethod(
        server, [server, &count] { count = server->connections(); }, Qt::BlockingQueuedConnection);
    return count;
}

bool LocalWifiReaderTransport::needed() const
{
    ReaderStore &store = m_service.store();
    if (store.has_devices() || m_endpoints.pairing_open())
        return true;
    // Only a computer others copy from listens; pulling needs no port.
    for (const WritePeerRecord &peer : store.write_peers())
        if (peer.role == "puller")
            return true;
    // Only actions still pending or sent keep the bridge wanted. Received or failed ones do not.
    for (const ActionDelivery &action : store.comment_action_deliveries())
        if (action.state == "pending" || action.state == "sent")
            return true;
    return store.has_waiting_deliveries();
}

// The pairing code is opened before start, so discovery already answers reader probes when the
// socket opens. If start throws, the pairing is cancelled so no code stays valid without a
// listener.
LocalWifiReaderTransport::PairingInfo LocalWifiReaderTransport::begin_pairing(const std::string &reader_id)
{
    PairingInfo info;
    info.code = m_endpoints.begin_pairing(reader_id);
    try {
        start();
    } catch (...) {
        m_endpoints.cancel_pairing();
        throw;
    }
    info.fingerprint = identity().fingerprint;
    info.name = QHostInfo::localHostName();
    // A std::set removes duplicate addresses and sorts them, so the list shown is stable between
    // calls.
    std::set<QString> addresses;
    // The host name resolves to a loopback address here, so ask the interfaces.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.insert(QStringLiteral("https://%1:%2").arg(address.toString()).arg(m_port));
    info.addresses = QStringList(addresses.begin(), addresses.end());
    // A discovery failure is reported but does not stop pairing. The typed addresses still work
    // without discovery.
    if (discovery_port() < 0 && m_options.discovery_port >= 0)
        info.discovery_error = m_server->discovery_error();
    return info;
}

void LocalWifiReaderTransport::cancel_pairing()
{
    m_endpoints.cancel_pairing();
}

std::vector<PairedDevice> LocalWifiReaderTransport::devices() const
{
    return m_service.store().devices();
}

void LocalWifiReaderTransport::revoke(const std::string &device_id)
{
    m_service.store().revoke_device(device_id);
}

void LocalWifiReaderTransport::send_snapshot(const std::string &snapshot_id)
{
    // start runs before the resend, so if the port fails the snapshot is not queued again.
    // send_comment_action retries first, so there a failed start still leaves the action queued.
    start();
    m_service.store().resend_snapshot(snapshot_id);
}

void LocalWifiReaderTransport::send_comment_action(const std::string &action_id)
{
    m_service.retry_comment_action(action_id);
    start();
}

std::vector<SnapshotDelivery> LocalWifiReaderTransport::delivery_status()
{
    return m_service.store().delivery_status();
}

std::vector<ActionDelivery> LocalWifiReaderTransport::comment_action_status()
{
    // Stale actions are expired first, so the returned states already reflect timeouts.
    m_service.expire_comment_actions();
    return m_service.comment_action_deliveries();
}

// Runs on the bridge thread. An empty result means the packet goes unanswered, and that happens
// for non-private senders and before any identity is loaded.
QByteArray LocalWifiReaderTransport::discovery_answer(
    const QByteArray &packet, const QHostAddress &sender, int port) const
{
    if (!private_address(sender) || !m_identity)
        return {};
    try {
        if (packet == READER_DISCOVER) {
            // Reader probes are answered only while a pairing is open or some device is already
            // paired.
            if (!m_endpoints.pairing_open() && !m_service.store().has_devices())
                return {};
            return encoded(Json { { "protocol", PROTOCOL }, { "name", QHostInfo::localHostName().toStdString() },
                { "port", port }, { "fingerprint", m_identity->fingerprint } });
        }
        if (packet == WRITE_DISCOVER) {
            // Write probes are answered only when a write-sync endpoint is attached and currently
            // serving.
            const std::shared_ptr<WriteSyncEndpoint> sync = m_endpoints.write_sync();
            if (sync && sync->serving())
                return encoded(sync->advertisement(port, m_identity->fingerprint));
        }
    } catch (const std::exception &) {
        // A busy journal leaves one packet unanswered; the device asks again.
    }
    return {};
}

} // namespace ombrine::reader

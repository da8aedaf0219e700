/*
 * Serves the bridge over TLS and UDP on one thread while the request work runs on a thread pool.
 * incomingConnection wraps each accepted socket in a Connection with a single-shot deadline, and
 * read_request feeds its bytes to an HttpRequestReader: a rejected request is answered at once,
 * while a complete one goes to the responder on the pool under a fresh id. The pool task posts its
 * answer through the shared Outbox to deliver on the bridge thread, which finds the socket by id
 * in m_waiting and sends only if the socket still exists. shut detaches the Outbox first, so
 * answers that finish later are dropped.
 */
#include "reader_integration/bridge_server.h"

#include "reader_integration/http_request.h"

#include "common/errors.h"
#include "common/json.h"

#include <QNetworkDatagram>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUdpSocket>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace ombrine::reader {

namespace {

// receiveDatagram reads at most this many bytes, so a longer discovery datagram is truncated.
constexpr qint64 MAX_DATAGRAM = 256;

// Reason phrase for the status line; any status not listed here, 500 included, reads "Service
// Unavailable".
const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 501:
        return "Not Implemented";
    default:
        return "Service Unavailable";
    }
}

} // namespace

// Per-socket state, owned by m_connections and erased in the socket's destroyed handler.
struct BridgeServer::Connection
{
    HttpRequestReader reader;
    QTimer *deadline = nullptr;
    // Set once the request is rejected or dispatched, so bytes that arrive later from the same
    // client are ignored.
    bool answered = false;
    quint64 waiting = 0; // the id its answer is awaited under, once dispatched
    // Cleared when the client is gone, so queued work for it is skipped.
    std::shared_ptr<std::atomic<bool>> wanted = std::make_shared<std::atomic<bool>>(true);
};

// Where request work posts its answer. Cleared under the lock when the sockets
// shut, so work finishing later never reaches a server that is gone.
struct BridgeServer::Outbox
{
    std::mutex mutex;
    BridgeServer *server = nullptr;
};

// The Outbox is shared with every pool task, so it stays alive after the server is destroyed while
// tasks still hold it.
BridgeServer::BridgeServer(
    Options options, const BridgeIdentity &identity, Responder responder, Discovery discovery, QThreadPool &pool)
    : m_options(options)
    , m_responder(std::move(responder))
    , m_discovery(std::move(discovery))
    , m_pool(pool)
    , m_outbox(std::make_shared<Outbox>())
{
    m_outbox->server = this;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Installations identify themselves by their own certificate; nobody signs it.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    setSslConfiguration(configuration);
}

BridgeServer::~BridgeServer()
{
    shut();
}

// Listens on every IPv4 address; port 0 lets the system choose one. A UDP bind failure leaves
// m_udp null and the error saved, and the TCP server keeps running.
void BridgeServer::open()
{
    if (!listen(QHostAddress::AnyIPv4, m_options.port))
        throw UserError("Ombrine could not listen for connections on this network: " + errorString().toStdString());
    if (m_options.discovery_port < 0)
        return;
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(QHostAddress::AnyIPv4, quint16(m_options.discovery_port))) {
        m_discovery_error = m_udp->errorString();
        delete m_udp;
        m_udp = nullptr;
        return;
    }
    // Reading the bound port back gives the real port when discovery_port was 0.
    m_discovery_port = m_udp->localPort();
    connect(m_udp, &QUdpSocket::readyRead, this, [this] { answer_discovery(); });
}

// The Outbox is detached under its lock before anything else, so a task that finishes afterwards
// finds no server to post to; clearing m_waiting means a call already queued finds no id.
void BridgeServer::shut()
{
    {
        std::lock_guard lock(m_outbox->mutex);
        m_outbox->server = nullptr;
    }
    close();
    delete m_udp;
    m_udp = nullptr;
    // The sockets are copied out first, because deleting one fires its destroyed handler, which
    // erases it from m_connections.
    std::vector<QSslSocket *> sockets;
    for (const auto &entry : m_connections)
        sockets.push_back(entry.first);
    for (QSslSocket *socket : sockets)
        delete socket;
    m_waiting.clear();
}

void BridgeServer::incomingConnection(qintptr descriptor)
{
    // Counted from accept, so clients stalling in the handshake fill the slots too.
    if (m_active >= MAX_CONNECTIONS) {
        ::close(int(descriptor));
        return;
    }
    // The socket is parented to the server, and deleting a socket is what ends its Connection.
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Only sockets that got a descriptor are counted; the destroyed handler decrements the count
    // again.
    ++m_active;
    socket->setSslConfiguration(sslConfiguration());
    auto connection = std::make_unique<Connection>();
    // The timer is a child of the socket and dies with it; on timeout the socket is aborted
    // whatever the handshake or request has reached.
    connection->deadline = new QTimer(socket);
    connection->deadline->setSingleShot(true);
    connect(connection->deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connection->deadline->start(m_options.deadline);
    m_connections.emplace(socket, std::move(connection));

    // Every way a socket ends, whether deadline, disconnect, error or shut, passes through here:
    // the pool task is told it is no longer wanted, the pending id is dropped and the Connection
    // is freed.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        if (const auto found = m_connections.find(socket); found != m_connections.end()) {
            *found->second->wanted = false;
            m_waiting.erase(found->second->waiting);
            m_connections.erase(found);
        }
        --m_active;
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { read_request(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A remote close while the answer is still being written does not end the socket at once; it
    // then ends through disconnected or the deadline.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError || socket->bytesToWrite() == 0)
            socket->deleteLater();
    });
    socket->startServerEncryption();
}

// Runs on each readyRead and returns until the reader has either a whole request or a rejection.
void BridgeServer::read_request(QSslSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->second->answered)
        return;
    Connection &connection = *found->second;
    const HttpRequestReader::Progress progress = connection.reader.advance(*socket);
    if (progress == HttpRequestReader::Progress::NeedMore)
        return;
    connection.answered = true;
    if (progress == HttpRequestReader::Progress::Rejected) {
        send(socket, { connection.reader.rejection(), Json { { "error", INVALID_ANSWER } } });
        return;
    }
    // No deadline over the work itself: a locked journal still gets its answer.
    connection.deadline->stop();
    // Ids start at 1, so a waiting value of 0 means not dispatched, and erasing 0 in the destroyed
    // handler removes nothing.
    const quint64 id = ++m_next_id;
    connection.waiting = id;
    m_waiting.emplace(id, socket);
    // The request, fingerprint and sender are copied now because the pool task must not touch the
    // socket from another thread.
    auto request = std::make_shared<HttpRequest>(connection.reader.request());
    const std::string fingerprint = certificate_fingerprint(socket->peerCertificate());
    const QHostAddress sender = socket->peerAddress();
    m_pool.start(
        [outbox = m_outbox, responder = m_responder, wanted = connection.wanted, id, request, fingerprint, sender] {
            // Skips work for a client that left while the task was queued; a client lost during
            // the responder call still costs the work, and its answer is dropped in deliver.
            if (!*wanted)
                return;
            BridgeAnswer answer = responder(*request, fingerprint, sender);
            // Posting while holding the Outbox lock keeps shut from clearing the server between
            // the check and the post.
            std::lock_guard lock(outbox->mutex);
            if (BridgeServer *server = outbox->server)
                QMetaObject::invokeMethod(
                    server, [server, id, answer = std::move(answer)] { server->deliver(id, answer); },
                    Qt::QueuedConnection);
        });
}

// The id lookup and the QPointer both cover a socket that closed while the work ran.
void BridgeServer::deliver(quint64 id, const BridgeAnswer &answer)
{
    const auto found = m_waiting.find(id);
    if (found == m_waiting.end())
        return;
    QPointer<QSslSocket> socket = found->second;
    m_waiting.erase(found);
    if (socket)
        send(socket, answer);
}

// Example: status 403 with a 20-byte encoded body gives "HTTP/1.1 403 Forbidden", Content-Length:
// 20, and the body after the blank line; every answer asks for the connection to close.
QByteArray BridgeServer::answer_bytes(const BridgeAnswer &answer)
{
    const QByteArray body = encoded(answer.body);
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return bytes + body;
}

// The deadline was stopped during dispatch, so it is started again for the time the answer takes
// to leave.
void BridgeServer::send(QSslSocket *socket, const BridgeAnswer &answer)
{
    // A client that stops reading the answer is cut off like one that stops sending.
    if (const auto found = m_connections.find(socket); found != m_connections.end())
        found->second->deadline->start(m_options.deadline);
    socket->write(answer_bytes(answer));
    // disconnectFromHost closes only after the buffered answer is written; the disconnected signal
    // then deletes the socket.
    socket->disconnectFromHost();
}

// Drains every pending datagram in one call; invalid ones are skipped, an empty answer from
// m_discovery sends nothing, and the TCP port from serverPort is passed along for the
// advertisement.
void BridgeServer::answer_discovery()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram(MAX_DATAGRAM);
        if (!datagram.isValid())
            continue;
        const QByteArray answer = m_discovery(datagram.data(), datagram.senderAddress(), serverPort());
        if (!answer.isEmpty())
            m_udp->writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace ombrine::reader

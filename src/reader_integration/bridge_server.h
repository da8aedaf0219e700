#pragma once

#include "reader_integration/bridge_endpoints.h"
#include "reader_integration/bridge_identity.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QSslSocket;
class QUdpSocket;

namespace ombrine::reader {

struct HttpRequest;

inline constexpr int MAX_CONNECTIONS = 16;
inline constexpr std::chrono::milliseconds REQUEST_DEADLINE { 10000 };

// The bridge's sockets, living on the bridge's own thread: TLS connections,
// each bounded from accept by one deadline over handshake and request, and
// the UDP discovery responder. Requests are answered on a pool of bridge
// threads, so a slow journal never holds up the sockets or the GUI. The pool
// belongs to the owner: shutting the sockets never waits for work in flight,
// whose late answers are dropped.
class BridgeServer : public QSslServer
{
public:
    struct Options
    {
        quint16 port = 0;
        int discovery_port = -1; // negative: no discovery
        std::chrono::milliseconds deadline = REQUEST_DEADLINE;
    };
    // Runs on a pool thread.
    using Responder = std::function<BridgeAnswer(const HttpRequest &, const std::string &, const QHostAddress &)>;
    // Runs on the bridge thread; an empty answer is no answer.
    using Discovery = std::function<QByteArray(const QByteArray &, const QHostAddress &, int port)>;

    BridgeServer(
        Options options, const BridgeIdentity &identity, Responder responder, Discovery discovery, QThreadPool &pool);
    ~BridgeServer() override;

    // On the bridge thread. Throws UserError when the TCP port cannot be bound;
    // a UDP failure is kept in discovery_error().
    void open();
    void shut();
    int discovery_port() const { return m_discovery_port; }
    // Connections accepted and not yet closed; on the bridge thread.
    int connections() const { return m_active; }
    const QString &discovery_error() const { return m_discovery_error; }

    static QByteArray answer_bytes(const BridgeAnswer &answer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    struct Outbox;
    void read_request(QSslSocket *socket);
    void send(QSslSocket *socket, const BridgeAnswer &answer);
    void deliver(quint64 id, const BridgeAnswer &answer);
    void answer_discovery();

    Options m_options;
    Responder m_responder;
    Discovery m_discovery;
    QThreadPool &m_pool;
    std::shared_ptr<Outbox> m_outbox;
    QUdpSocket *m_udp = nullptr;
    int m_discovery_port = -1;
    QString m_discovery_error;
    int m_active = 0;
    quint64 m_next_id = 0;
    std::map<QSslSocket *, std::unique_ptr<Connection>> m_connections;
    std::map<quint64, QPointer<QSslSocket>> m_waiting;
};

} // namespace ombrine::reader

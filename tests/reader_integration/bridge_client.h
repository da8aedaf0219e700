#pragma once

#include "reader_integration/bridge_identity.h"

#include "common/json.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <string>

namespace ombrine::reader::test {

struct HttpReply
{
    int status = 0; // 0: no answer (closed, refused or the wrong certificate)
    std::string headers;
    Json body;
};

// A TLS connection to the bridge on loopback, presenting `client` when given;
// the caller checks the certificate. False when the handshake fails.
inline bool connect_to_bridge(QSslSocket &socket, quint16 port, const BridgeIdentity *client = nullptr)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (client) {
        configuration.setLocalCertificate(client->certificate);
        configuration.setPrivateKey(client->key);
    }
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket.waitForEncrypted(10000);
}

// A device on loopback: pins the bridge's certificate and sends raw bytes,
// so that tests can send what no well-behaved client would.
inline HttpReply exchange(
    quint16 port, const QByteArray &raw, const std::string &pinned, const BridgeIdentity *client = nullptr)
{
    QSslSocket socket;
    if (!connect_to_bridge(socket, port, client))
        return {};
    if (certificate_fingerprint(socket.peerCertificate()) != pinned)
        return {};
    socket.write(raw);
    socket.flush();
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        received += socket.readAll();
    received += socket.readAll();
    HttpReply reply;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || end < 0)
        return reply;
    reply.status = received.mid(9, 3).toInt();
    reply.headers = received.left(end).toStdString();
    reply.body = parse_json(received.mid(end + 4), "answer");
    return reply;
}

inline QByteArray post(const std::string &path, const Json &body, const std::string &bearer = {})
{
    const QByteArray bytes = encoded(body);
    QByteArray raw = "POST " + QByteArray::fromStdString(path) + " HTTP/1.1\r\nHost: bridge\r\n"
        + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n";
    if (!bearer.empty())
        raw += "Authorization: Bearer " + QByteArray::fromStdString(bearer) + "\r\n";
    return raw + "\r\n" + bytes;
}

} // namespace ombrine::reader::test

#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrine::test {

// One request as the fake service received it.
struct FakeRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    Json json() const;
    QUrlQuery form() const { return QUrlQuery(QString::fromUtf8(body)); }
};

// One scripted answer.
struct FakeResponse
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray content_type = "application/json";
    int delay_ms = 0; // hold the whole answer this long
    int trickle_ms = 0; // then send the body one byte every trickle_ms
    bool drop = false; // close the connection without an answer

    static FakeResponse json(const Json &body, int status = 200);
    static FakeResponse redirect(const QByteArray &location, int status = 302);
};

// An HTTPS service on 127.0.0.1 and a free port, for tests of the program's
// clients. It runs on its own thread, so a test may block on a worker while the
// server answers. Its certificate is made at start; clients trust it through
// ca_file(). Unscripted requests get a 404 JSON error.
class FakeHttpsServer
{
public:
    FakeHttpsServer();
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer &) = delete;
    FakeHttpsServer &operator=(const FakeHttpsServer &) = delete;

    QString url() const; // "https://127.0.0.1:<port>"
    QString ca_file() const; // the PEM certificate to trust
    QByteArray certificate_pem() const;

    // Answers for one method and path, used in order; the last one repeats.
    void answer(const QByteArray &method, const QString &path, std::vector<FakeResponse> responses);
    void answer(const QByteArray &method, const QString &path, FakeResponse response)
    {
        answer(method, path, std::vector<FakeResponse> { std::move(response) });
    }
    // Asked before the scripted answers; returning nothing falls through to them.
    void set_handler(std::function<std::optional<FakeResponse>(const FakeRequest &)> handler);

    QList<FakeRequest> requests() const;
    int count(const QString &path) const;
    // Waits (processing the caller's events) until `n` requests have arrived.
    bool wait_for_requests(int n, int milliseconds = 10000) const;
    void clear_log();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ombrine::test

/*
 * Runs a throwaway HTTPS service for tests. The constructor makes a fresh self-signed certificate,
 * writes it to a temporary folder for clients to trust, and starts an Engine on its own QThread
 * listening on a free loopback port. Each connection carries one request: Engine::serve parses it,
 * respond consults the handler and then the per-method-and-path script, and answer writes the
 * reply, which may be delayed, trickled or dropped. The public methods take the engine's mutex
 * from the test's thread to script answers and read the request log, so the script may change
 * between requests.
 */
#include "fake_https_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace ombrine::test {
namespace {

// Once a connection's buffered request grows past 256 MiB, the socket is aborted instead of
// answered, which bounds memory if a client sends without end.
constexpr qsizetype MAX_REQUEST_BYTES = 256 * 1024 * 1024;

struct Credentials
{
    QByteArray certificate;
    QByteArray key;
};

// Copies out everything written so far to a memory BIO. The data still belongs to the BIO, so the
// copy must be taken before BIO_free.
QByteArray pem_of(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

// Builds the extension with the certificate as both issuer and subject, so values such as the
// subject key identifier hash can be computed for a self-signed certificate. The certificate keeps
// its own copy, so the local extension is freed.
void add_extension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost.
Credentials make_credentials()
{
    // The key must stay an EC key, because start() loads the private key as QSsl::Ec.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("certificate");
    // Version 2 is the zero-based encoding of X.509 v3, which the extensions added below require.
    X509_set_version(certificate, 2);
    // The serial is the current time in seconds masked to 31 bits, so it stays a positive long and
    // differs between runs started a second or more apart.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Validity starts an hour in the past, so a small clock difference does not make the
    // certificate not yet valid, and it ends seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Ombrine test service"), -1, -1, 0);
    // Issuer equals subject, making the certificate self-signed. With CA:TRUE and keyCertSign it
    // serves as its own trust anchor when loaded from ca_file().
    X509_set_issuer_name(certificate, name);
    add_extension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(certificate, NID_ext_key_usage, "serverAuth");
    add_extension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(certificate, NID_subject_key_identifier, "hash");
    if (X509_sign(certificate, key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signature");
    Credentials out;
    // The certificate and key leave this function only as PEM text, the form that QSslCertificate,
    // QSslKey and the written CA file consume.
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    out.certificate = pem_of(bio);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.key = pem_of(bio);
    BIO_free(bio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return out;
}

// Gives the reason phrase for the status line. Any status not listed, such as 418, goes out as
// "418 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// A body that is not valid JSON yields a default-constructed Json instead of an exception, so
// tests can still inspect malformed requests.
Json FakeRequest::json() const
{
    try {
        return Json::parse(body.constBegin(), body.constEnd());
    } catch (const Json::exception &) {
        return Json();
    }
}

FakeResponse FakeResponse::json(const Json &body, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = encoded(body);
    return response;
}

FakeResponse FakeResponse::redirect(const QByteArray &location, int status)
{
    FakeResponse response;
    response.status = status;
    response.headers.append({ "Location", location });
    // The body is an empty JSON object, which matches the default application/json content type.
    response.body = "{}";
    return response;
}

// Lives on the server thread with everything it creates.
class Engine : public QObject
{
public:
    // Guards log, script, used and handler. The test's thread changes them through FakeHttpsServer
    // while this thread reads them in respond().
    std::mutex mutex;
    QList<FakeRequest> log;
    // Scripted answers are keyed by method and percent-decoded path. For each key, used holds how
    // many answers have been given.
    std::map<QPair<QByteArray, QString>, std::vector<FakeResponse>> script;
    std::map<QPair<QByteArray, QString>, size_t> used;
    std::function<std::optional<FakeResponse>(const FakeRequest &)> handler;
    QSslServer *server = nullptr;

    // Must run on the server thread, because the QSslServer is created there as a child of this
    // engine. Port 0 lets the system pick a free port, which is returned.
    quint16 start(const Credentials &credentials)
    {
        server = new QSslServer(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(credentials.certificate, QSsl::Pem));
        tls.setPrivateKey(QSslKey(credentials.key, QSsl::Ec, QSsl::Pem));
        // Clients are never asked for certificates.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        // Drains every pending connection on each signal, because one signal may cover several
        // accepted sockets.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                serve(socket);
        });
        if (!server->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("listen");
        return server->serverPort();
    }

    // Logs the request, then lets the handler answer; if it returns nothing, the script for the
    // method and path is used. The handler runs with the mutex held, so it must not call
    // FakeHttpsServer methods that lock the mutex, such as answer() or requests().
    FakeResponse respond(const FakeRequest &request)
    {
        std::lock_guard lock(mutex);
        log.append(request);
        if (handler) {
            if (std::optional<FakeResponse> answer = handler(request))
                return *answer;
        }
        const auto key = qMakePair(request.method, request.path);
        const auto found = script.find(key);
        if (found == script.end() || found->second.empty())
            return FakeResponse::json(Json { { "error", { { "message", "NOT_FOUND" } } } }, 404);
        // The index is clamped to the last answer. With answers A and B scripted, successive
        // requests get A, B, B, B and so on.
        size_t &index = used[key];
        const FakeResponse answer = found->second[std::min(index, found->second.size() - 1)];
        ++index;
        return answer;
    }

    // Each socket handles exactly one request. Data accumulates in a shared buffer until the
    // headers and Content-Length bytes of body have arrived, then reading stops and the reply
    // closes the connection. The socket deletes itself once disconnected.
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > MAX_REQUEST_BYTES) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            FakeRequest request;
            // Lines are split on LF only; trimmed() removes the CR left at the end of each.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QByteArray target = first.value(1);
            request.target = target;
            const qsizetype question = target.indexOf('?');
            // The path is percent-decoded, so a script for "/v1/accounts:signUp" matches whether
            // the colon arrived as is or as %3A. The query is kept separately and is not part of
            // the matched path.
            request.path
                = QString::fromUtf8(QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question)));
            if (question >= 0)
                request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
            // Header names are lower-cased for FakeRequest::header. Lines with no colon, or with a
            // colon at the start, are skipped, and a repeated name keeps its last value.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Without Content-Length the body is taken as empty. If the header block ends at
            // offset 100 and the length is 20, the code waits until 124 bytes are buffered; the
            // extra 4 cover the blank line.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            // Detaches this slot so that bytes arriving after the request are never parsed as a
            // second request.
            disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
            answer(socket, respond(request));
        });
    }

    // Builds and sends the reply now or after delay_ms. The QPointer turns a delayed or trickled
    // send into a no-op if the socket was already deleted after the peer disconnected.
    void answer(QTcpSocket *socket, const FakeResponse &response)
    {
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, response] {
            if (!guarded)
                return;
            // drop closes the connection without writing a status line.
            if (response.drop) {
                guarded->abort();
                return;
            }
            // Content-Length always gives the full body size, even when the body is trickled, so
            // the client sees a slow response rather than a short one.
            QByteArray head
                = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
            head += "Content-Type: " + response.content_type + "\r\n";
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            // Every reply closes the connection, which matches the one-request-per-socket rule in
            // serve().
            head += "Connection: close\r\n";
            for (const auto &[name, value] : response.headers)
                head += name + ": " + value + "\r\n";
            head += "\r\n";
            if (response.trickle_ms <= 0) {
                guarded->write(head + response.body);
                guarded->disconnectFromHost();
                return;
            }
            guarded->write(head);
            // The timer is a child of the socket, so it dies with it. Each tick writes one byte,
            // and the tick after the last byte disconnects: a 3-byte body at 50 ms takes four
            // ticks, about 200 ms.
            auto *drip = new QTimer(guarded);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drip, &QTimer::timeout, guarded, [guarded, drip, sent, body = response.body] {
                if (!guarded || *sent >= body.size()) {
                    drip->stop();
                    if (guarded)
                        guarded->disconnectFromHost();
                    return;
                }
                guarded->write(body.mid(*sent, 1));
                ++*sent;
            });
            drip->start(response.trickle_ms);
        };
        // The single shot uses the socket as its context, so it is cancelled if the socket is
        // deleted first.
        if (response.delay_ms > 0)
            QTimer::singleShot(response.delay_ms, socket, send);
        else
            send();
    }
};

struct FakeHttpsServer::Impl
{
    QThread thread;
    Engine *engine = nullptr;
    quint16 port = 0;
    // Holds service-ca.pem; QTemporaryDir removes the folder when the server is destroyed.
    QTemporaryDir folder;
    Credentials credentials;
};

FakeHttpsServer::FakeHttpsServer()
    : m_impl(std::make_unique<Impl>())
{
    // The certificate file is written before the thread starts, so ca_file() can be read as soon
    // as construction ends.
    m_impl->credentials = make_credentials();
    QFile pem(m_impl->folder.filePath(QStringLiteral("service-ca.pem")));
    if (!pem.open(QIODevice::WriteOnly) || pem.write(m_impl->credentials.certificate) < 0)
        throw std::runtime_error("certificate file");
    pem.close();
    // The engine has no parent so that it can be moved to the thread. The thread's finished signal
    // schedules its deletion there.
    m_impl->engine = new Engine;
    m_impl->engine->moveToThread(&m_impl->thread);
    QObject::connect(&m_impl->thread, &QThread::finished, m_impl->engine, &QObject::deleteLater);
    m_impl->thread.start();
    // Blocks until start() has run on the server thread, so the port is set and the socket is
    // listening before url() can be read.
    QMetaObject::invokeMethod(
        m_impl->engine, [this] { m_impl->port = m_impl->engine->start(m_impl->credentials); },
        Qt::BlockingQueuedConnection);
}

// Quitting ends the server thread's event loop. Waiting keeps m_impl alive until the thread has
// finished and the engine, with everything it owns, has been scheduled for deletion.
FakeHttpsServer::~FakeHttpsServer()
{
    m_impl->thread.quit();
    m_impl->thread.wait();
}

QString FakeHttpsServer::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_impl->port);
}

QString FakeHttpsServer::ca_file() const
{
    return m_impl->folder.filePath(QStringLiteral("service-ca.pem"));
}

QByteArray FakeHttpsServer::certificate_pem() const
{
    return m_impl->credentials.certificate;
}

// Replacing the answers for a key also resets its position, so the next request gets the first of
// the new answers.
void FakeHttpsServer::answer(const QByteArray &method, const QString &path, std::vector<FakeResponse> responses)
{
    std::lock_guard lock(m_impl->engine->mutex);
    const auto key = qMakePair(method, path);
    m_impl->engine->script[key] = std::move(responses);
    m_impl->engine->used[key] = 0;
}

void FakeHttpsServer::set_handler(std::function<std::optional<FakeResponse>(const FakeRequest &)> handler)
{
    std::lock_guard lock(m_impl->engine->mutex);
    m_impl->engine->handler = std::move(handler);
}

QList<FakeRequest> FakeHttpsServer::requests() const
{
    std::lock_guard lock(m_impl->engine->mutex);
    return m_impl->engine->log;
}

// Counts requests by percent-decoded path only, for any method, from a snapshot of the log.
int FakeHttpsServer::count(const QString &path) const
{
    int total = 0;
    for (const FakeRequest &request : requests())
        total += request.path == path ? 1 : 0;
    return total;
}

// Polls the log while processing the calling thread's events, so clients running on that thread
// make progress. Returns false if fewer than n requests have arrived by the deadline.
bool FakeHttpsServer::wait_for_requests(int n, int milliseconds) const
{
    QDeadlineTimer deadline(milliseconds);
    while (requests().size() < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Clears only the log; the scripts, their positions and the handler stay as they are.
void FakeHttpsServer::clear_log()
{
    std::lock_guard lock(m_impl->engine->mutex);
    m_impl->engine->log.clear();
}

} // namespace ombrine::test

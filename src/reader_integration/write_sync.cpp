/*
 * Synchronizes a project between computers on the local network. discover broadcasts a discovery
 * datagram and keeps the advertisements that parse_peer accepts. WritePeer serves: it pairs a
 * device through a one-time code and hands a packaged project to pullers whose client certificate
 * fingerprint the journal records. WriteSyncClient and WriteSyncExchange pull: they POST JSON over
 * TLS and accept a peer only if its certificate fingerprint matches the one pinned at pairing.
 * decode_response checks identity, size and SHA-256 before loading, and apply_project saves prior
 * versions to history before overwriting the file.
 */
#include "reader_integration/write_sync.h"

#include "reader_integration/protocol.h"
#include "reader_integration/reader_store.h"
#include "reader_integration/strict_json.h"

#include "history/history_store.h"
#include "model/package.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/hashing.h"
#include "common/ids.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUdpSocket>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace ombrine::reader {

namespace {

constexpr const char *UNSUPPORTED = "Unsupported Write protocol";
constexpr const char *INCOMPLETE = "Incomplete transfer";
constexpr qint64 MAX_ADVERTISEMENT = 4096;
constexpr auto RESEND_INTERVAL = std::chrono::milliseconds(600);

bool lower_hex(const Json &value)
{
    // Requires 64 lower-case hex digits, the length passed to reader::lower_hex for fingerprints.
    return value.is_string() && reader::lower_hex(value.get_ref<const std::string &>(), 64);
}

void check_protocol(const Json &message)
{
    // Both keys must be present; protocol must be an integer equal to PROTOCOL and app must equal
    // WRITE_APP, else UNSUPPORTED.
    const auto protocol = message.find("protocol");
    const auto app = message.find("app");
    if (protocol == message.end() || !protocol->is_number_integer() || *protocol != PROTOCOL || app == message.end()
        || *app != WRITE_APP)
        throw UserError(UNSUPPORTED);
}

QDateTime modified_time(const Project &project)
{
    const std::string text = project.manifest.value("modified", "");
    // Requires a trailing Z or an offset such as +02:00 or +0200. Qt would read a time without one
    // as local time, and comparing it with another computer's time would then shift.
    static const QRegularExpression OFFSET(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    const QString value = QString::fromStdString(text);
    if (!OFFSET.match(value).hasMatch())
        throw UserError("Missing time zone");
    const QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!time.isValid())
        throw UserError("Missing time zone");
    return time;
}

} // namespace

std::string write_device_id(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("write-device-id"));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL creates the file only if it is absent, so one caller writes the identity and every
    // other caller reads it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string id = uid();
        // The identity counts as stored only when every byte is written and flushed; otherwise the
        // partial file is removed.
        const bool written = ::write(fd, id.data(), id.size()) == ssize_t(id.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            remove_quietly(path);
            throw UserError("The device identity could not be stored.");
        }
        return id;
    }
    // Another window made it first.
    const std::string text = read_whole_file(path).trimmed().toStdString();
    const std::optional<std::string> id = canonical_uuid(text);
    if (!id)
        throw UserError("The device identity could not be read.");
    return *id;
}

Json describe(const Project &project)
{
    const Json &manifest = project.manifest;
    const std::string project_id = manifest.value("projectId", "");
    const std::string revision_id = manifest.value("revisionId", "");
    if (!parses_as_uuid(project_id) || !parses_as_uuid(revision_id))
        throw UserError("Project identity changed");
    // Called only for its checks: it throws when the modified time lacks a zone or is invalid.
    modified_time(project);
    // These four fields form the description that decode_response compares against the loaded
    // package.
    return { { "projectId", project_id }, { "revisionId", revision_id }, { "modified", manifest["modified"] },
        { "title", manifest.value("title", Json("")) } };
}

bool older(const Project &remote, const Project &local)
{
    // Compares instants, so times written with different offsets still order correctly.
    return modified_time(remote) < modified_time(local);
}

std::optional<DiscoveredPeer> parse_peer(
    const QByteArray &packet, const QHostAddress &sender, const std::string &own_id)
{
    // The sender address is checked before the packet is parsed at all.
    if (!private_address(sender))
        throw UserError("Not a local address");
    const Json message
        = parse_strict_json(std::string_view(packet.constData(), std::size_t(packet.size())), "Invalid advertisement");
    if (!message.is_object())
        throw UserError("Invalid advertisement");
    check_protocol(message);
    DiscoveredPeer peer;
    peer.device_id = identifier(message.value("device_id", Json()));
    // This device's own advertisement, heard through broadcast, is skipped quietly instead of
    // failing.
    if (peer.device_id == own_id)
        return std::nullopt;
    const Json name = message.value("name", Json());
    peer.name = text(name, MAX_NAME, false);
    const Json port = message.value("port", Json());
    // The port must be an integer from 1 to 65535.
    if (!port.is_number_integer() || port < 1 || port > 65535)
        throw UserError("Invalid advertisement");
    peer.port = port.get<int>();
    if (!lower_hex(message.value("fingerprint", Json())))
        throw UserError("Invalid advertisement");
    peer.fingerprint = message["fingerprint"].get<std::string>();
    peer.host = sender;
    return peer;
}

std::vector<DiscoveredPeer> discover(
    const std::string &own_id, std::chrono::milliseconds timeout, const QList<QHostAddress> &targets, quint16 port)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        throw UserError("Sync unavailable");
    // With no targets, the discovery datagram goes to the IPv4 broadcast address.
    const QList<QHostAddress> to = targets.isEmpty() ? QList<QHostAddress> { QHostAddress::Broadcast } : targets;
    // Keyed by device id, so a peer that advertises again replaces its earlier entry.
    std::map<std::string, DiscoveredPeer> found;
    QDeadlineTimer deadline(timeout);
    // A deadline of zero has already expired, so the first round sends immediately. Later rounds
    // resend every RESEND_INTERVAL.
    QDeadlineTimer next_send(0);
    while (!deadline.hasExpired()) {
        if (next_send.hasExpired()) {
            for (const QHostAddress &target : to)
                socket.writeDatagram(WRITE_DISCOVER, target, port);
            next_send.setRemainingTime(RESEND_INTERVAL);
        }
        // Each wait lasts at most 200 ms and at least 1 ms. With 50 ms left it waits 50, and with
        // nothing left it waits 1.
        socket.waitForReadyRead(int(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime()))));
        while (socket.hasPendingDatagrams()) {
            // Longer datagrams are cut to MAX_ADVERTISEMENT bytes.
            const QNetworkDatagram datagram = socket.receiveDatagram(MAX_ADVERTISEMENT);
            try {
                if (std::optional<DiscoveredPeer> peer = parse_peer(datagram.data(), datagram.senderAddress(), own_id))
                    found[peer->device_id] = *peer;
            } catch (const UserError &) {
                // Noise on the port is no reason to stop listening.
            }
        }
    }
    std::vector<DiscoveredPeer> peers;
    for (auto &[id, peer] : found)
        peers.push_back(std::move(peer));
    // Orders peers by case-folded name. std::sort is not stable, so peers with equal names end in
    // no fixed order.
    std::sort(peers.begin(), peers.end(), [](const auto &a, const auto &b) {
        return QString::fromStdString(a.name).toCaseFolded() < QString::fromStdString(b.name).toCaseFolded();
    });
    return peers;
}

WritePeer::WritePeer(
    std::string device_id, std::string name, ReaderStore &journal, Capture capture, PairingWindow::Clock clock)
    : m_device_id(std::move(device_id))
    , m_name(std::move(name))
    , m_journal(journal)
    , m_capture(std::move(capture))
    , m_pairing(std::move(clock))
{
}

std::string WritePeer::begin_pairing()
{
    // The pairing window is shared between callers and is only touched under m_mutex.
    std::lock_guard lock(m_mutex);
    return m_pairing.open();
}

void WritePeer::cancel_pairing()
{
    std::lock_guard lock(m_mutex);
    m_pairing.close();
}

bool WritePeer::pairing_open() const
{
    std::lock_guard lock(m_mutex);
    return m_pairing.is_open();
}

// The device serves while pairing is open or while any puller is recorded. The journal is read
// outside the mutex.
bool WritePeer::serving() const
{
    if (pairing_open())
        return true;
    const std::vector<WritePeerRecord> peers = m_journal.write_peers();
    return std::any_of(peers.begin(), peers.end(), [](const auto &peer) { return peer.role == "puller"; });
}

Json WritePeer::advertisement(int port, const std::string &fingerprint) const
{
    return { { "protocol", PROTOCOL }, { "app", WRITE_APP }, { "device_id", m_device_id }, { "name", m_name },
        { "port", port }, { "fingerprint", fingerprint } };
}

// The request's fields are validated before the lock is taken. A connection without a client
// certificate fingerprint is refused.
Json WritePeer::pair(const Json &request, const std::string &client_fingerprint)
{
    check_protocol(request);
    const std::string device = identifier(request.value("device_id", Json()));
    const std::string name = text(request.value("name", Json()), MAX_NAME, false);
    const std::string code = text(request.value("code", Json()), 8, false);
    if (client_fingerprint.empty())
        throw Forbidden();
    std::lock_guard lock(m_mutex);
    if (!m_pairing.submit(code))
        throw Forbidden();
    // The puller is recorded under the certificate fingerprint of this connection, not under
    // anything the request claims.
    m_journal.add_write_peer({ device, name, client_fingerprint, "puller", 0 });
    // Closing after a successful submit lets one open window admit a single pairing.
    m_pairing.close();
    return { { "app", WRITE_APP }, { "device_id", m_device_id }, { "name", m_name } };
}

Json WritePeer::snapshot(const Json &request, const std::string &client_fingerprint)
{
    check_protocol(request);
    const Json token = request.value("token", Json());
    // The token names the certificate the puller presented; only its private
    // key could have made this connection, so a copied request is worthless.
    if (!token.is_string() || client_fingerprint.empty()
        || !same_secret(token.get_ref<const std::string &>(), client_fingerprint))
        throw Forbidden();
    const std::vector<WritePeerRecord> peers = m_journal.write_peers();
    bool known = false;
    // Every record is checked without stopping early; the device must be a recorded puller with
    // this fingerprint.
    for (const WritePeerRecord &peer : peers)
        known |= peer.role == "puller" && same_secret(peer.fingerprint, client_fingerprint);
    if (!known)
        throw Forbidden();

    // An empty capture, or one that yields no project, reports the source as unavailable.
    const std::optional<Project> project = m_capture ? m_capture() : std::nullopt;
    if (!project)
        throw std::runtime_error(SOURCE_UNAVAILABLE);
    const Json description = describe(*project);
    const QByteArray package = package_bytes(*project);
    if (package.size() > MAX_FILE)
        throw std::runtime_error("Project exceeds transfer limit");
    // The size, the SHA-256 and the base64 payload sent here are exactly what decode_response
    // checks.
    return { { "app", WRITE_APP }, { "device_id", m_device_id }, { "project", description }, { "size", package.size() },
        { "sha256", ombrine::sha256_hex(package).toStdString() }, { "payload", package.toBase64().toStdString() } };
}

WriteSyncExchange::WriteSyncExchange(
    std::string device_id, std::string name, BridgeIdentity identity, std::chrono::milliseconds timeout)
    : m_device_id(std::move(device_id))
    , m_name(std::move(name))
    , m_identity(std::move(identity))
    , m_timeout(timeout)
{
}

std::pair<int, QByteArray> WriteSyncExchange::post(
    const DiscoveredPeer &peer, const std::string &pinned, const char *path, const Json &body, std::int64_t limit) const
{
    // One deadline covers the handshake, the request and the whole response.
    QDeadlineTimer deadline(m_timeout);
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The certificate is self-signed: its fingerprint is checked instead.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setLocalCertificate(m_identity.certificate);
    configuration.setPrivateKey(m_identity.key);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(peer.host.toString(), quint16(peer.port));
    if (!socket.waitForEncrypted(int(deadline.remainingTime())))
        throw UserError(SOURCE_UNAVAILABLE);
    // On a mismatch the connection is aborted before any request body is sent.
    if (!same_secret(certificate_fingerprint(socket.peerCertificate()), pinned)) {
        socket.abort();
        throw UserError(IDENTITY_CHANGED);
    }
    // Sends a single HTTP/1.1 request with Connection: close, so the response ends the exchange.
    const QByteArray bytes = encoded(body);
    socket.write(QByteArray("POST ") + path + " HTTP/1.1\r\nHost: " + peer.host.toString().toUtf8()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size())
        + "\r\nConnection: close\r\n\r\n" + bytes);

    QByteArray header;
    qsizetype end = -1;
    while (true) {
        // Peeks without consuming until the blank line ending the header appears; then exactly the
        // header and its four terminator bytes are consumed.
        const QByteArray seen = socket.peek(16 * 1024);
        end = seen.indexOf("\r\n\r\n");
        if (end >= 0) {
            header = socket.read(end + 4).left(end);
            break;
        }
        // A header reaching 16 KiB without a blank line fails, as do an expired deadline and a
        // wait that brings no new bytes.
        if (seen.size() >= 16 * 1024 || deadline.hasExpired()
            || (!socket.waitForReadyRead(int(deadline.remainingTime())) && socket.bytesAvailable() == seen.size()))
            throw UserError(SOURCE_UNAVAILABLE);
    }
    const QList<QByteArray> lines = header.split('\n');
    const QList<QByteArray> status_line = lines.front().trimmed().split(' ');
    // "HTTP/1.1 200 OK" gives 200; a status line with fewer than two words gives 0.
    const int status = status_line.size() >= 2 ? status_line[1].toInt() : 0;
    // -1 means no Content-Length was seen.
    std::int64_t length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            const std::int64_t value = lines[i].mid(colon + 1).trimmed().toLongLong(&ok);
            // A second or unparsable Content-Length sets -2, which the range check below refuses.
            // Two headers both saying 10 still give -2.
            length = ok && length < 0 ? value : -2;
        }
    }
    // Any status other than 200 returns without a body, letting callers map 403 separately.
    if (status != 200)
        return { status, {} };
    // A 200 response needs a declared length from 1 to limit; a missing one (-1) also fails here.
    if (length < 1 || length > limit)
        throw UserError(SOURCE_UNAVAILABLE);
    QByteArray received;
    received.reserve(qsizetype(length));
    // Reads up to length + 1 bytes so that extra data is noticed. Declaring 10 and sending 11 ends
    // with 11 bytes and INCOMPLETE.
    while (received.size() <= length) {
        received += socket.read(length + 1 - received.size());
        if (received.size() > length || deadline.hasExpired())
            break;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    // Collects whatever is already buffered after the loop stops, still capped at length + 1.
    received += socket.read(std::max<qint64>(0, length + 1 - received.size()));
    if (received.size() != length)
        throw UserError(INCOMPLETE);
    return { status, received };
}

void WriteSyncExchange::pair(const DiscoveredPeer &peer, const std::string &code) const
{
    const Json body { { "protocol", PROTOCOL }, { "app", WRITE_APP }, { "device_id", m_device_id }, { "name", m_name },
        { "code", code } };
    // Nothing is pinned before pairing, so the advertised fingerprint is the one checked.
    const auto [status, answer_bytes] = post(peer, peer.fingerprint, "/v1/write/pair", body, 64 * 1024);
    if (status == 403)
        throw UserError("The code was not accepted. Check the code shown on the other computer and try again.");
    if (status != 200)
        throw UserError(SOURCE_UNAVAILABLE);
    const Json answer = parse_strict_json(
        std::string_view(answer_bytes.constData(), std::size_t(answer_bytes.size())), SOURCE_UNAVAILABLE);
    // The answer must name the advertised device, or the pairing is not recorded.
    if (!answer.is_object() || answer.value("device_id", Json()) != peer.device_id)
        throw UserError("Unexpected source");
}

Project WriteSyncExchange::pull(const DiscoveredPeer &peer, const std::string &pinned) const
{
    // The token is this device's own certificate fingerprint, which the serving side compares with
    // the certificate it sees on the connection.
    const Json body { { "protocol", PROTOCOL }, { "app", WRITE_APP }, { "token", m_identity.fingerprint } };
    const auto [status, bytes] = post(peer, pinned, "/v1/write/snapshot", body, MAX_RESPONSE);
    if (status != 200)
        throw UserError(SOURCE_UNAVAILABLE);
    const Json answer
        = parse_strict_json(std::string_view(bytes.constData(), std::size_t(bytes.size())), SOURCE_UNAVAILABLE);
    return decode_response(answer, peer);
}

WriteSyncClient::WriteSyncClient(std::string device_id, std::string name, BridgeIdentity identity, ReaderStore &journal,
    std::chrono::milliseconds timeout)
    : m_exchange(
        std::make_shared<const WriteSyncExchange>(std::move(device_id), std::move(name), std::move(identity), timeout))
    , m_journal(journal)
{
}

std::optional<std::string> WriteSyncClient::pinned(const std::string &device_id) const
{
    // Returns the fingerprint of the first "source" record for this device, if any.
    for (const WritePeerRecord &record : m_journal.write_peers())
        if (record.role == "source" && record.device == device_id)
            return record.fingerprint;
    return std::nullopt;
}

bool WriteSyncClient::paired(const std::string &device_id) const
{
    return pinned(device_id).has_value();
}

bool WriteSyncClient::changed(const DiscoveredPeer &peer) const
{
    const std::optional<std::string> recorded = pinned(peer.device_id);
    // An unpaired device is never reported as changed.
    return recorded && !same_secret(*recorded, peer.fingerprint);
}

void WriteSyncClient::record(const DiscoveredPeer &peer)
{
    m_journal.add_write_peer({ peer.device_id, peer.name, peer.fingerprint, "source", 0 });
}

void WriteSyncClient::pair(const DiscoveredPeer &peer, const std::string &code)
{
    // The peer is recorded only if the exchange returns without throwing.
    m_exchange->pair(peer, code);
    record(peer);
}

Project WriteSyncClient::pull(const DiscoveredPeer &peer)
{
    const std::optional<std::string> recorded = pinned(peer.device_id);
    if (!recorded)
        throw UserError("Pair with this computer first.");
    return m_exchange->pull(peer, *recorded);
}

Project decode_response(const Json &answer, const DiscoveredPeer &peer)
{
    if (!answer.is_object())
        throw UserError("Unexpected source");
    // The answer must come from the expected device under the same protocol and app.
    const Json protocol = answer.value("protocol", Json());
    if (!protocol.is_number_integer() || protocol != PROTOCOL || answer.value("app", Json()) != WRITE_APP
        || answer.value("device_id", Json()) != peer.device_id)
        throw UserError("Unexpected source");
    const Json size = answer.value("size", Json());
    // The declared size must be an integer from 1 to MAX_FILE.
    if (!size.is_number_integer() || size < 1 || size > MAX_FILE)
        throw UserError("Invalid size");
    const Json payload = answer.value("payload", Json());
    // The encoded text is bounded before decoding, and decoding stops at the first invalid base64
    // character.
    if (!payload.is_string() || std::int64_t(payload.get_ref<const std::string &>().size()) > MAX_RESPONSE)
        throw UserError("Invalid payload");
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(payload.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw UserError("Invalid payload");
    const QByteArray &package = *decoded;
    // The decoded bytes must match both the declared size and the declared SHA-256, or the
    // transfer counts as incomplete.
    if (package.size() != size.get<std::int64_t>()
        || !same_secret(ombrine::sha256_hex(package).toStdString(), answer.value("sha256", std::string())))
        throw UserError(INCOMPLETE);
    Project project = load_bytes(package);
    // The loaded package must describe itself exactly as the answer claimed.
    if (describe(project) != answer.value("project", Json()))
        throw UserError("Project identity changed");
    return project;
}

Project apply_project(const QString &path, const Project &incoming, history::HistoryStore *history,
    const std::optional<std::string> &expected_revision, const std::optional<Project> &recovered)
{
    const Json description = describe(incoming);
    // The incoming project is fully checked before the destination is touched.
    validate(incoming);
    std::optional<Project> current;
    if (QFileInfo::exists(path)) {
        current = load(path);
        if (current->manifest.value("projectId", "") != description["projectId"])
            throw UserError("Different project");
        // An existing destination must still be at the revision the caller expected. An existing
        // destination without an expected revision is also refused.
        if (!expected_revision || current->manifest.value("revisionId", "") != *expected_revision)
            throw UserError("Destination changed");
    } else if (expected_revision) {
        throw UserError("Destination disappeared");
    }
    // Anything that would be overwritten or recovered needs a history store to keep it.
    if ((current || recovered) && !history)
        throw UserError("History unavailable");
    // Everything checked before anything is kept: a refused sync adds no history.
    const auto keep = [history](const Project &project, const char *name) {
        // Each kept version is read back; a failure there throws before the project is saved.
        const std::optional<std::string> version = history->append(project, QLatin1String(name), {}, true);
        if (!version)
            throw UserError("History unavailable");
        history->read(project.manifest.value("projectId", ""), *version);
    };
    // The recovered copy is kept before the current file, and both are kept before the save.
    if (recovered)
        keep(*recovered, "Recovery before device sync");
    if (current)
        keep(*current, "Before device sync");
    // The destination is written only after every check and every history entry has succeeded.
    safe_save(path, incoming);
    return incoming;
}

} // namespace ombrine::reader

/*
 * Answers the reader bridge's calls. respond turns dispatch's result or exception into a status
 * and a JSON body: 403 for Forbidden, 400 for UserError, and 503 for database or other failures,
 * with the protocol tag added on success. dispatch sends the write-sync paths to an attached
 * endpoint, for private IPv4 senders only, and device pairing to pair_device. Every other known
 * path runs only after a bearer credential is hashed and matched to a paired device, whose reader
 * then scopes each service and store call. A mutex guards the pairing window and the attached
 * endpoint, and pair_device holds it while checking and adding a device.
 */
#include "reader_integration/bridge_endpoints.h"

#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"

#include "common/errors.h"
#include "common/hashing.h"
#include "common/sqlite.h"

#include <algorithm>

namespace ombrine::reader {

namespace {

constexpr std::string_view BEARER = "Bearer ";
// A device credential is exactly 64 lowercase hex digits.
constexpr std::size_t CREDENTIAL_DIGITS = 64;

// A missing key becomes a UserError, which respond answers with 400.
const Json &member(const Json &body, const char *key)
{
    const auto found = body.find(key);
    if (found == body.end())
        throw UserError(INVALID_ANSWER);
    return *found;
}

} // namespace

// Needs the exact length and only 0–9 or a–f, so uppercase hex is rejected.
bool lower_hex(std::string_view text, std::size_t digits)
{
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool private_address(const QHostAddress &address)
{
    bool ipv4 = false;
    const quint32 value = address.toIPv4Address(&ipv4);
    if (!ipv4)
        return false;
    return (value >> 24) == 10 || (value >> 24) == 127 || (value >> 20) == ((172u << 4) | 1u)
        || (value >> 16) == ((192u << 8) | 168u) || (value >> 16) == ((169u << 8) | 254u);
}

BridgeEndpoints::BridgeEndpoints(ReaderService &service, PairingWindow::Clock clock)
    : m_service(service)
    , m_pairing(std::move(clock))
{
}

std::string BridgeEndpoints::begin_pairing(const std::string &reader_id)
{
    const std::string reader = identifier(reader_id);
    const auto readers = m_service.reader_list().readers();
    // The reader list is read before the lock is taken, and only a listed reader can have a
    // pairing window opened.
    if (std::none_of(readers.begin(), readers.end(), [&](const auto &entry) { return entry.id == reader; }))
        throw UserError("Add this reader to the reader list first");
    std::lock_guard lock(m_mutex);
    return m_pairing.open(reader);
}

void BridgeEndpoints::cancel_pairing()
{
    std::lock_guard lock(m_mutex);
    m_pairing.close();
}

bool BridgeEndpoints::pairing_open() const
{
    std::lock_guard lock(m_mutex);
    return m_pairing.is_open();
}

void BridgeEndpoints::attach(std::shared_ptr<WriteSyncEndpoint> write_sync)
{
    std::lock_guard lock(m_mutex);
    m_write_sync = std::move(write_sync);
}

// Hands out a copy of the pointer under the lock, so the caller keeps the endpoint alive even if
// another one is attached meanwhile.
std::shared_ptr<WriteSyncEndpoint> BridgeEndpoints::write_sync() const
{
    std::lock_guard lock(m_mutex);
    return m_write_sync;
}

BridgeAnswer BridgeEndpoints::respond(const BridgeCall &call)
{
    // Each error maps to a fixed answer constant, so exception messages are never sent back to the
    // caller.
    try {
        Json result = dispatch(call);
        result["protocol"] = PROTOCOL;
        return { 200, std::move(result) };
    } catch (const Forbidden &) {
        return { 403, Json { { "error", FORBIDDEN_ANSWER } } };
    } catch (const sql::DatabaseError &) {
        return { 503, Json { { "error", UNAVAILABLE_ANSWER } } };
    } catch (const UserError &) {
        return { 400, Json { { "error", INVALID_ANSWER } } };
    } catch (const std::exception &) {
        return { 503, Json { { "error", UNAVAILABLE_ANSWER } } };
    }
}

Json BridgeEndpoints::dispatch(const BridgeCall &call)
{
    const Json &body = call.body;
    if (call.path == "/v1/write/snapshot" || call.path == "/v1/write/pair") {
        const std::shared_ptr<WriteSyncEndpoint> sync = write_sync();
        // With no endpoint attached or a sender outside private ranges, the call is answered with
        // 403.
        if (!sync || !private_address(call.sender))
            throw Forbidden();
        return call.path == "/v1/write/pair" ? sync->pair(body, call.client_fingerprint)
                                             : sync->snapshot(body, call.client_fingerprint);
    }
    if (call.path == "/v1/pair")
        return pair_device(body);

    static const std::string_view PATHS[] = { "/v1/poll", "/v1/ack", "/v1/comment", "/v1/comment/reply",
        "/v1/thread/poll", "/v1/thread/ack", "/v1/comment-action/poll", "/v1/comment-action/ack" };
    // Unknown paths are rejected with 400 before any credential is checked.
    if (std::find(std::begin(PATHS), std::end(PATHS), call.path) == std::end(PATHS))
        throw UserError(INVALID_ANSWER);

    const std::string &authorization = call.authorization;
    // The length test guarantees that the part after "Bearer " is exactly 64 characters. Only its
    // SHA-256 is looked up, so the store holds hashes, not credentials.
    if (authorization.size() != BEARER.size() + CREDENTIAL_DIGITS || !authorization.starts_with(BEARER))
        throw Forbidden();
    const std::optional<PairedDevice> device
        = m_service.store().device_by_token_hash(sha256_hex(std::string_view(authorization).substr(BEARER.size())));
    if (!device)
        throw Forbidden();
    const std::string &reader = device->reader_id;
    ReaderStore &store = m_service.store();

    if (call.path == "/v1/poll") {
        Json snapshots = Json::array();
        // Each poll returns at most one snapshot.
        if (std::optional<Json> next = store.next_device_snapshot(device->id, reader))
            snapshots.push_back(std::move(*next));
        return { { "snapshots", std::move(snapshots) } };
    }
    if (call.path == "/v1/ack") {
        const std::string snapshot = identifier(member(body, "snapshot_id"));
        m_service.acknowledge(reader, snapshot);
        store.record_device_receipt(device->id, snapshot);
        return { { "received", snapshot } };
    }
    if (call.path == "/v1/comment")
        return { { "submitted", m_service.receive_comment(reader, member(body, "annotation")) } };
    if (call.path == "/v1/comment/reply") {
        // The protocol field is stripped before the reply envelope is passed to the service.
        Json envelope = body;
        envelope.erase("protocol");
        return { { "submitted_reply", m_service.receive_reply(reader, envelope) } };
    }
    if (call.path == "/v1/thread/poll") {
        Json threads = Json::array();
        if (std::optional<ThreadHistoryItem> item = m_service.next_reader_history(device->id, reader))
            threads.push_back(item->to_json());
        return { { "threads", std::move(threads) } };
    }
    if (call.path == "/v1/thread/ack") {
        const std::string comment = identifier(member(body, "comment_id"));
        const Json &revision = member(body, "revision");
        if (!revision.is_string())
            throw UserError(INVALID_ANSWER);
        return { { "received_revision",
            m_service.acknowledge_reader_history(device->id, reader, comment, revision.get<std::string>()) } };
    }
    if (call.path == "/v1/comment-action/poll") {
        Json actions = Json::array();
        Json original = nullptr;
        // The original comment is looked up by the action's comment_id before the action is moved
        // into the array. It stays null when no action is queued.
        if (std::optional<QueuedAction> next = m_service.next_comment_action(device->id, reader)) {
            original = m_service.original_comment(reader, string_member(next->action, "comment_id"));
            actions.push_back(std::move(next->action));
        }
        return { { "comment_actions", std::move(actions) }, { "original_comment", std::move(original) } };
    }
    // The only path left in PATHS at this point is the comment-action acknowledgement.
    return { { "received_action",
        m_service.acknowledge_comment_action(device->id, reader, identifier(member(body, "action_id"))) } };
}

Json BridgeEndpoints::pair_device(const Json &body)
{
    const std::string device_id = identifier(member(body, "device_id"));
    const std::string name = text(member(body, "device_name"), MAX_NAME, false);
    const std::string code = text(member(body, "code"), 8, false);
    const Json &credential = member(body, "credential");
    // The credential itself is never stored, only its SHA-256.
    if (!credential.is_string() || !lower_hex(credential.get<std::string>(), CREDENTIAL_DIGITS))
        throw UserError("Invalid device credential");
    const std::string token_hash = sha256_hex(credential.get<std::string>());
    ReaderStore &store = m_service.store();
    const Json answer_author = store.author_id();

    std::lock_guard lock(m_mutex);
    const std::optional<PairedDevice> existing = store.device(device_id);
    // A device that pairs again with the same credential gets the same answer without needing a
    // code.
    if (existing && same_secret(existing->token_hash, token_hash))
        return { { "reader_id", existing->reader_id }, { "author_id", answer_author } };
    // A wrong code, or no open window, gives 403.
    if (!m_pairing.submit(code))
        throw Forbidden();
    // A known device with a different credential is refused even when the code is right.
    if (existing)
        throw UserError("Device identity already paired; revoke before replacing");
    const std::string reader = m_pairing.subject();
    store.add_device(device_id, reader, name, token_hash);
    // Closing the window after a successful pairing stops the same code from pairing a second
    // device.
    m_pairing.close();
    return { { "reader_id", reader }, { "author_id", answer_author } };
}

} // namespace ombrine::reader

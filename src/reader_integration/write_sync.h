#pragma once

#include "reader_integration/bridge_endpoints.h"
#include "reader_integration/bridge_identity.h"
#include "reader_integration/pairing_window.h"

#include "model/project.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrine::history {
class HistoryStore;
}

namespace ombrine::reader {

class ReaderStore;

inline constexpr const char *WRITE_APP = "OMBRINE_WRITE";
inline constexpr std::int64_t MAX_FILE = 134'217'728;
inline constexpr std::int64_t MAX_RESPONSE = MAX_FILE * 4 / 3 + 8192;
inline constexpr const char *SOURCE_UNAVAILABLE = "Source unavailable";
inline constexpr const char *IDENTITY_CHANGED = "Device identity changed";

// This installation's id for write sync, kept in `write-device-id` in `folder`.
std::string write_device_id(const QString &folder);

// The manifest fields that say which document and which revision a package is.
Json describe(const Project &project);
// True when the remote manifest's time is earlier than the local one's.
bool older(const Project &remote, const Project &local);

// Another installation as its discovery answer describes it.
struct DiscoveredPeer
{
    std::string device_id;
    std::string name;
    QHostAddress host;
    int port = 0;
    std::string fingerprint; // as advertised; pulls pin the one recorded at pairing
};

// A discovery answer, or nothing for this computer's own; throws UserError
// for anything else that is not a valid advertisement from a private address.
std::optional<DiscoveredPeer> parse_peer(
    const QByteArray &packet, const QHostAddress &sender, const std::string &own_id);

// Asks `targets` (the broadcast address when empty) on `port` and collects the
// answers for `timeout`; one peer per device, sorted by case-folded name.
std::vector<DiscoveredPeer> discover(
    const std::string &own_id, std::chrono::milliseconds timeout, const QList<QHostAddress> &targets, quint16 port);

// The source side: answers pairing and snapshot requests of paired pullers.
class WritePeer : public WriteSyncEndpoint
{
public:
    // Runs on a bridge thread; nothing when no document can be captured now.
    using Capture = std::function<std::optional<Project>()>;

    WritePeer(std::string device_id, std::string name, ReaderStore &journal, Capture capture,
        PairingWindow::Clock clock = {});

    const std::string &device_id() const { return m_device_id; }
    const std::string &name() const { return m_name; }

    std::string begin_pairing();
    void cancel_pairing();
    bool pairing_open() const;

    Json pair(const Json &request, const std::string &client_fingerprint) override;
    Json snapshot(const Json &request, const std::string &client_fingerprint) override;
    bool serving() const override;
    Json advertisement(int port, const std::string &fingerprint) const override;

private:
    std::string m_device_id;
    std::string m_name;
    ReaderStore &m_journal;
    Capture m_capture;
    mutable std::mutex m_mutex;
    PairingWindow m_pairing;
};

// The puller's network exchanges, apart from the journal, so that they can run
// on a worker that outlives the window which asked. Uses this installation's
// bridge certificate as its TLS client certificate, which is what the source
// recognises it by.
class WriteSyncExchange
{
public:
    WriteSyncExchange(std::string device_id, std::string name, BridgeIdentity identity,
        std::chrono::milliseconds timeout = std::chrono::seconds(25));

    // Pairs with a source by the code it shows, trusting the certificate it
    // advertises; throws UserError when refused.
    void pair(const DiscoveredPeer &peer, const std::string &code) const;
    // The source's active document, checked and decoded; `pinned` is the
    // fingerprint recorded at pairing.
    Project pull(const DiscoveredPeer &peer, const std::string &pinned) const;

private:
    std::pair<int, QByteArray> post(const DiscoveredPeer &peer, const std::string &pinned, const char *path,
        const Json &body, std::int64_t limit) const;

    std::string m_device_id;
    std::string m_name;
    BridgeIdentity m_identity;
    std::chrono::milliseconds m_timeout;
};

// The puller side: what this installation recorded of its sources, and the
// exchanges with them.
class WriteSyncClient
{
public:
    WriteSyncClient(std::string device_id, std::string name, BridgeIdentity identity, ReaderStore &journal,
        std::chrono::milliseconds timeout = std::chrono::seconds(25));

    // Pairs with a source by the code it shows and records its fingerprint.
    void pair(const DiscoveredPeer &peer, const std::string &code);
    // Records a source paired by `exchange().pair`.
    void record(const DiscoveredPeer &peer);
    // True when a source with this device id was paired, whatever its address now.
    bool paired(const std::string &device_id) const;
    // The fingerprint recorded when that source was paired.
    std::optional<std::string> pinned(const std::string &device_id) const;
    // True when the peer advertises another certificate than the one paired.
    bool changed(const DiscoveredPeer &peer) const;
    // The source's active document, checked and decoded.
    Project pull(const DiscoveredPeer &peer);

    std::shared_ptr<const WriteSyncExchange> exchange() const { return m_exchange; }

private:
    std::shared_ptr<const WriteSyncExchange> m_exchange;
    ReaderStore &m_journal;
};

// A snapshot answer turned into the project it carries, every size and
// checksum checked first.
Project decode_response(const Json &answer, const DiscoveredPeer &peer);

// Writes `incoming` over `path` by safe save. First keeps in history what it
// replaces: the unsaved writing of the project's recovery slot (`recovered`)
// as "Recovery before device sync", then the file that is there as "Before
// device sync", each read back. `expected_revision` is the revision the file
// had when the writer decided, or nothing when it did not exist; anything
// else found there stops the sync with the file and its history untouched.
Project apply_project(const QString &path, const Project &incoming, history::HistoryStore *history,
    const std::optional<std::string> &expected_revision, const std::optional<Project> &recovered = std::nullopt);

} // namespace ombrine::reader

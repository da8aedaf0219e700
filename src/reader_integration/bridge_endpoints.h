#pragma once

#include "reader_integration/pairing_window.h"

#include "common/json.h"

#include <QHostAddress>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ombrine::reader {

class ReaderService;

inline constexpr const char *WRITE_DISCOVER = "OMBRINE_WRITE_DISCOVER_V1";
inline constexpr const char *FORBIDDEN_ANSWER = "Pairing or device authorization required";
inline constexpr const char *INVALID_ANSWER = "Invalid Reader request";
inline constexpr const char *UNAVAILABLE_ANSWER = "Reader storage unavailable; retry later";

// Thrown by a handler when the caller is not allowed; the bridge answers 403.
class Forbidden : public std::exception
{
public:
    const char *what() const noexcept override { return FORBIDDEN_ANSWER; }
};

// Loopback, link-local and the three private IPv4 ranges, IPv4-mapped forms
// included: the only senders the bridge tells anything about itself.
bool private_address(const QHostAddress &address);

// Exactly `digits` lower-case hexadecimal digits: credentials and fingerprints.
bool lower_hex(std::string_view text, std::size_t digits);

struct BridgeCall
{
    std::string path;
    std::string authorization;
    Json body;
    std::string client_fingerprint; // of the TLS client certificate, or empty
    QHostAddress sender;
};

struct BridgeAnswer
{
    int status = 200;
    Json body;
};

// What another installation may ask of this one. Called on bridge threads.
class WriteSyncEndpoint
{
public:
    virtual ~WriteSyncEndpoint() = default;
    virtual Json pair(const Json &request, const std::string &client_fingerprint) = 0;
    virtual Json snapshot(const Json &request, const std::string &client_fingerprint) = 0;
    // True while this computer is a sync source: a pairing open or a puller paired.
    virtual bool serving() const = 0;
    // The discovery answer for this port and fingerprint.
    virtual Json advertisement(int port, const std::string &fingerprint) const = 0;
};

// The bridge's requests, apart from the wire: authorisation, device pairing
// and dispatch to the reader service. Every failure becomes one of three
// fixed answers, so no detail of it reaches the device.
class BridgeEndpoints
{
public:
    struct PairingInfo
    {
        std::string code;
        std::string reader_id;
    };

    BridgeEndpoints(ReaderService &service, PairingWindow::Clock clock = {});

    BridgeAnswer respond(const BridgeCall &call);

    std::string begin_pairing(const std::string &reader_id);
    void cancel_pairing();
    bool pairing_open() const;

    void attach(std::shared_ptr<WriteSyncEndpoint> write_sync);
    std::shared_ptr<WriteSyncEndpoint> write_sync() const;

private:
    Json dispatch(const BridgeCall &call);
    Json pair_device(const Json &body);

    ReaderService &m_service;
    mutable std::recursive_mutex m_mutex;
    PairingWindow m_pairing;
    std::shared_ptr<WriteSyncEndpoint> m_write_sync;
};

} // namespace ombrine::reader

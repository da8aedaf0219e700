#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrine::reader {

inline constexpr double PAIRING_LIFETIME = 300;
inline constexpr int PAIRING_ATTEMPTS = 5;

// One short-lived eight-digit code that another device types to pair. The
// code is drawn from the system's secure source, lapses after five minutes or
// five submissions, and serves one device. Not thread-safe: the owner locks.
class PairingWindow
{
public:
    using Clock = std::function<double()>; // monotonic seconds

    explicit PairingWindow(Clock clock = {});

    // Opens a new pairing for `subject` (a reader id, or empty) and returns its code.
    std::string open(std::string subject = {});
    void close();
    // Open, unexpired and with attempts left.
    bool is_open() const;
    const std::string &subject() const { return m_subject; }

    // Counts one attempt; true when the pairing is open and `code` matches.
    // The caller closes the pairing once the device is recorded.
    bool submit(std::string_view code);

private:
    Clock m_clock;
    std::optional<double> m_expires;
    std::string m_code;
    std::string m_subject;
    int m_attempts = 0;
};

} // namespace ombrine::reader

/*
 * Holds one pairing code with its subject, expiry and attempt count. open replaces any previous
 * code and resets the count. is_open checks expiry and attempts against the injected clock, and
 * submit spends an attempt before it compares.
 */
#include "reader_integration/pairing_window.h"

#include "common/hashing.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstdio>

namespace ombrine::reader {

PairingWindow::PairingWindow(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            using namespace std::chrono;
            // The default clock gives steady-clock seconds as a double, which matches
            // PAIRING_LIFETIME's unit.
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
}

std::string PairingWindow::open(std::string subject)
{
    char digits[16];
    // The number is zero-padded to eight digits, so 42 becomes "00000042". bounded excludes
    // 100000000, so nine digits never appear.
    std::snprintf(digits, sizeof digits, "%08u", unsigned(QRandomGenerator::system()->bounded(100'000'000u)));
    m_code = digits;
    m_subject = std::move(subject);
    m_attempts = 0;
    m_expires = m_clock() + PAIRING_LIFETIME;
    return m_code;
}

void PairingWindow::close()
{
    m_expires.reset();
    m_code.clear();
    m_subject.clear();
    m_attempts = 0;
}

bool PairingWindow::is_open() const
{
    return m_expires && m_clock() < *m_expires && m_attempts < PAIRING_ATTEMPTS;
}

bool PairingWindow::submit(std::string_view code)
{
    if (!is_open())
        return false;
    // The attempt counts even when the code matches. A right code on the fifth try still returns
    // true, but the window is closed for anyone after it.
    ++m_attempts;
    return same_secret(code, m_code);
}

} // namespace ombrine::reader

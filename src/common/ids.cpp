/*
 * Makes random UUIDs and UTC timestamps and reads UUIDs written in loose forms. uid builds version
 * 4 identifiers from system randomness; now formats the current time through format_timestamp.
 * canonical_uuid normalises spellings, parses_as_uuid only asks whether it succeeds, and
 * is_canonical_uuid accepts just the exact form uid writes.
 */
#include "common/ids.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ombrine {

std::string uid()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    // Sets the version nibble to 4; the next line sets the variant bits to binary 10.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0f]);
    }
    return out;
}

std::string format_timestamp(long long microseconds_since_epoch)
{
    long long seconds = microseconds_since_epoch / 1000000;
    long long micros = microseconds_since_epoch % 1000000;
    // Division truncates toward zero, so a negative remainder borrows one second: -1 µs gives
    // seconds -1 and micros 999999.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[64];
    // Whole seconds leave the fraction out entirely.
    if (micros == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, micros);
    }
    return buffer;
}

std::string now()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return format_timestamp(micros);
}

bool parses_as_uuid(std::string_view text)
{
    return canonical_uuid(text).has_value();
}

std::optional<std::string> canonical_uuid(std::string_view text)
{
    std::string rest(text);
    auto erase_all = [&rest](std::string_view needle) {
        // Removes every occurrence, not only a prefix; matching is case-sensitive, so "URN:" stays
        // and the length check then fails.
        for (auto at = rest.find(needle); at != std::string::npos; at = rest.find(needle))
            rest.erase(at, needle.size());
    };
    erase_all("urn:");
    erase_all("uuid:");
    while (!rest.empty() && (rest.front() == '{' || rest.front() == '}'))
        rest.erase(rest.begin());
    while (!rest.empty() && (rest.back() == '{' || rest.back() == '}'))
        rest.pop_back();
    // Hyphens anywhere are dropped; exactly 32 characters must remain, each a hex digit.
    erase_all("-");
    if (rest.size() != 32)
        return std::nullopt;
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
        // Positions 8, 12, 16 and 20 of the bare digits are where the 8-4-4-4-12 hyphens go.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out.push_back('-');
        // Upper-case digits are folded, so "ABCDEF01…" and "abcdef01…" give the same text.
        out.push_back(c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c);
    }
    return out;
}

bool is_canonical_uuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Hyphens sit at 8, 13, 18 and 23 of the 36 characters; upper case fails, and the version
        // bits are not checked.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace ombrine

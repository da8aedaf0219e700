/*
 * Locale-independent text and number formatting for XML parts: it filters text down to the
 * characters XML 1.0 allows, and rounds or prints doubles in fixed-point form.
 */
#include "export/xml_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ombrine::docx {
namespace {

bool xml_char(char32_t code)
{
    // Among C0 controls, only tab, line feed and carriage return are allowed.
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    // Surrogates never reach this point, because the decoder skips them.
    return code != 0xFFFE && code != 0xFFFF;
}

bool plain_ascii(std::string_view text)
{
    // Printable ASCII is copied unchanged; tab and newlines take the slow path, which keeps them.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::string xml_safe(std::string_view text)
{
    if (plain_ascii(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Invalid UTF-8 bytes are never passed to the callback, so they drop out; "a\x01b" gives "ab".
    for_each_code_point(text, [&](char32_t code, std::size_t at, std::size_t length) {
        if (xml_char(code))
            out.append(text.substr(at, length));
    });
    return out;
}

long long rounded(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double LIMIT = double(std::numeric_limits<int>::max());
    if (value > LIMIT)
        return std::numeric_limits<int>::max();
    // The negative bound is minus INT_MAX; infinities clamp too.
    if (value < -LIMIT)
        return -std::numeric_limits<int>::max();
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(value);
}

std::string whole(double value)
{
    return std::to_string(rounded(value));
}

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    // 1.5 with 2 decimals gives "1.50"; a value too long for the 64-byte buffer yields "0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

} // namespace ombrine::docx

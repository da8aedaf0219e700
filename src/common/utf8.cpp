/*
 * Decodes UTF-8 one code point at a time with strict checks, and validates a whole text by
 * decoding until the end or until the first failure.
 */
#include "common/utf8.h"

namespace ombrine {

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t &at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Precondition: at < text.size(); this byte is read without a bounds check.
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte sets the length and supplies its low bits: 0xE2 & 0xF0 == 0xE0, so the length
    // is 3 and the starting value is 0x02.
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        value = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        value = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + std::size_t(length) > text.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + std::size_t(i));
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (next & 0x3f);
    }
    // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it fails.
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return std::nullopt;
    at += std::size_t(length);
    return value;
}

bool valid_utf8(std::string_view text, std::size_t *count)
{
    std::size_t points = 0;
    // A failure returns at once and leaves *count untouched.
    for (std::size_t at = 0; at < text.size(); ++points)
        if (!decode_utf8(text, at))
            return false;
    if (count)
        *count = points;
    return true;
}

} // namespace ombrine

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrine::docx {

// Drops what an XML 1.0 document cannot carry: broken UTF-8, C0 controls other
// than tab, line feed and carriage return, surrogates, U+FFFE and U+FFFF.
std::string xml_safe(std::string_view text);

// Numbers for XML attributes, independent of the process locale. `whole`
// rounds half away from zero and clamps into the 32-bit range Word reads;
// NaN becomes 0.
std::string whole(double value);
long long rounded(double value);
std::string fixed(double value, int decimals);

// Calls `piece` for each code point of valid UTF-8 (broken bytes are skipped)
// with the code point and its byte range.
template <typename Piece> void for_each_code_point(std::string_view text, Piece &&piece)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            piece(char32_t(lead), i, std::size_t(1));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            ++i;
            continue;
        }
        if (i + length > size) {
            ++i;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ++i;
            continue;
        }
        piece(code, i, length);
        i += length;
    }
}

} // namespace ombrine::docx

/*
 * Checks the fields of bridge records and maps between UTF-8 bytes and UTF-16 offsets. The text
 * walks rely on UTF-8 structure: only lead bytes start code points, and a four-byte lead marks a
 * code point that takes two UTF-16 units. Each walk is a single pass over bytes with no decoding.
 * Only trimming decodes, and only at the ends. The validators return the accepted value or throw
 * UserError, and the timestamp reader is hand-written so that a time without an offset can be told
 * apart from a malformed one.
 */
#include "reader_integration/protocol.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/utf8.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <limits>
#include <optional>

namespace ombrine::reader {

namespace {

constexpr const char *INVALID_TEXT = "Invalid text or text length";
constexpr const char *INVALID_RANGE = "Invalid selection range";

// Continuation bytes never start a code point, which keeps these walks local.
bool continuation(char c)
{
    // A continuation byte has the bit pattern 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

int utf16_units_of_lead(char c)
{
    // A lead of the form 11110xxx starts a four-byte sequence, whose code point is above U+FFFF
    // and needs a surrogate pair. Every other lead needs one unit.
    return (static_cast<unsigned char>(c) & 0xf8) == 0xf0 ? 2 : 1;
}

bool space(char32_t c)
{
    // The code points this module treats as white space: tab through carriage return, U+001C to
    // U+0020, NEL, no-break space and the wider Unicode space characters.
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
        || c == 0x3000;
}

// Fixed-width decimal field; false when a character is not a digit.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    // The bounds check comes first, so the indexing below never runs past the text.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: 1900 is not a leap year, while 2000 and 2024 are.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

enum class Stamp { Valid, NoOffset, Invalid };

// YYYY-MM-DD, then T or a space and HH:MM[:SS[.fraction]], then Z or an offset
// of ±HH[[:]MM[:SS[.fraction]]]. Our own reading: Qt takes a missing offset as
// local time, which would let a naive time through.
Stamp read_timestamp(std::string_view text)
{
    int year = 0, month = 0, day = 0;
    // digits(0,4) already ensures at least four bytes, and the size check ensures ten bytes before
    // any index up to text[9] is read.
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month)
        || text[7] != '-' || !digits(text, 8, 2, day))
        return Stamp::Invalid;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return Stamp::Invalid;
    // A bare date maps to NoOffset, so the caller reports a missing timezone rather than a
    // malformed stamp.
    if (text.size() == 10)
        return Stamp::NoOffset;
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
        return Stamp::Invalid;
    std::size_t at = 11;
    int hour = 0, minute = 0, second = 0;
    if (!digits(text, at, 2, hour) || hour > 23)
        return Stamp::Invalid;
    at += 2;
    if (at >= text.size() || text[at] != ':' || !digits(text, at + 1, 2, minute) || minute > 59)
        return Stamp::Invalid;
    at += 3;
    // A fraction is '.' or ',' followed by one to nine digits. A separator with no digits after it
    // fails.
    const auto fraction = [&](std::size_t &pos) {
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            std::size_t end = pos + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end == pos + 1 || end - pos - 1 > 9)
                return false;
            pos = end;
        }
        return true;
    };
    // Seconds are optional, and a fraction is accepted only after seconds.
    if (at < text.size() && text[at] == ':') {
        if (!digits(text, at + 1, 2, second) || second > 59)
            return Stamp::Invalid;
        at += 3;
        if (!fraction(at))
            return Stamp::Invalid;
    }
    if (at == text.size())
        return Stamp::NoOffset;
    // Z must be the last character, so "Z+01" is invalid.
    if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size())
        return Stamp::Valid;
    if (text[at] != '+' && text[at] != '-')
        return Stamp::Invalid;
    ++at;
    int offset_hours = 0, offset_minutes = 0, offset_seconds = 0;
    // Offsets take three forms. "+05" alone is valid. "+0530" is the basic form and "+05:30" the
    // extended one. Offset seconds are read only in the extended form.
    if (!digits(text, at, 2, offset_hours) || offset_hours > 23)
        return Stamp::Invalid;
    at += 2;
    if (at == text.size())
        return Stamp::Valid;
    const bool extended = text[at] == ':';
    if (extended)
        ++at;
    if (!digits(text, at, 2, offset_minutes) || offset_minutes > 59)
        return Stamp::Invalid;
    at += 2;
    if (at < text.size() && extended && text[at] == ':') {
        if (!digits(text, at + 1, 2, offset_seconds) || offset_seconds > 59)
            return Stamp::Invalid;
        at += 3;
        if (!fraction(at))
            return Stamp::Invalid;
    }
    // Anything left over after the offset makes the stamp invalid.
    return at == text.size() ? Stamp::Valid : Stamp::Invalid;
}

std::int64_t offset_value(const Json &value)
{
    // Booleans are not numbers in this library, and 1.0 stays a float.
    if (!value.is_number_integer())
        throw UserError(INVALID_RANGE);
    // An unsigned value above the int64 maximum is rejected here rather than wrapping to a
    // negative offset.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw UserError(INVALID_RANGE);
    return value.get<std::int64_t>();
}

} // namespace

std::string identifier(const Json &value)
{
    if (!value.is_string())
        throw UserError("Expected an identifier");
    const std::optional<std::string> canonical = canonical_uuid(value.get_ref<const std::string &>());
    if (!canonical)
        throw UserError("Invalid identifier");
    return *canonical;
}

std::string text(const Json &value, std::size_t limit, bool empty_allowed)
{
    if (!value.is_string())
        throw UserError(INVALID_TEXT);
    const std::string &content = value.get_ref<const std::string &>();
    std::size_t count = 0;
    // count receives the length in code points, which is the unit every MAX_ limit uses. So a
    // 500-character title passes MAX_TITLE whatever its byte length.
    if (!valid_utf8(content, &count) || count > limit)
        throw UserError(INVALID_TEXT);
    if (!empty_allowed && blank(content))
        throw UserError(INVALID_TEXT);
    return content;
}

std::string timestamp(const Json &value)
{
    // The stamp must be non-blank and at most MAX_TIMESTAMP code points before its format is read.
    const std::string stamp = text(value, MAX_TIMESTAMP, false);
    switch (read_timestamp(stamp)) {
    case Stamp::Valid:
        return stamp;
    case Stamp::NoOffset:
        throw UserError("Timestamp must include timezone");
    case Stamp::Invalid:
        break;
    }
    throw UserError("Invalid timestamp");
}

std::int64_t utf16_length(std::string_view utf8)
{
    std::int64_t units = 0;
    // For example, "a€😀" gives 1 + 1 + 2 = 4 units.
    for (char c : utf8)
        if (!continuation(c))
            units += utf16_units_of_lead(c);
    return units;
}

std::string utf16_slice(std::string_view utf8, const Json &start, const Json &end)
{
    return utf16_slice(utf8, offset_value(start), offset_value(end));
}

std::string utf16_slice(std::string_view utf8, std::int64_t start, std::int64_t end)
{
    const auto bytes = utf16_bytes(utf8, start, end);
    if (!bytes)
        throw UserError(INVALID_RANGE);
    return std::string(utf8.substr(bytes->first, bytes->second - bytes->first));
}

std::optional<std::pair<std::size_t, std::size_t>> utf16_bytes(
    std::string_view utf8, std::int64_t start, std::int64_t end)
{
    if (start < 0 || end < start)
        return std::nullopt;
    std::size_t from = std::string_view::npos;
    std::int64_t unit = 0;
    // The loop runs to utf8.size() inclusive, so an offset equal to the full length maps to the
    // end byte. An offset inside a surrogate pair is skipped over, because unit jumps by two.
    // Trace "😀b" with start 1 and end 3: unit goes 0, 2, 3; start 1 is never matched, so the
    // result is nullopt.
    for (std::size_t at = 0; at <= utf8.size(); ++at) {
        if (at < utf8.size() && continuation(utf8[at]))
            continue;
        if (unit == start)
            from = at;
        if (unit == end)
            return from == std::string_view::npos ? std::nullopt : std::optional(std::make_pair(from, at));
        // The walk stops once it is past end or at the end of the text. An offset beyond the text
        // therefore yields nullopt.
        if (at == utf8.size() || unit > end)
            break;
        unit += utf16_units_of_lead(utf8[at]);
    }
    return std::nullopt;
}

std::size_t code_points(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        if (!continuation(c))
            ++count;
    return count;
}

std::string_view last_code_points(std::string_view utf8, std::size_t count)
{
    std::size_t at = utf8.size();
    // The walk goes backwards and counts lead bytes, so the cut always lands on a code point
    // boundary when the input is valid UTF-8.
    while (at > 0 && count > 0) {
        --at;
        if (!continuation(utf8[at]))
            --count;
    }
    return utf8.substr(at);
}

std::string_view first_code_points(std::string_view utf8, std::size_t count)
{
    std::size_t at = 0;
    while (at < utf8.size() && count > 0) {
        // Each step passes one lead byte and all its continuation bytes.
        ++at;
        while (at < utf8.size() && continuation(utf8[at]))
            ++at;
        --count;
    }
    return utf8.substr(0, at);
}

bool blank(std::string_view utf8)
{
    return trimmed(utf8).empty();
}

std::string_view trimmed(std::string_view utf8)
{
    std::size_t begin = 0;
    // Only decodable white space is stripped. An invalid sequence stops trimming and is kept.
    while (begin < utf8.size()) {
        std::size_t next = begin;
        const std::optional<char32_t> c = decode_utf8(utf8, next);
        if (!c || !space(*c))
            break;
        begin = next;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        // Steps back from end to the lead byte of the last code point so that it can be decoded
        // whole.
        std::size_t lead = end - 1;
        while (lead > begin && continuation(utf8[lead]))
            --lead;
        std::size_t next = lead;
        const std::optional<char32_t> c = decode_utf8(utf8, next);
        if (!c || !space(*c))
            break;
        end = lead;
    }
    return utf8.substr(begin, end - begin);
}

const std::string &string_member(const Json &object, const char *key)
{
    // A static empty string lets the function return a reference that stays valid when the key is
    // missing.
    static const std::string empty;
    const Json *found = member_or_null(object, key);
    return found && found->is_string() ? found->get_ref<const std::string &>() : empty;
}

std::string sha256_hex(std::string_view bytes)
{
    // toHex gives lower-case digits. acknowledge_reader_history's revision check depends on this.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace ombrine::reader

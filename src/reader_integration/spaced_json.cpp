#include "reader_integration/spaced_json.h"

#include <vector>

namespace ombrine::reader {

namespace {

void escape_unit(std::string &out, unsigned unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char escaped[] = { '\\', 'u', hex[(unit >> 12) & 0xf], hex[(unit >> 8) & 0xf], hex[(unit >> 4) & 0xf],
        hex[unit & 0xf] };
    out.append(escaped, sizeof escaped);
}

void write_string(std::string &out, const std::string &text)
{
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            switch (lead) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (lead < 0x20 || lead == 0x7f)
                    escape_unit(out, lead);
                else
                    out.push_back(char(lead));
            }
            continue;
        }
        // Stored texts are valid UTF-8; a broken byte is escaped on its own.
        int length = (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 1;
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4,
        // and anything else is 1. A sequence that would run past the end also falls back to a
        // single byte.
        if (at + std::size_t(length) > text.size())
            length = 1;
        // The lead byte's payload bits are kept, and each continuation byte adds six more. For "é"
        // (C3 A9): 0xC3 & 0x1f is 3, and (3 << 6) | 0x29 is 0xe9.
        unsigned point = length == 2 ? (lead & 0x1f) : length == 3 ? (lead & 0x0f) : length == 4 ? (lead & 0x07) : lead;
        for (int i = 1; i < length; ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[at + std::size_t(i)]) & 0x3f);
        at += std::size_t(length);
        // For U+1F600: subtracting 0x10000 leaves 0xF600, giving high unit 0xd800 + 0x3d = 0xd83d
        // and low unit 0xdc00 + 0x200 = 0xde00.
        if (point >= 0x10000) {
            point -= 0x10000;
            escape_unit(out, 0xd800 + (point >> 10));
            escape_unit(out, 0xdc00 + (point & 0x3ff));
        } else {
            escape_unit(out, point);
        }
    }
    out.push_back('"');
}

void write(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            write_string(out, key);
            out += ": ";
            write(out, item);
        }
        out.push_back('}');
        break;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += ", ";
            first = false;
            write(out, item);
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string &>());
        break;
    default:
        // Numbers, booleans and null use the library's own text, which has no spaces.
        out += value.dump();
    }
}

// Separators the spaced form adds to the compact one; the stack keeps deep
// values off the call stack.
std::size_t added_spaces(const Json &root)
{
    std::size_t spaces = 0;
    std::vector<const Json *> pending { &root };
    while (!pending.empty()) {
        const Json *value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            // An object with three members gains three spaces after colons and two after commas,
            // five in all. Empty containers gain none.
            if (!value->empty())
                spaces += value->size() + (value->size() - 1); // after each colon and each comma
            for (const auto &item : *value)
                pending.push_back(&item);
        } else if (value->is_array()) {
            if (!value->empty())
                spaces += value->size() - 1;
            for (const auto &item : *value)
                pending.push_back(&item);
        }
    }
    return spaces;
}

} // namespace

std::string spaced_ascii_json(const Json &value)
{
    std::string out;
    write(out, value);
    return out;
}

std::size_t spaced_json_size(const Json &value)
{
    return std::size_t(encoded(value).size()) + added_spaces(value);
}

} // namespace ombrine::reader

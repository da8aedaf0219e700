/*
 * Serialises a JSON value into one fixed byte form for hashing. write recurses through objects and
 * arrays, strings go through write_string and floats through write_float, so equal values give
 * equal bytes. Binary values and non-finite numbers throw UserError instead of producing output.
 */
#include "publishing/publication_json.h"

#include "common/errors.h"

#include <cmath>
#include <cstdio>

namespace ombrine::publishing {
namespace {

void write_string(QByteArray &out, const std::string &text)
{
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void write_float(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        throw UserError(QStringLiteral("A publication value is not a finite number."));
    // Integral values below 1e18 in magnitude go through long long, so 12.0 is written 12 and -3.0
    // is written -3.
    if (value == std::trunc(value) && std::fabs(value) < 1e18) {
        out += QByteArray::number(static_cast<long long>(value));
        return;
    }
    // Larger integral values such as 1e20 are printed in full fixed notation,
    // 100000000000000000000; the buffer holds the longest finite double's digits.
    if (value == std::trunc(value)) { // too large for an integer type, still integral
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.0f", value);
        out += digits;
        return;
    }
    // The library's own float form is the shortest text that reads back exactly.
    out += QByteArray::fromStdString(Json(value).dump());
}

void write(QByteArray &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        // std::map orders UTF-8 keys bytewise, which is code-point order.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            write_string(out, it.key());
            out += ':';
            write(out, it.value());
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ',';
            first = false;
            write(out, element);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::number_float:
        write_float(out, value.get<double>());
        return;
    // Integers stored as integers are written in decimal directly, never through the float path.
    case Json::value_t::number_integer:
        out += QByteArray::number(value.get<long long>());
        return;
    case Json::value_t::number_unsigned:
        out += QByteArray::number(value.get<unsigned long long>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::null:
    // A discarded value is written as null, like a real null.
    case Json::value_t::discarded:
        out += "null";
        return;
    case Json::value_t::binary:
        throw UserError(QStringLiteral("A publication value cannot be written as JSON."));
    }
}

} // namespace

QByteArray publication_json(const Json &value)
{
    QByteArray out;
    write(out, value);
    return out;
}

} // namespace ombrine::publishing

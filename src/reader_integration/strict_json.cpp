/*
 * Builds a Json tree through nlohmann's SAX interface, so input can be refused while it is still
 * being read. StrictBuilder keeps a stack of open containers and one slot for the value that
 * follows the latest object key. place puts each new value at the root, at the end of the open
 * array, or into that slot. Any handler that returns false stops sax_parse, and parse_strict_json
 * turns that, or any exception, into UserError(message).
 */
#include "reader_integration/strict_json.h"

#include "common/errors.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ombrine::reader {

namespace {

class StrictBuilder
{
public:
    Json root;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(std::int64_t value) { return put(Json(value)); }
    // Unsigned values up to INT64_MAX are stored as signed, so every accepted integer is an int64
    // and larger ones are refused.
    bool number_unsigned(std::uint64_t value)
    {
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        return put(Json(std::int64_t(value)));
    }
    // "1e3" and "2.5" are accepted. An integer literal too long for 64 bits has no '.', 'e' or 'E'
    // in its text and is refused.
    bool number_float(double value, const std::string &written)
    {
        // The lexer turns integers too long for 64 bits into floats; the text tells.
        if (written.find_first_of(".eE") == std::string::npos || !std::isfinite(value))
            return false;
        return put(Json(value));
    }
    bool string(std::string &value) { return put(Json(std::move(value))); }
    // Binary values never come from JSON text; refusing them keeps the tree to plain JSON types.
    bool binary(Json::binary_t &) { return false; }
    bool start_object(std::size_t)
    {
        // The stack size counts open containers: with 64 already open, a 65th is refused.
        if (m_stack.size() >= std::size_t(MAX_JSON_DEPTH))
            return false;
        Json *created = place(Json::object());
        if (!created)
            return false;
        m_stack.push_back(created);
        return true;
    }
    bool key(std::string &name)
    {
        Json &object = *m_stack.back();
        auto &fields = object.get_ref<Json::object_t &>();
        // A key that is already present fails to insert, so {"a":1,"a":2} is refused.
        const auto [it, inserted] = fields.emplace(std::move(name), Json());
        if (!inserted)
            return false;
        m_slot = &it->second;
        return true;
    }
    bool end_object()
    {
        // sax_parse calls this only after a matching start_object, so the stack is not empty here.
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_stack.size() >= std::size_t(MAX_JSON_DEPTH))
            return false;
        Json *created = place(Json::array());
        if (!created)
            return false;
        m_stack.push_back(created);
        return true;
    }
    bool end_array()
    {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool put(Json value) { return place(std::move(value)) != nullptr; }

    // Returns where the value now lives, so start_object and start_array can push that container.
    // A pointer into an array is used only while that child is on top of the stack, before its
    // parent array grows again.
    Json *place(Json value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &parent = *m_stack.back();
        if (parent.is_array()) {
            auto &items = parent.get_ref<Json::array_t &>();
            items.push_back(std::move(value));
            return &items.back();
        }
        // A value inside an object with no pending key is refused instead of being dropped.
        if (!m_slot)
            return nullptr;
        *m_slot = std::move(value);
        Json *placed = m_slot;
        m_slot = nullptr;
        return placed;
    }

    std::vector<Json *> m_stack;
    Json *m_slot = nullptr;
};

} // namespace

Json parse_strict_json(std::string_view bytes, const char *message)
{
    StrictBuilder builder;
    bool accepted = false;
    try {
        // The final true asks for strict parsing, so trailing bytes after the value are refused.
        accepted = Json::sax_parse(bytes.begin(), bytes.end(), &builder, Json::input_format_t::json, true);
    } catch (const std::exception &) {
        accepted = false;
    }
    if (!accepted)
        throw UserError(message);
    return std::move(builder.root);
}

} // namespace ombrine::reader

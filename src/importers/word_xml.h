#pragma once

// Small helpers over pugixml that match WordprocessingML by local names, so
// that transitional and strict documents (different namespaces) read alike.

#include "common/utf8.h"

#include <QString>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ombrine::word {

// What an import warning calls formatting it could not carry over.
inline constexpr const char *UNUSUAL_FORMATTING = "unusual formatting";

inline std::string_view local_name(const char *name)
{
    const char *colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

inline bool is(pugi::xml_node node, std::string_view local)
{
    return node.type() == pugi::node_element && local_name(node.name()) == local;
}

inline pugi::xml_node child(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node item = node.first_child(); item; item = item.next_sibling()) {
        if (is(item, local))
            return item;
    }
    return {};
}

inline pugi::xml_attribute attribute(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_attribute item = node.first_attribute(); item; item = item.next_attribute()) {
        if (local_name(item.name()) == local)
            return item;
    }
    return {};
}

inline std::string_view value(pugi::xml_node node, std::string_view local)
{
    return attribute(node, local).value();
}

// Depth-first walk without recursion: the depth of a hostile document must not
// reach the call stack. `visit` returns false to skip an element's children.
template <class Visit> void walk(pugi::xml_node root, Visit visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        bool descend = true;
        if (node.type() == pugi::node_element)
            descend = visit(node);
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            return;
        node = node.next_sibling();
    }
}

// First descendant element with the local name, or a null node.
inline pugi::xml_node descendant(pugi::xml_node root, std::string_view local)
{
    pugi::xml_node found;
    walk(root, [&](pugi::xml_node node) {
        if (found)
            return false;
        if (is(node, local)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

// Text that may go into JSON: XML parts can carry any bytes.
inline std::string clean(std::string_view text)
{
    if (valid_utf8(text))
        return std::string(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
}

inline std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "#rrggbb" from Word's six hex digits; nothing for "auto" or anything else.
inline std::optional<std::string> hex_colour(std::string_view text)
{
    if (text.size() != 6
        || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    std::string out = "#";
    for (char c : text)
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

} // namespace ombrine::word

#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace ombrine::docx {

// Lenient readers of stored records: a value of the wrong type counts as
// absent, so a damaged key degrades to its default instead of failing the export.

inline const Json &empty_object()
{
    static const Json EMPTY = Json::object();
    return EMPTY;
}

inline const Json &object_member(const Json &object, const char *key)
{
    if (!object.is_object())
        return empty_object();
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty_object();
}

inline bool has_number(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_number();
}

inline double number(const Json &object, const char *key, double fallback)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

inline bool flag(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

inline std::optional<bool> optional_flag(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

inline std::string text(const Json &object, const char *key, const std::string &fallback = {})
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

inline bool has_text(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

// A stored colour ("#" and six hex digits, or any name Qt's colour parser
// accepts) as Word's six hex digits; nothing for an unreadable value.
std::optional<std::string> word_colour(const Json &value);

} // namespace ombrine::docx

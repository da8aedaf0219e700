#include "common/json.h"

#include "common/errors.h"

namespace ombrine {

QByteArray encoded(const Json &value)
{
    // nlohmann's object type is an ordered std::map, so dump() is already sorted
    // by code point (UTF-8 byte order) and compact. Strings that entered through
    // parse_json or QString are valid UTF-8; replace rather than throw otherwise.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json parse_json(const QByteArray &bytes, std::string_view what)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception &) {
        throw UserError("The document is damaged: " + std::string(what)
                        + " is not valid JSON text. Original file was not changed.");
    }
}

const Json *member_or_null(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

Json value_or(const Json &object, std::string_view key, Json fallback)
{
    const Json *found = member_or_null(object, key);
    return found ? *found : fallback;
}

} // namespace ombrine

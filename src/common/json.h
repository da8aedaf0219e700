#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace ombrine {

using Json = nlohmann::json;

// Canonical JSON: UTF-8, keys sorted, no whitespace, non-ASCII written as
// itself. Checksums and recovery deltas are computed over exactly these bytes.
QByteArray encoded(const Json &value);

// Parses UTF-8 JSON. Broken JSON or invalid UTF-8 throws UserError naming
// `what` (for example a package component), never a library exception.
Json parse_json(const QByteArray &bytes, std::string_view what);

// Conversions at the Qt boundary.
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }
inline std::string sstr(const QString &text) { return text.toStdString(); }

// A JSON number that is not a boolean (the validation rules tell them apart).
inline bool is_real_number(const Json &value) { return value.is_number(); }
inline bool is_integer(const Json &value) { return value.is_number_integer(); }

// Value of `key` in an object, or `fallback` when absent or the value is null.
// Returns a copy: a reference could outlive a temporary fallback.
Json value_or(const Json &object, std::string_view key, Json fallback);
// The member itself, or nullptr when absent or null; no copy.
const Json *member_or_null(const Json &object, std::string_view key);

} // namespace ombrine

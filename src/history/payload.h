#pragma once

#include "model/project.h"

#include <QByteArray>

#include <cstdint>
#include <string>

namespace ombrine::history {

// Largest unpacked payload accepted; more than this is refused, never inflated.
inline constexpr std::int64_t MAX_UNPACKED_BYTES = 268435456;

inline constexpr const char *INTEGRITY_FAILED
    = "This historical version failed its integrity check. Current writing is unchanged.";
inline constexpr const char *TOO_LARGE = "Historical version exceeds the safe size limit.";
inline constexpr const char *OTHER_DOCUMENT = "This version belongs to a different document.";

// The whole record as compressed canonical JSON: binary components as Base64,
// manual versions left out.
QByteArray pack(const Project &project);

// Lower-case hex SHA-256, the checksum stored beside each payload.
std::string payload_checksum(const QByteArray &payload);

// The record of a payload, checked against its checksum, the size limit, the
// project rules and the document it must belong to. Throws UserError otherwise.
Project unpack(const QByteArray &payload, const std::string &digest, const std::string &document_id);

} // namespace ombrine::history

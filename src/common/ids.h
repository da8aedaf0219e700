#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrine {

// Random version 4 UUID, canonical lower-case 8-4-4-4-12 form.
std::string uid();

// ISO 8601 UTC with microseconds and "+00:00"; microseconds are left out when
// they are zero.
std::string now();
std::string format_timestamp(long long microseconds_since_epoch);

// True when `text` parses as a UUID in any of the usual spellings (braces,
// "urn:uuid:" prefix, with or without hyphens, any case).
bool parses_as_uuid(std::string_view text);
// The lower-case hyphenated form of a UUID in any of those spellings, so that one
// identifier compares equal however it was written.
std::optional<std::string> canonical_uuid(std::string_view text);

// True only for the form uid() writes: lower-case 8-4-4-4-12 hexadecimal.
// Use it wherever an id becomes part of a file name.
bool is_canonical_uuid(std::string_view text);

} // namespace ombrine
